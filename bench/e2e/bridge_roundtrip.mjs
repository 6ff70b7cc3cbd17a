// The bridge round trip of a trivial command, page to native to page, one call per sample,
// against the engine's own web channel calling one native method from a bare page, in one run.
//
// The page clock is coarse (0.1 ms), so each call is bracketed by two performance marks and
// timed by the engine's trace clock, which the trace records at full resolution.
import { join } from 'node:path';
import { spawn } from 'node:child_process';
import { buildDir, freePort, freshRoot, startProgram, pageTarget, connect, evaluate, waitFor, cleanup } from '../../tests/e2e/harness.mjs';
import { rounds as take } from './lib/short.mjs';

const calls = take(Number(process.env.VYRE_BENCH_CALLS ?? 2000), 100);
const block = 100;

// Runs `call` (an expression giving a promise) `count` times, each between two marks.
async function timedBlock(page, prefix, first, count, call) {
  await evaluate(page, `(async () => {
    for (let i = ${first}; i < ${first + count}; i++) {
      performance.mark('${prefix}s' + i);
      await ${call};
      performance.mark('${prefix}e' + i);
    }
  })()`);
}

function startTrace(page) {
  const events = [];
  page.on('Tracing.dataCollected', ({ value }) => events.push(...value));
  return page.Tracing.start({ traceConfig: { includedCategories: ['blink.user_timing'] }, transferMode: 'ReportEvents' })
    .then(() => events);
}

async function durations(page, events, prefix, count) {
  const done = new Promise((resolve) => page.once('Tracing.tracingComplete', resolve));
  await page.Tracing.end();
  await done;
  const ts = new Map();
  for (const e of events) if (e.name.startsWith(prefix)) ts.set(e.name, e.ts);
  const out = [];
  for (let i = 0; i < count; i++) {
    const s = ts.get(`${prefix}s${i}`);
    const e = ts.get(`${prefix}e${i}`);
    if (s != null && e != null) out.push((e - s) / 1000);
  }
  return out;
}

const root = freshRoot();
const shellPort = await freePort();
const barePort = await freePort();
const shell = startProgram('vyreshell', { root, port: shellPort });
const bare = spawn(join(buildDir, 'bench/bare_channel'), [], {
  env: { ...process.env, QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${barePort}` },
  stdio: 'ignore',
});
try {
  const shellPage = await connect(shellPort, await pageTarget(shellPort, (u) => u.startsWith('vyre://localhost/')));
  await waitFor(() => evaluate(shellPage, `document.readyState === 'complete'`));
  await evaluate(shellPage, `(async () => {
    window.benchApi = (await import(document.querySelector('script[type=module]').src)).api;
  })()`);
  const barePage = await connect(barePort, await pageTarget(barePort, () => true));
  await waitFor(() => evaluate(barePage, `!!window.bareReady && location.protocol === 'data:'`));
  await evaluate(barePage, `(async () => { window.bare = await window.bareReady; })()`);

  const shellCall = 'window.benchApi.appVersion()';
  const bareCall = 'new Promise((resolve) => window.bare.appVersion(resolve))';
  // Warm both paths before anything is timed.
  await timedBlock(shellPage, 'warm', 0, 100, shellCall);
  await timedBlock(barePage, 'warm', 0, 100, bareCall);

  const shellEvents = await startTrace(shellPage);
  const bareEvents = await startTrace(barePage);
  for (let first = 0; first < calls; first += block) {
    await timedBlock(barePage, 'vb', first, block, bareCall);
    await timedBlock(shellPage, 'vb', first, block, shellCall);
  }
  const ours = await durations(shellPage, shellEvents, 'vb', calls);
  const anchor = await durations(barePage, bareEvents, 'vb', calls);
  const at = (a, q) => {
    const s = [...a].sort((x, y) => x - y);
    return s[Math.min(s.length - 1, Math.floor(q * s.length))];
  };
  const row = (name, a) => console.log(`  ${name.padEnd(52)} median ${at(a, 0.5).toFixed(3)} ms   p99 ${at(a, 0.99).toFixed(3)} ms   (${a.length} calls)`);
  console.log(`bridge round trip, one call per sample, the two taking turns in blocks of ${block}`);
  row('bare QWebChannel page, one native method', anchor);
  row('vyreshell api.appVersion() (bridge, dispatch, answer)', ours);
  // Both figures are judged against the bare channel of the same run, never as a time of their
  // own: the machine's load moves both sides alike. The median is held within a tenth of the
  // bare channel's, its tail within half again, the bare channel having stalls of its own here.
  const median = at(ours, 0.5);
  const floor = at(anchor, 0.5);
  const ratio = median / floor;
  const tail = at(ours, 0.99) / at(anchor, 0.99);
  console.log(`  ratio of medians ${ratio.toFixed(2)}x (${median.toFixed(3)} ms against ${floor.toFixed(3)} ms; target at most 1.1x): ${ratio <= 1.1 ? 'met' : 'not met'}`);
  console.log(`  ratio of p99 ${tail.toFixed(2)}x (target at most 1.5x): ${tail <= 1.5 ? 'met' : 'not met'}`);
  await shellPage.close();
  await barePage.close();
} finally {
  shell.kill('SIGKILL');
  bare.kill('SIGKILL');
  cleanup(root);
}
