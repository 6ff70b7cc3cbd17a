// Start to the first frame of the view, the shell against a bare engine window of the same size
// and engine switches, in one run, the two taking turns in both orders.
//
// What is timed, from the spawn of the program: the first contentful paint of the view where the
// view paints content; where it paints none (an empty or not yet built view, so the engine
// records no paint), the end of DOMContentLoaded of the view's document, the moment its entry
// script has run and the first frame can be painted. Both sides are timed the same way in each
// round: when the shell's view gives no paint entry, the bare window's text is timed by its
// DOMContentLoaded too.
import { spawn } from 'node:child_process';
import { join } from 'node:path';
import { CDP, buildDir, freePort, freshRoot, cleanup, sim, waitFor } from '../../tests/e2e/harness.mjs';
import { rounds as take } from './lib/short.mjs';

async function firstFrame(exe, env, match) {
  const port = await freePort();
  const t0 = Date.now();
  const child = spawn(exe, [], {
    env: { ...process.env, ...env, VYRE_REMOTE_DEBUG_PORT: String(port), QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}` },
    stdio: 'ignore',
  });
  try {
    const target = await waitFor(async () => {
      const list = await CDP.List({ host: '127.0.0.1', port });
      return list.find((t) => t.type === 'page' && match(t.url));
    }, { interval: 20, what: 'page' });
    const client = await CDP({ host: '127.0.0.1', port, target });
    // The paint entries and navigation timing are buffered, so they are read whenever we attach;
    // a view that renders after its document loaded gets a moment to paint.
    const r = await client.Runtime.evaluate({
      expression: `new Promise((resolve) => {
        const read = () => {
          const nav = performance.getEntriesByType('navigation')[0];
          const fcp = performance.getEntriesByName('first-contentful-paint')[0];
          resolve({
            origin: performance.timeOrigin,
            dcl: nav ? nav.domContentLoadedEventEnd : null,
            fcp: fcp ? fcp.startTime : null,
          });
        };
        const settle = () => setTimeout(read, 500);
        document.readyState === 'complete' ? settle() : addEventListener('load', settle);
      })`,
      awaitPromise: true, returnByValue: true,
    });
    await client.close();
    const v = r.result.value;
    return {
      dcl: v.dcl == null ? null : v.origin + v.dcl - t0,
      fcp: v.fcp == null ? null : v.origin + v.fcp - t0,
    };
  } finally {
    child.kill('SIGKILL');
  }
}

const rounds = take(Number(process.env.VYRE_BENCH_ROUNDS ?? 7));
const bare = [];
const shell = [];
const bareGap = [];
const kinds = new Set();
// Every other round starts the shell first, so that neither side always starts on a machine the
// other one just left.
for (let i = 0; i < rounds; i++) {
  let b;
  let s;
  // The stand-in machine is set up before either side starts, as Windows is before its shell:
  // seeding a new machine (its registry, its first wallpaper) is not the shell's start.
  const root = freshRoot();
  sim(root, 'init');
  const shellSide = async () => {
    s = await firstFrame(join(buildDir, 'shell/vyreshell'), { VYRE_SIM_ROOT: root }, (u) => u.startsWith('vyre://'));
  };
  const bareSide = async () => {
    b = await firstFrame(join(buildDir, 'bench/bare_window'), {}, () => true);
  };
  try {
    for (const side of i % 2 === 0 ? [bareSide, shellSide] : [shellSide, bareSide]) await side();
  } finally {
    cleanup(root);
  }
  const kind = s.fcp != null ? 'fcp' : 'dcl';
  kinds.add(kind);
  bare.push(b[kind]);
  if (b.fcp != null && b.dcl != null) bareGap.push(b.fcp - b.dcl);
  shell.push(s[kind]);
}
const at = (a, q) => {
  const s = [...a].sort((x, y) => x - y);
  return s[Math.min(s.length - 1, Math.floor(q * s.length))];
};
const what = [...kinds].map((k) => (k === 'fcp' ? 'first contentful paint' : 'DOMContentLoaded end (the view paints nothing yet)')).join(' / ');
const ratio = at(shell, 0.5) / at(bare, 0.5);
console.log(`start to the view's first frame, ${rounds} rounds each, timed at: ${what}`);
console.log(`  bare window (same size and switches)  median ${at(bare, 0.5).toFixed(0)} ms   p99 ${at(bare, 0.99).toFixed(0)} ms`);
console.log(`  vyreshell                             median ${at(shell, 0.5).toFixed(0)} ms   p99 ${at(shell, 0.99).toFixed(0)} ms`);
if (kinds.has('dcl') && bareGap.length) {
  console.log(`  (not in the figures: the bare window's first contentful paint came a median ${at(bareGap, 0.5).toFixed(0)} ms after its DOMContentLoaded)`);
}
const k_target = 1.2;
console.log(`  ratio of medians ${ratio.toFixed(2)}x (target at most ${k_target}x): ${ratio <= k_target ? 'met' : 'MISSED'}`);
