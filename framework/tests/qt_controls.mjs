// The Qt backend's windows in the stand-in's window table and its test controls, driven over
// the engine's remote-debugging port: pages found by window label, file dialogs answered by the
// test's folder, and window calls through the platform layer acting on the real windows.
// Exit 77 (skipped) without a display or the CDP client.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, writeFileSync, readFileSync, rmSync, chmodSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const [program, e2eFolder, simTool] = process.argv.slice(2);
if (!process.env.DISPLAY) {
  console.log('skipped: no display');
  process.exit(77);
}
let h;
try {
  h = await import(pathToFileURL(path.join(e2eFolder, 'harness.mjs')).href);
} catch {
  console.log('skipped: chrome-remote-interface is not installed');
  process.exit(77);
}

const root = mkdtempSync(path.join(os.tmpdir(), 'fw-qt-controls-'));
const runtime = path.join(root, 'run');
mkdirSync(runtime, { mode: 0o700 });
chmodSync(runtime, 0o700);
const dialogs = path.join(root, 'dialogs');
mkdirSync(dialogs);
// An image under a name no pattern of the program's scope takes.
const picked = path.join(root, 'picked.txt');
writeFileSync(picked, Buffer.from(
  '89504e470d0a1a0a0000000d4948445200000001000000010806000000' +
    '1f15c4890000000d49444154789c63f8ffff3f0005fe02fea73581840000000049454e44ae426082',
  'hex'));

const port = await h.freePort();
const env = {
  ...process.env,
  VYRE_REMOTE_DEBUG_PORT: String(port),
  XDG_RUNTIME_DIR: runtime,
  VYRE_SIM_ROOT: root,
  VYRE_TEST_DIALOGS: dialogs,
};
delete env.XDG_SESSION_ID;
if (process.getuid && process.getuid() === 0) env.VYRE_NO_SANDBOX = '1';

const child = spawn(program, [], { env, stdio: ['ignore', 'ignore', 'pipe'] });
let err = '';
child.stderr.on('data', (d) => (err += d));
const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
const clients = [];

