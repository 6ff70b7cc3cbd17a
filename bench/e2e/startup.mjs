// Start to first window painted: the shell against a bare engine window, in one run.
import { spawn } from 'node:child_process';
import { join } from 'node:path';
import { CDP, buildDir, freePort, freshRoot, cleanup, waitFor } from '../../tests/e2e/harness.mjs';

async function firstPaint(exe, env, match) {
  const port = await freePort();
  const t0 = Date.now();
  const child = spawn(exe, [], { env: { ...process.env, ...env, VYRE_REMOTE_DEBUG_PORT: String(port), QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}` }, stdio: 'ignore' });
  try {
    const target = await waitFor(async () => {
      const list = await CDP.List({ host: '127.0.0.1', port });
      return list.find((t) => t.type === 'page' && match(t.url));
    }, { interval: 20, what: 'page' });
    const client = await CDP({ host: '127.0.0.1', port, target });
    const r = await client.Runtime.evaluate({
      expression: `new Promise((r) => { const go = () => requestAnimationFrame(() => requestAnimationFrame(() => r(performance.timeOrigin + performance.now()))); document.readyState === 'complete' ? go() : addEventListener('load', go); })`,
      awaitPromise: true, returnByValue: true,
    });
    await client.close();
    return r.result.value - t0;
  } finally {
    child.kill('SIGKILL');
  }
}

const rounds = Number(process.env.VYRE_BENCH_ROUNDS ?? 5);
const bare = [];
const shell = [];
for (let i = 0; i < rounds; i++) {
  // The bare window gets the engine switches the framework gives every program.
  const flags = '--disable-background-networking --disable-component-update --no-first-run' +
    (process.env.VYRE_NO_SANDBOX === '1' ? ' --no-sandbox' : '');
  const bareEnv = { QTWEBENGINE_CHROMIUM_FLAGS: flags, ...(process.env.VYRE_NO_SANDBOX === '1' ? { QTWEBENGINE_DISABLE_SANDBOX: '1' } : {}) };
  bare.push(await firstPaint(join(buildDir, 'bench/bare_window'), bareEnv, () => true));
  const root = freshRoot();
  shell.push(await firstPaint(join(buildDir, 'shell/vyreshell'), { VYRE_SIM_ROOT: root }, (u) => u.startsWith('vyre://')));
  cleanup(root);
}
const median = (a) => [...a].sort((x, y) => x - y)[Math.floor(a.length / 2)];
const ratio = median(shell) / median(bare);
console.log(`start to first paint, median of ${rounds}: bare window ${median(bare).toFixed(0)} ms, vyreshell ${median(shell).toFixed(0)} ms, ratio ${ratio.toFixed(2)} (target under 1.5)`);
