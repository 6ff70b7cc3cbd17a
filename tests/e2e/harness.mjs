// Starts a program of ours on a fresh stand-in root and drives its pages over the DevTools
// protocol of the program's own web engine.
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, existsSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import net from 'node:net';
import CDP from 'chrome-remote-interface';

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
      last = await fn();
      if (last) return last;
    } catch (e) {
      last = e;
    }
    await new Promise((r) => setTimeout(r, interval));
  }
  throw new Error(`timed out waiting for ${what}${last instanceof Error ? ': ' + last.message : ''}`);
}

export function startProgram(program, { root, args = [], port, env = {} }) {
  const exe = join(buildDir, program === 'vyreshell' ? 'shell' : program.replace('vyre', ''), program);
  const child = spawn(exe, args, {
    env: {
      ...process.env,
      VYRE_SIM_ROOT: root,
      ...(port ? { VYRE_REMOTE_DEBUG_PORT: String(port) } : {}),
      ...env,
    },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  child.output = '';
  child.stdout.on('data', (d) => (child.output += d));
  child.stderr.on('data', (d) => (child.output += d));
  child.exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  return child;
}

export function run(program, { root, args = [], env = {} }) {
  const exe = join(buildDir, program === 'vyreshell' ? 'shell' : program.replace('vyre', ''), program);
  return spawnSync(exe, args, { env: { ...process.env, VYRE_SIM_ROOT: root, ...env }, encoding: 'utf8', timeout: 60000 });
}

// The page target whose URL matches, once it has loaded.
export async function pageTarget(port, match) {
  return waitFor(async () => {
    const targets = await CDP.List({ host: '127.0.0.1', port });
    return targets.find((t) => t.type === 'page' && match(t.url));
  }, { what: 'page target' });
}

// A client of the page in the window with this label, or showing this view (the `data-view` of
// its root element), once that page has loaded. Every window of a program opens the same
// address, so only these tell the pages apart; give either or both.
export async function findPage(port, { label, view }, { timeout = 30000 } = {}) {
  const wanted = JSON.stringify({ label, view });
  return waitFor(async () => {
    const targets = await CDP.List({ host: '127.0.0.1', port });
    for (const target of targets.filter((t) => t.type === 'page')) {
      const client = await CDP({ host: '127.0.0.1', port, target });
      let found = false;
      try {
        const { result } = await client.Runtime.evaluate({
          returnByValue: true,
          expression: `({ label: globalThis.__vyreLabel, view: document.documentElement?.dataset.view,
            ready: document.readyState === 'complete' })`,
        });
        const page = result.value ?? {};
        found = page.ready && (label === undefined || page.label === label) &&
          (view === undefined || page.view === view);
        if (found) await client.Runtime.enable();
      } finally {
        if (!found) await client.close();
      }
      if (found) return client;
    }
    return null;
  }, { timeout, what: `the page ${wanted}` });
}

export const pageByLabel = (port, label, options) => findPage(port, { label }, options);
export const pageByView = (port, view, options) => findPage(port, { view }, options);

export async function connect(port, target) {
  const client = await CDP({ host: '127.0.0.1', port, target });
  await client.Runtime.enable();
  return client;
}

export async function evaluate(client, expression) {
  const r = await client.Runtime.evaluate({ expression, awaitPromise: true, returnByValue: true });
  if (r.exceptionDetails) {
    throw new Error(r.exceptionDetails.exception?.description ?? r.exceptionDetails.text);
  }
  return r.result.value;
}

export function dataDir(root) {
  const users = join(root, 'Users');
  return users;
}

export function readIfExists(path) {
  return existsSync(path) ? readFileSync(path, 'utf8') : null;
}

export function cleanup(root) {
  try {
    rmSync(root, { recursive: true, force: true });
  } catch {}
}
export { CDP };
