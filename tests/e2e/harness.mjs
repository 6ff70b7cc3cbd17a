// Starts a program of ours on a fresh stand-in root and drives its pages over the DevTools
// protocol of the program's own web engine.
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, existsSync, rmSync, mkdirSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import net from 'node:net';
import RawCDP from 'chrome-remote-interface';

// Every DevTools call is bounded: a page that stops answering fails the test that asked, with the
// call's name, instead of hanging the suite.
export const k_cdp_limit_ms = Number(process.env.VYRE_CDP_LIMIT_MS ?? 60000);

export function within(promise, ms, what) {
  let timer;
  const limit = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what} did not answer within ${ms} ms`)), ms);
  });
  return Promise.race([promise, limit]).finally(() => clearTimeout(timer));
}

// chrome-remote-interface with every call bounded: the connection, the target list and each command
// (its domain methods all go through `send`).
export async function CDP(options) {
  const client = await within(RawCDP(options), k_cdp_limit_ms, 'the DevTools connection');
  const send = client.send.bind(client);
  client.send = (method, ...rest) => {
    if (rest.some((x) => typeof x === 'function')) return send(method, ...rest);
    return within(send(method, ...rest), k_cdp_limit_ms, `the DevTools call ${method}`);
  };
  const close = client.close.bind(client);
  client.close = () => within(close(), k_cdp_limit_ms, 'closing the DevTools connection').catch(() => {});
  return client;
}
CDP.List = (options) => within(RawCDP.List(options), k_cdp_limit_ms, 'the DevTools target list');

export const buildDir = process.env.VYRE_BUILD_DIR ?? new URL('../../build', import.meta.url).pathname;

export function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
    srv.on('error', reject);
  });
}

export function freshRoot() {
  return mkdtempSync(join(tmpdir(), 'vyre-e2e-'));
}

export function sim(root, ...args) {
  const r = spawnSync(join(buildDir, 'win/sim/vyre-sim'), ['--root', root, ...args], { encoding: 'utf8' });
  if (r.status !== 0) throw new Error(`vyre-sim ${args.join(' ')} failed: ${r.stderr}`);
  return r.stdout;
}

export async function waitFor(fn, { timeout = 30000, interval = 100, what = 'condition' } = {}) {
  const end = Date.now() + timeout;
  let last;
  while (Date.now() < end) {
    try {
      last = await within(Promise.resolve().then(fn), Math.max(end - Date.now(), 1), what);
      if (last) return last;
    } catch (e) {
      last = e;
    }
    await new Promise((r) => setTimeout(r, interval));
  }
  throw new Error(`timed out waiting for ${what}${last instanceof Error ? ': ' + last.message : ''}`);
}

// Where each program lies in the build folder. The shell host is the shell's own application past
// the sign-in gate, driven by lines on its standard input (see tests/host/shell_host.cpp).
function programPath(program) {
  if (program === 'shell_host') return join(buildDir, 'tests', 'shell_host');
  return join(buildDir, program === 'vyreshell' ? 'shell' : program.replace('vyre', ''), program);
}

// A shell host's start (the whole shell past the gate) and each of its lines.
const k_host_limit_ms = 180000;

export function startProgram(program, { root, args = [], port, env = {} }) {
  const host = program === 'shell_host';
  const child = spawn(programPath(program), args, {
    env: {
      ...process.env,
      VYRE_SIM_ROOT: root,
      // Tests feed the pointer and keys by hand, whatever the caller's shell says.
      VYRE_REAL_INPUT: '0',
      ...(port ? { VYRE_REMOTE_DEBUG_PORT: String(port) } : {}),
      ...env,
    },
    stdio: [host ? 'pipe' : 'ignore', 'pipe', 'pipe'],
  });
  child.output = '';
  child.stdout.on('data', (d) => (child.output += d));
  child.stderr.on('data', (d) => (child.output += d));
  child.exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  if (host) {
    // The host answers each line with one of its own, in order.
    const answers = [];
    const waiting = [];
    let pending = '';
    child.stdout.on('data', (d) => {
      pending += d;
      let at;
      while ((at = pending.indexOf('\n')) >= 0) {
        const line = pending.slice(0, at);
        pending = pending.slice(at + 1);
        if (line === 'ready' || line === 'ok' || line.startsWith('error: ')) {
          const next = waiting.shift();
          if (next) next(line);
          else answers.push(line);
        }
      }
    });
    const answer = () =>
      within(answers.length ? Promise.resolve(answers.shift()) : new Promise((r) => waiting.push(r)),
        k_host_limit_ms, "the shell host's answer");
    child.ready = answer();
    // Sends one line (`emit`, `emit-to`, `osd`, `notify`); resolves once the host took it.
    child.send = async (...words) => {
      await child.ready;
      const line = words.map((w) => (typeof w === 'string' ? w : JSON.stringify(w))).join(' ');
      child.stdin.write(line + '\n');
      const got = await answer();
      if (got !== 'ok') throw new Error(`host line "${line}": ${got}`);
    };
  }
  return child;
}

export function run(program, { root, args = [], env = {} }) {
  return spawnSync(programPath(program), args, { env: { ...process.env, VYRE_SIM_ROOT: root, ...env }, encoding: 'utf8', timeout: 60000 });
}

// The page target whose URL matches, once it has loaded.
export async function pageTarget(port, match) {
  return waitFor(async () => {
    const targets = await CDP.List({ host: '127.0.0.1', port });
    return targets.find((t) => t.type === 'page' && match(t.url));
  }, { what: 'page target' });
}

const k_probe_ms = 5000;

// A client of the page in the window with this label, or showing this view (the `data-view` of
// its root element), once that page has loaded. Every window of a program opens the same
// address, so only these tell the pages apart; give either or both.
export async function findPage(port, { label, view }, { timeout = 30000 } = {}) {
  const wanted = JSON.stringify({ label, view });
  // Asks one page who it is; answers its client when it is the one wanted, else closes it.
  const probe = async (target) => {
    let client = null;
    try {
      const connecting = CDP({ host: '127.0.0.1', port, target });
      client = await within(connecting, k_probe_ms, 'the page').catch((e) => {
        // A connection that comes after the probe gave up is closed at once.
        connecting.then((late) => late.close(), () => {});
        throw e;
      });
      const { result } = await within(client.Runtime.evaluate({
        returnByValue: true,
        expression: `({ label: globalThis.__vyreLabel, view: document.documentElement?.dataset.view,
          ready: document.readyState === 'complete' })`,
      }), k_probe_ms, 'the page');
      const page = result.value ?? {};
      if (page.ready && (label === undefined || page.label === label) &&
        (view === undefined || page.view === view)) {
        await client.Runtime.enable();
        return { client };
      }
      await client.close();
      return { seen: `${page.label ?? '?'}/${page.view ?? '?'}${page.ready ? '' : ' (loading)'}` };
    } catch (e) {
      await client?.close();
      return { slow: e, seen: 'a page that did not answer' };
    }
  };
  return waitFor(async () => {
    const targets = (await CDP.List({ host: '127.0.0.1', port })).filter((t) => t.type === 'page');
    // Every page is asked at once: pages of one site share a renderer, and a busy one would
    // otherwise spend the whole wait on the pages asked before the wanted one.
    const answers = await Promise.all(targets.map(probe));
    const hits = answers.filter((a) => a.client);
    for (const extra of hits.slice(1)) await extra.client.close();
    if (hits.length) return hits[0].client;
    // What each page said, so that a wait that runs out tells what was there instead.
    if (answers.length) throw new Error(`the pages were ${answers.map((a) => a.seen).join(', ')}`);
    return null;
  }, { timeout, what: `the page ${wanted}` });
}

// One key pressed and released on the page. A key that hides the page's window is only pressed:
// the engine may never answer a release sent to a window that has gone, and the DevTools session
// would wait for it.
export async function pressKey(page, key, code, keyCode, { hides = false } = {}) {
  for (const type of hides ? ['keyDown'] : ['keyDown', 'keyUp']) {
    await page.Input.dispatchKeyEvent({ type, key, code, windowsVirtualKeyCode: keyCode,
      ...(type === 'keyDown' && key.length === 1 ? { text: key } : {}) });
  }
}

// Page-side source of a function that reads a command call out of a message the page's bridge
// sends (a write of the bridge's post property) as { id, name, args (JSON text) }; null for
// anything else.
export const k_page_call_of = `((m) => {
  if (m.type !== 9 || m.object !== 'bridge' || typeof m.value !== 'string') return null;
  const a = m.value.indexOf('\\n');
  const b = m.value.indexOf('\\n', a + 1);
  return a < 0 || b < 0 ? null : { id: Number(m.value.slice(0, a)), name: m.value.slice(a + 1, b), args: m.value.slice(b + 1) };
})`;

export const pageByLabel = (port, label, options) => findPage(port, { label }, options);
export const pageByView = (port, view, options) => findPage(port, { view }, options);

export async function connect(port, target) {
  const client = await CDP({ host: '127.0.0.1', port, target });
  await client.Runtime.enable();
  return client;
}

// Clicks the page's first button whose text is label; false while there is none or it is disabled.
export const clickButton = (page, label) => evaluate(page, `(() => {
  const b = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === ${JSON.stringify(label)});
  if (!b || b.disabled) return false;
  b.click();
  return true;
})()`);

export async function evaluate(client, expression) {
  const r = await client.Runtime.evaluate({ expression, awaitPromise: true, returnByValue: true });
  if (r.exceptionDetails) {
    throw new Error(r.exceptionDetails.exception?.description ?? r.exceptionDetails.text);
  }
  return r.result.value;
}

// Types into the input the selector matches as a user would: the page sees an input event.
export const fillInput = (page, selector, value) => evaluate(page, `(() => {
  const el = document.querySelector(${JSON.stringify(selector)});
  if (!el) return false;
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(el, ${JSON.stringify(value)});
  el.dispatchEvent(new Event('input', { bubbles: true }));
  return true;
})()`);

// The screen the login window shows.
export const loginScreen = (page) => evaluate(page, `document.querySelector('.login-root')?.dataset.screen ?? ''`);

// Drags one element of the page onto another with the mouse, the way a user does: the engine's
// own drag is intercepted and its data dropped where the pointer ends.
export async function dragOnto(client, from, to) {
  const centre = (sel) => evaluate(client, `(() => {
    const e = document.querySelector(${JSON.stringify(sel)});
    if (!e) return null;
    const r = e.getBoundingClientRect();
    return [r.left + r.width / 2, r.top + r.height / 2];
  })()`);
  const [x0, y0] = await waitFor(() => centre(from), { what: `the element ${from}` });
  const [x1, y1] = await waitFor(() => centre(to), { what: `the element ${to}` });
  let data = null;
  const off = client.Input.dragIntercepted((p) => (data = p.data));
  await client.Input.setInterceptDrags({ enabled: true });
  try {
    await client.Input.dispatchMouseEvent({ type: 'mousePressed', x: x0, y: y0, button: 'left', buttons: 1, clickCount: 1 });
    for (let i = 1; i <= 8 && !data; i++) {
      await client.Input.dispatchMouseEvent({ type: 'mouseMoved', x: x0 + ((x1 - x0) * i) / 8, y: y0 + ((y1 - y0) * i) / 8, button: 'left', buttons: 1 });
    }
    await waitFor(() => data, { timeout: 5000, what: `a drag from ${from}` });
    for (const type of ['dragEnter', 'dragOver', 'drop']) await client.Input.dispatchDragEvent({ type, x: x1, y: y1, data });
    await client.Input.dispatchMouseEvent({ type: 'mouseReleased', x: x1, y: y1, button: 'left', clickCount: 1 });
  } finally {
    off();
    await client.Input.setInterceptDrags({ enabled: false });
  }
}

// The browser on a stand-in root with its page shown in its window; it is ended and its root
// removed after the test. With `loopback`, every host name resolves to this machine.
export async function openBrowser(t, { args = [], root = freshRoot(), env = {}, loopback = false } = {}) {
  const port = await freePort();
  const resolve = loopback ? { QTWEBENGINE_CHROMIUM_FLAGS: '--host-resolver-rules="MAP * 127.0.0.1"' } : {};
  const browser = startProgram('vyrebrowser', { root, port, args, env: { ...resolve, ...env } });
  t.after(() => {
    browser.kill('SIGKILL');
    cleanup(root);
  });
  const page = await pageByLabel(port, 'ui');
  t.after(() => page.close());
  await waitFor(() => evaluate(page, `document.visibilityState === 'visible' && !!document.querySelector('.tab')`),
    { what: 'the page shown in its window' });
  return { root, port, browser, page };
}

export function dataDir(root) {
  const users = join(root, 'Users');
  return users;
}

// The shell's data folder under the stand-in user's profile. With `create`, made on a root the
// stand-in has seeded (`sim(root, 'init')`), so a test can put files there before a start.
export function dataFolder(root, { create = false } = {}) {
  const users = join(root, 'Users');
  if (!existsSync(users)) return null;
  for (const u of readdirSync(users)) {
    const d = join(users, u, 'AppData', 'Local', 'Vyreshell');
    if (existsSync(d)) return d;
  }
  if (!create) return null;
  const user = readdirSync(users).find((u) => existsSync(join(users, u, 'AppData')));
  if (!user) return null;
  const d = join(users, user, 'AppData', 'Local', 'Vyreshell');
  mkdirSync(d, { recursive: true });
  return d;
}

export function logText(root) {
  const d = dataFolder(root);
  const p = d && join(d, 'logs', 'vyreshell.log');
  return p && existsSync(p) ? readFileSync(p, 'utf8') : '';
}

export function session(root) {
  const d = dataFolder(root);
  const p = d && join(d, 'state', 'session.json');
  return p && existsSync(p) ? JSON.parse(readFileSync(p, 'utf8')) : null;
}

// Writes the shell's settings file before a start; what it leaves out takes its default.
export function seedSettings(root, settings) {
  const d = dataFolder(root, { create: true });
  if (!d) throw new Error('the stand-in root has no user profile: run sim(root, "init") first');
  writeFileSync(join(d, 'config.json'), JSON.stringify(settings, null, 2));
}

export function readIfExists(path) {
  return existsSync(path) ? readFileSync(path, 'utf8') : null;
}

export function cleanup(root) {
  try {
    rmSync(root, { recursive: true, force: true });
  } catch {}
}

// The release whose "what's new" a seeded user has seen, so that no first-run window opens.
export const k_whats_new_release = /k_whats_new_release = "([^"]+)"/.exec(
  readFileSync(new URL('../../shell/commands/commands.h', import.meta.url), 'utf8'))[1];
// An expression giving the shell page's own module (its `api`, its helpers).
export const shellEntry = `import(document.querySelector('script[type=module]').src)`;

// Saves a picture of the page under $VYRE_SCREENSHOT_DIR (when set) once its entrances have
// played out, so that it shows the page as it stays.
export async function screenshot(page, name, { timeout = 60000 } = {}) {
  const shots = process.env.VYRE_SCREENSHOT_DIR;
  if (!shots) return;
  mkdirSync(shots, { recursive: true });
  await waitFor(() => evaluate(page, `document.getAnimations()
    .every((a) => a.playState !== 'running' || a.effect?.getTiming().iterations === Infinity)`), { timeout, what: 'a settled page' });
  const { data } = await page.Page.captureScreenshot({ format: 'png' });
  writeFileSync(join(shots, name), Buffer.from(data, 'base64'));
}

// The shell on a seeded root (tutorial done, what's new seen, `settings` merged in) with scripted
// file dialogs; its login page is the way in. `open(label)` gives a window's page, `call` runs an
// `api` call in a page, `answer` scripts the next file dialog.
export async function openSeededShell(t, { env = {}, settings = {}, timeout = 60000 } = {}) {
  const root = freshRoot();
  const dialogs = mkdtempSync(join(tmpdir(), 'vyre-dialogs-'));
  sim(root, 'init');
  seedSettings(root, { tutorialDone: true, whatsNewSeen: k_whats_new_release, ...settings });
  const port = await freePort();
  const shell = startProgram('vyreshell', { root, port, env: { VYRE_TEST_DIALOGS: dialogs, ...env } });
  const pages = [];
  t.after(async () => {
    await Promise.all(pages.map((p) => p.close().catch(() => {})));
    shell.kill('SIGKILL');
    await within(shell.exited, 10000, 'the shell ending').catch(() => {});
    cleanup(root);
    cleanup(dialogs);
  });
  const open = async (label) => {
    const page = await pageByLabel(port, label, { timeout });
    pages.push(page);
    return page;
  };
  const login = await open('login');
  const call = (page, expression) => evaluate(page, `${shellEntry}.then((m) => m.api.${expression})`);
  const answer = (line) => writeFileSync(join(dialogs, 'answers.jsonl'), `${JSON.stringify(line)}\n`, { flag: 'a' });
  const settingsFile = () => JSON.parse(readFileSync(join(dataFolder(root), 'config.json'), 'utf8'));
  return { root, port, shell, login, open, call, answer, dialogs, settingsFile };
}
