// The launcher on the test host: its rows, the command row, pins, dropping on a group chip and
// hiding on focus loss. One host serves every test.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  dataFolder, freePort, freshRoot, startProgram, sim, seedSettings, pageByView, evaluate, waitFor, cleanup,
} from './harness.mjs';

const k_whats_new_release = /k_whats_new_release = "([^"]+)"/.exec(
  readFileSync(new URL('../../shell/commands/commands.h', import.meta.url), 'utf8'))[1];
const k_wait = { timeout: 60000 };
const k_markup = '<img src=x onerror=globalThis.__injected=1><b>Bold';

let root;
let host;
let launcher;

const callApi = (call) =>
  evaluate(launcher, `import(document.querySelector('script[type=module]').src).then((m) => m.api.${call})`);
const rowNames = () => evaluate(launcher, `[...document.querySelectorAll('.ln-row .ln-name')].map((e) => e.textContent)`);
const type = (text) => evaluate(launcher, `(() => {
  const i = document.querySelector('.ln-input');
  i.value = ${JSON.stringify(text)};
  i.dispatchEvent(new Event('input', { bubbles: true }));
  return true;
})()`);
const key = (k, extra = {}) => evaluate(launcher, `(document.querySelector('.ln-input').dispatchEvent(
  new KeyboardEvent('keydown', { key: ${JSON.stringify(k)}, bubbles: true, cancelable: true, ...${JSON.stringify(extra)} })), true)`);
const launches = () => {
  const p = join(root, 'sim', 'launches.jsonl');
  return existsSync(p) ? readFileSync(p, 'utf8').trim().split('\n').filter(Boolean).map((l) => JSON.parse(l)) : [];
};
const launcherShown = () => JSON.parse(sim(root, 'get', 'windows')).some((w) => w.title === 'Vyreshell Launcher' && w.visible);

before(async () => {
  root = freshRoot();
  sim(root, 'init');
  seedSettings(root, { tutorialDone: true, whatsNewSeen: k_whats_new_release });
  const desktop = join(dataFolder(root), '..', '..', '..', 'Desktop');
  mkdirSync(desktop, { recursive: true });
  writeFileSync(join(desktop, `${k_markup}.url`), '[InternetShortcut]\r\nURL=C:\\Tools\\bold.exe\r\n');
  const port = await freePort();
  host = startProgram('shell_host', { root, port });
  await Promise.race([host.ready, host.exited.then((e) => Promise.reject(new Error(`host ended ${JSON.stringify(e)}: ${host.output}`)))]);
  await host.send('launcher');
  launcher = await pageByView(port, 'launcher', k_wait);
  await waitFor(async () => (await rowNames()).includes('Orbit Music'), { ...k_wait, what: 'the launcher list' });
});

after(async () => {
  await launcher?.close().catch(() => {});
  host?.kill('SIGKILL');
  await host?.exited;
  cleanup(root);
});

test('typing ranks the rows, names stay text and an open resets the query', async () => {
  const names = await rowNames();
  assert.ok(names.includes(k_markup), names.join('|'));
  assert.ok(!names.includes('Uninstall Kestrel Code') && !names.includes('Kestrel Help'));
  assert.equal(await evaluate(launcher, `document.querySelectorAll('.ln-list img:not(.app-icon), .ln-list b').length`), 0);
  await type('orb');
  await waitFor(async () => (await rowNames())[0] === 'Orbit Music', { ...k_wait, what: 'ranked rows' });
  assert.equal(await evaluate(launcher, `document.querySelector('.ln-row.sel mark').textContent`), 'Orb');
  await host.send('emit-to', 'launcher', 'launcher://open', null);
  await waitFor(() => evaluate(launcher, `document.querySelector('.ln-input').value === ''`), { ...k_wait, what: 'the reset query' });
  assert.equal(await evaluate(launcher, `globalThis.__injected ?? 0`), 0);
});

test('a command row runs run_command with the trimmed command', async () => {
  await type(`>  notepad  ${k_markup} `);
  await waitFor(async () => (await rowNames()).length === 1, { ...k_wait, what: 'one command row' });
  assert.equal((await rowNames())[0], `Run: notepad  ${k_markup}`);
  assert.equal(await evaluate(launcher, `document.querySelector('.ln-count').textContent`), '1');
  const before = launches().length;
  await key('Enter');
  await waitFor(() => launches().length > before, { ...k_wait, what: 'the run' });
  const run = launches().at(-1);
  assert.equal(run.file, 'notepad');
  assert.equal(run.params, ` ${k_markup}`);
  await type('>   ');
  await waitFor(async () => (await rowNames()).length === 0, { ...k_wait, what: 'no rows' });
  await type('');
});

test('Ctrl+P pins the selected app and a drop on a group chip assigns it', async () => {
  await type('kestrel');
  await waitFor(async () => (await rowNames())[0] === 'Kestrel Code', { ...k_wait, what: 'Kestrel first' });
  await key('p', { ctrlKey: true });
  await waitFor(async () => (await callApi(`getSettings().then((s) => s.dock.pinned.map((p) => p.appId).join())`)).includes('Kestrel.KestrelCode'),
    { ...k_wait, what: 'the pin stored' });
  await type('');
  await waitFor(() => evaluate(launcher, `[...document.querySelectorAll('.ln-pin-name')].map((e) => e.textContent).includes('Kestrel Code')`),
    { ...k_wait, what: 'the pin row' });

  const drop = (tab) => evaluate(launcher, `(() => {
    const dt = new DataTransfer();
    dt.setData('text/app', 'Kestrel.KestrelCode');
    document.querySelector('.ln-tab[data-tab="${tab}"]').dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
    return true;
  })()`);
  const groupsFile = join(dataFolder(root), 'groups.json');
  await drop('all');
  await drop('media');
  await waitFor(() => existsSync(groupsFile) && JSON.parse(readFileSync(groupsFile, 'utf8')).assign['Kestrel.KestrelCode'] === 'media',
    { ...k_wait, what: 'the assignment' });
  // groups://changed rebuilds the tabs: a group nobody carried gets one.
  assert.equal(await evaluate(launcher, `!!document.querySelector('.ln-tab[data-tab="chat"]')`), false);
  await callApi(`appAssign('Kestrel.KestrelCode', 'chat')`);
  await waitFor(() => evaluate(launcher, `!!document.querySelector('.ln-tab[data-tab="chat"]')`), { ...k_wait, what: 'the chat tab' });
});

test('losing the focus hides the launcher only after 450 ms from the open', async () => {
  await evaluate(launcher, `(() => { globalThis.__now = 1e12; Date.now = () => globalThis.__now; return true; })()`);
  // Showing it again is an open: its time is the page's clock, held still here.
  if (launcherShown()) await host.send('launcher');
  await waitFor(() => !launcherShown(), { ...k_wait, what: 'hidden first' });
  await host.send('launcher');
  await waitFor(launcherShown, { ...k_wait, what: 'shown' });
  await evaluate(launcher, `(globalThis.__now += 300, window.dispatchEvent(new Event('blur')), true)`);
  await new Promise((r) => setTimeout(r, 300));
  assert.equal(launcherShown(), true, sim(root, 'get', 'windows'));
  await evaluate(launcher, `(globalThis.__now += 200, window.dispatchEvent(new Event('blur')), true)`);
  await waitFor(() => !launcherShown(), { ...k_wait, what: 'the launcher hidden' });
});
