// Starts the Qt smoke program under the display in $DISPLAY and drives its pages over the
// engine's remote-debugging port. Exit 77 (skipped) without a display or the CDP client.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, writeFileSync, rmSync, chmodSync } from 'node:fs';
import { createRequire } from 'node:module';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

const [program, e2eFolder] = process.argv.slice(2);
if (!process.env.DISPLAY) {
  console.log('skipped: no display');
  process.exit(77);
}
let CDP;
try {
  CDP = createRequire(path.join(e2eFolder, 'package.json'))('chrome-remote-interface');
} catch {
  console.log('skipped: chrome-remote-interface is not installed');
  process.exit(77);
}

const freePort = () =>
  new Promise((resolve) => {
    const s = net.createServer().listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });

async function until(what, fn, ceilingMs = 30000) {
  const end = Date.now() + ceilingMs;
  for (;;) {
    try {
      const v = await fn();
      if (v) return v;
    } catch {}
    if (Date.now() > end) throw new Error('gave up waiting for ' + what);
    await new Promise((r) => setTimeout(r, 100));
  }
}

const root = mkdtempSync(path.join(os.tmpdir(), 'fw-qt-smoke-'));
const runtime = path.join(root, 'run');
mkdirSync(runtime, { mode: 0o700 });
chmodSync(runtime, 0o700);
const files = path.join(root, 'files');
mkdirSync(files);
const png = Buffer.from(
  '89504e470d0a1a0a0000000d4948445200000001000000010806000000' +
    '1f15c4890000000d49444154789c63f8ffff3f0005fe02fea73581840000000049454e44ae426082',
  'hex');
writeFileSync(path.join(files, 'dot.png'), png);
writeFileSync(path.join(files, 'note.txt'), 'text');

const port = await freePort();
const env = {
  ...process.env,
  VYRE_REMOTE_DEBUG_PORT: String(port),
  XDG_RUNTIME_DIR: runtime,
  VYRE_SIM_ROOT: root,
  LOCALAPPDATA: path.join(root, 'local'),
};
delete env.XDG_SESSION_ID;
if (process.getuid && process.getuid() === 0) env.VYRE_NO_SANDBOX = '1';

const child = spawn(program, [], { env, stdio: ['ignore', 'pipe', 'pipe'] });
let out = '';
child.stdout.on('data', (d) => (out += d));
child.stderr.on('data', () => {});
const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));