try {
  // Both windows show the same address; the label tells their pages apart.
  const pages = {};
  for (const label of ['widget-a', 'main']) {
    pages[label] = await h.pageByLabel(port, label);
    clients.push(pages[label]);
    await h.waitFor(() => h.evaluate(pages[label], 'window.smokeReady === true'), { what: 'the page module' });
    assert.equal(await h.evaluate(pages[label], 'smoke.currentLabel()'), label);
  }
  const main = (expression) => h.evaluate(pages.main, expression);
  const widget = (expression) => h.evaluate(pages['widget-a'], expression);

  // File dialogs answered by the test, each in its turn; an answer missing cancels.
  const load = (p) => main(`new Promise((r) => { const i = new Image();
    i.onload = () => r('ok'); i.onerror = () => r('refused');
    i.src = 'asset://localhost/' + encodeURIComponent(${JSON.stringify(p)}); })`);
  assert.equal(await load(picked), 'refused');
  const saved = path.join(root, 'saved.json');
  writeFileSync(path.join(dialogs, 'answers.jsonl'),
    [{ save: saved }, { open: [picked] }, { open: null }].map((a) => JSON.stringify(a)).join('\n') + '\n');
  const open = (title) => main(`smoke.invoke('dialog:open',
    {title: ${JSON.stringify(title)}, filters: [{name: 'Pictures', extensions: ['png', 'txt']}]})`);
  const save = () => main(`smoke.invoke('dialog:save', {title: 'Save as', defaultPath: 'look.json'})`);
  assert.deepEqual(await open('Pick a picture'), [picked]);
  assert.equal(await load(picked), 'ok');  // a picked file joins the scope
  assert.equal(await open('Again'), null);
  assert.equal(await save(), saved);
  assert.equal(await save(), null);
  assert.equal(readFileSync(path.join(dialogs, 'answers.jsonl'), 'utf8'), '');
  const asked = readFileSync(path.join(dialogs, 'asked.jsonl'), 'utf8').trim().split('\n').map((l) => JSON.parse(l));
  assert.deepEqual(asked.map((a) => [a.kind, a.title]),
    [['open', 'Pick a picture'], ['open', 'Again'], ['save', 'Save as'], ['save', 'Save as']]);
  assert.deepEqual(asked[0].filters, [{ name: 'Pictures', extensions: ['png', 'txt'] }]);
  assert.equal(asked[2].defaultPath, 'look.json');

  // The windows are in the table, where they are on the screen.
  const table = () => {
    const r = spawnSync(simTool, ['--root', root, 'get', 'windows'], { encoding: 'utf8' });
    assert.equal(r.status, 0, r.stderr);
    return Object.fromEntries(JSON.parse(r.stdout).filter((w) => w.pid === child.pid).map((w) => [w.title, w]));
  };
  await h.waitFor(() => table()['Smoke widget-a']?.visible, { what: 'the window in the table' });
  const before = table()['Smoke widget-a'];
  assert.equal(before.class, 'VyreWebWindow');
  assert.equal(before.topmost, false);
  const [x, y] = await widget('[screenX, screenY]');
  assert.deepEqual(before.rect, [x, y, x + 480, y + 320]);

  // Calls through the platform layer from another thread move and hide the real window.
  await main(`smoke.invoke('win_call', {label: 'widget-a', call: 'place', x: 200, y: 150, width: 300, height: 200})`);
  await h.waitFor(() => widget(`innerWidth === 300 && innerHeight === 200 && screenX === 200 && screenY === 150`),
    { what: 'the window placed' });
  await h.waitFor(() => {
    const w = table()['Smoke widget-a'];
    return w.topmost && JSON.stringify(w.rect) === JSON.stringify([200, 150, 500, 350]);
  }, { what: 'the table following the window' });
  await main(`smoke.invoke('win_call', {label: 'widget-a', call: 'hide'})`);
  await h.waitFor(() => widget(`document.visibilityState === 'hidden'`), { what: 'the window hidden' });
  assert.equal(table()['Smoke widget-a'].visible, false);
  await main(`smoke.invoke('win_call', {label: 'widget-a', call: 'show'})`);
  await h.waitFor(() => widget(`document.visibilityState === 'visible'`), { what: 'the window shown' });
  await h.waitFor(() => table()['Smoke widget-a'].visible, { what: 'the table showing it' });

  // Showing keeps a maximised window maximised, and un-minimising gives back the maximised
  // state, from the page's call and from the platform's show call alike.
  const stateOf = () => widget(`Promise.all(['visible', 'minimized', 'maximized'].map((s) =>
    smoke.invoke('window:is_' + s).then((on) => (on ? s : '')))).then((l) => l.filter(Boolean).join(' '))`);
  const reach = async (want, after) => {
    let seen = '';
    await h.waitFor(async () => (seen = await stateOf()) === want, { what: `the window ${want} after ${after}` })
      .catch((e) => { throw new Error(`${e.message}; it is "${seen}"`); });
  };
  await widget(`smoke.invoke('window:toggle_maximize')`);
  await reach('visible maximized', 'maximising');
  await widget(`smoke.invoke('window:hide')`);
  await reach('maximized', 'hiding');
  await widget(`smoke.invoke('window:show')`);
  await reach('visible maximized', 'showing it again');
  const shows = {
    'window:show': () => widget(`smoke.invoke('window:show')`),
    'the platform show': () => main(`smoke.invoke('win_call', {label: 'widget-a', call: 'show'})`),
  };
  for (const [how, show] of Object.entries(shows)) {
    await widget(`smoke.invoke('window:minimize')`);
    await reach('visible minimized maximized', `minimising before ${how}`);
    await show();
    await reach('visible maximized', how);
  }

  await main(`smoke.invoke('quit', 0)`).catch(() => {});
  assert.equal(await exited, 0);
  // Once the program has ended its windows are gone.
  assert.deepEqual(table(), {});
  console.log('ok');
} catch (e) {
  console.error(err);
  throw e;
} finally {
  for (const c of clients) await c.close().catch(() => {});
  if (child.exitCode === null) child.kill('SIGKILL');
  rmSync(root, { recursive: true, force: true });
}