try {
  const pages = await until('two pages', async () => {
    const list = (await CDP.List({ port })).filter((t) => t.type === 'page');
    return list.length === 2 ? list : null;
  });
  const clients = {};
  for (const t of pages) {
    assert.equal(t.url, 'fwsmoke://localhost/index.html');
    const c = await CDP({ port, target: t });
    const evaluate = async (expression) => {
      const r = await c.Runtime.evaluate({ expression, awaitPromise: true, returnByValue: true });
      if (r.exceptionDetails) throw new Error(JSON.stringify(r.exceptionDetails));
      return r.result.value;
    };
    await until('the page module', () => evaluate('window.smokeReady === true'));
    clients[await evaluate('smoke.currentLabel()')] = { c, evaluate };
  }
  assert.deepEqual(Object.keys(clients).sort(), ['main', 'widget-a']);
  const main = clients.main.evaluate;

  // Served from memory under the policy: hashed module scripts run, the inline one does not.
  assert.equal(await main('window.inlineRan === true'), false);
  assert.equal(await main('smoke.chunk'), 'chunk');
  assert.match(
    await main(`document.querySelector('meta[http-equiv="Content-Security-Policy"]').content`),
    /script-src 'self' 'sha256-/);

  // The bridge: own commands, built-ins, refusals.
  assert.deepEqual(await main(`smoke.invoke('ping', {a: [1]})`), {
    label: 'main', origin: 'fwsmoke://localhost', pong: { a: [1] } });
  assert.equal(await main(`smoke.invoke('app:version')`), '0.0.1');
  assert.equal(await main(`smoke.invoke('nope').catch((e) => e)`), 'Command nope not found');
  assert.equal(await main(`smoke.invoke('window:set_always_on_top').catch((e) => e)`),
    'Command window:set_always_on_top not allowed by ACL');

  // Events: broadcast reaches both pages, emitTo only its target.
  await main(`smoke.invoke('broadcast', {n: 1})`);
  await clients['widget-a'].evaluate(`smoke.emitTo('main', 'tick', {only: 'main'})`);
  await until('events', async () => (await main('smoke.events.length')) === 2);
  assert.deepEqual(await clients['widget-a'].evaluate('smoke.events.map((e) => e.payload)'),
    [{ n: 1 }]);

  // Local files: inside the scope served, outside refused.
  const load = (p) => main(`new Promise((r) => { const i = new Image();
    i.onload = () => r('ok'); i.onerror = () => r('refused');
    i.src = 'asset://localhost/' + encodeURIComponent(${JSON.stringify(p)}); })`);
  assert.equal(await load(path.join(files, 'dot.png')), 'ok');
  assert.equal(await load(path.join(files, 'note.txt')), 'refused');
  assert.equal(await load(files + '/../files/dot.png'), 'refused');

  // A page of another origin in a program window reaches nothing.
  const other = clients['widget-a'].c;
  await other.Page.enable();
  await other.Page.navigate({ url: 'data:text/html,<p>other</p>' });
  await until('the other page', async () =>
    (await other.Runtime.evaluate({ expression: 'location.protocol', returnByValue: true }))
      .result.value === 'data:');
  // A call posted through the bridge's property is refused by the access list, and answered by
  // the signal alone: the channel replies to no write.
  const posted = await other.Runtime.evaluate({
    awaitPromise: true, returnByValue: true,
    expression: `new Promise((resolve) => {
      const t = globalThis.qt.webChannelTransport;
      const replies = [];
      t.onmessage = (e) => { const d = JSON.parse(e.data);
        if (d.type === 10 && d.id === 3) {
          const p = d.data.bridge.properties.find((x) => x[1] === 'post')[0];
          const s = d.data.bridge.signals.find((x) => x[0] === 'message')[1];
          t.send(JSON.stringify({type: 7, object: 'bridge', signal: s}));
          t.send(JSON.stringify({type: 9, object: 'bridge', property: p, value: '7\\nping\\n{}'}));
        } else if (d.type === 10) replies.push(d.id);
        if (d.type === 1) resolve({ answer: JSON.parse(d.args[0]), replies });
      };
      t.send(JSON.stringify({type: 3, id: 3}));
    })`,
  });
  assert.deepEqual(posted.result.value, { answer: { id: 7, ok: false, error: 'Command ping not allowed by ACL' }, replies: [] });
  assert.equal((await other.Runtime.evaluate({ expression: 'typeof globalThis.__vyreLabel',
    returnByValue: true })).result.value, 'undefined');

  // A second launch hands its command line over and ends with 0.
  const second = spawnSync(program, ['--second'], { env, timeout: 30000 });
  assert.equal(second.status, 0);
  await until('the hand-over', async () => (await main('smoke.events.length')) === 3);
  assert.deepEqual((await main('smoke.events[2].payload.secondInstance')).slice(1), ['--second']);

  // The exit code given to exit is the program's.
  await main(`smoke.invoke('quit', 5)`).catch(() => {});
  for (const { c } of Object.values(clients)) await c.close().catch(() => {});
  assert.equal(await exited, 5);
  assert.match(out, /tray registered/);
  assert.match(out, /run-event Exit/);
  // Each shown window reports its first frame once, whatever its page did after.
  for (const label of ['main', 'widget-a'])
    assert.equal(out.split('\n').filter((l) => l === `run-event WindowPainted ${label}`).length, 1, label);
  console.log('ok');
} finally {
  if (child.exitCode === null) child.kill('SIGKILL');
  rmSync(root, { recursive: true, force: true });
}
