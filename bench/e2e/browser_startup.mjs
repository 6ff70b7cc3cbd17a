// The browser's start to its first tab's page frame, against a bare engine window of the
// browser's size loading the same loopback page with the same switches, in one run, the sides
// taking turns over the rounds.
//
// Two times, from the spawn of the program: the page's own second animation frame (the engine
// records no paint entry for most pages), which the page notes itself and the benchmark reads over
// the DevTools protocol; and the moment the page's colour is on the screen at the window's centre,
// read from the X server by bench/window_probe. A page in a window not yet shown gets no frames,
// but its frames still have to reach the window: in the browser the second frame comes well
// before the user sees it, so the screen's time is the one a user lives through.
//
// Three cases of the browser: the page given on the command line (one tab), and a saved session of
// one tab or of 20 tabs of that site restored with the first one active. The browser loads a
// restored tab when it is first shown, so every case loads one page; the last shows what the
// other 19 cost the start.
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import { createServer } from 'node:http';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { randomUUID } from 'node:crypto';
import { CDP, buildDir, freePort, freshRoot, cleanup, sim, waitFor } from '../../tests/e2e/harness.mjs';
import { rounds as take } from './lib/short.mjs';
import { stats } from './lib/alternate.mjs';
import { family, endFamily } from './lib/family.mjs';

const target = 1.2;
// The browser's main window at its first start, which the bare window takes too.
const windowSize = '1320x860';
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// The page's background, looked for at the window's centre: the middle of the tab's area in the
// browser.
const pageColour = '2a9d5c';
const [windowWidth, windowHeight] = windowSize.split('x').map(Number);

const page = `<!doctype html><html><head><meta charset="utf-8"><title>Page</title>
<script>requestAnimationFrame(() => requestAnimationFrame(() => {
  window.__frameAt = performance.timeOrigin + performance.now();
}));</script></head>
<body style="font:16px sans-serif;margin:24px;background:#${pageColour}"><h1>A local page</h1>
${Array.from({ length: 12 }, (_, i) => `<p>Paragraph ${i + 1}: some text that wraps over the width of the view, set in the page's own font.</p>`).join('\n')}
</body></html>`;
const server = createServer((req, res) => {
  res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
  res.end(page);
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const site = `http://127.0.0.1:${server.address().port}`;

const frameAt = `window.__frameAt ?? null`;

// Watches the screen for the window and the page's colour in it: resolves once it watches, with
// `result`, which resolves with {mapped, shown} (wall-clock milliseconds, null when not seen).
async function watchScreen() {
  const probe = spawn(join(buildDir, 'bench/window_probe'), [windowSize, pageColour, String(windowWidth >> 1), String(windowHeight >> 1), '60000'], { stdio: ['ignore', 'pipe', 'inherit'] });
  const seen = { mapped: null, shown: null };
  let ready;
  const watching = new Promise((resolve, reject) => {
    ready = resolve;
    probe.on('error', reject);
  });
  createInterface({ input: probe.stdout }).on('line', (line) => {
    const [what, at] = line.split(' ');
    if (what === 'ready') ready();
    else if (what in seen) seen[what] = Number(at);
  });
  const result = new Promise((resolve) => probe.on('exit', () => resolve(seen)));
  await watching;
  return { result, stop: () => probe.kill() };
}

// Spawns the program and waits for the note of a page at `address` and for its colour on the
// screen; every process of the program's family ends before the next sample starts.
async function timed(exe, args, env, address) {
  const tag = randomUUID();
  const port = await freePort();
  const screen = await watchScreen();
  const t0 = Date.now();
  const child = spawn(exe, args, {
    env: { ...process.env, ...env, VYRE_BENCH_FAMILY: tag, VYRE_REMOTE_DEBUG_PORT: String(port), QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}` },
    stdio: 'ignore',
  });
  try {
    const at = await waitFor(async () => {
      let list;
      try {
        list = await CDP.List({ host: '127.0.0.1', port });
      } catch {
        return null;
      }
      for (const t of list.filter((t) => t.type === 'page' && t.url === address)) {
        const client = await CDP({ host: '127.0.0.1', port, target: t });
        try {
          const r = await client.Runtime.evaluate({ expression: frameAt, returnByValue: true });
          if (r.result.value) return r.result.value;
        } finally {
          await client.close();
        }
      }
      return null;
    }, { timeout: 60000, interval: 10, what: `the frame of ${address}` });
    const { shown } = await screen.result;
    if (shown === null) throw new Error(`the colour of ${address} never reached the screen`);
    return { frame: at - t0, shown: shown - t0 };
  } finally {
    screen.stop();
    await endFamily(child, tag, 300);
  }
}

function bare() {
  const address = `${site}/page-0`;
  return timed(join(buildDir, 'bench/bare_window'), [address, '1', windowSize], {}, address);
}

// With savedTabs 0 the page comes on the command line; otherwise from a saved session of that
// many tabs.
async function browser(savedTabs) {
  const root = freshRoot();
  // A machine set up already, as a user's is: the stand-in's first boot is no part of the start.
  sim(root, 'init');
  const address = `${site}/page-0`;
  let args = [address];
  if (savedTabs > 0) {
    const data = join(root, 'Users', 'vyre', 'AppData', 'Local', 'Vyrebrowser');
    mkdirSync(data, { recursive: true });
    const tabs = Array.from({ length: savedTabs }, (_, i) => ({ url: `${site}/page-${i}`, title: `Page ${i}`, favicon: '', pinned: false }));
    writeFileSync(join(data, 'session.json'), JSON.stringify({ tabs, active: 0 }));
    args = [];
  }
  try {
    return await timed(join(buildDir, 'browser/vyrebrowser'), args, { VYRE_SIM_ROOT: root }, address);
  } finally {
    cleanup(root);
  }
}

const sides = [
  { name: 'bare window, the page (same switches, same size)', run: bare, samples: [] },
  { name: 'vyrebrowser, the page in its one tab', run: () => browser(0), samples: [] },
  { name: 'vyrebrowser, 1 saved tab', run: () => browser(1), samples: [] },
  { name: 'vyrebrowser, 20 saved tabs, the first one shown', run: () => browser(20), samples: [] },
];
const rounds = take(Number(process.env.VYRE_BENCH_ROUNDS ?? 9));
// One start of each side, not counted: the first start of a program reads its files from disk.
if (rounds > 1) for (const s of sides) await s.run();
for (let i = 0; i < rounds; i++) {
  // Each round starts with another side, so that no side always follows the same one.
  for (let k = 0; k < sides.length; k++) {
    const s = sides[(i + k) % sides.length];
    s.samples.push(await s.run());
  }
}
server.close();

for (const [key, what] of [
  ['frame', "the first tab's page frame (its second animation frame)"],
  ['shown', "the first tab's page on the screen"],
]) {
  console.log(`browser start to ${what}, ${rounds} rounds, window ${windowSize}`);
  for (const s of sides) {
    const f = stats(s.samples.map((x) => x[key]));
    console.log(`  ${s.name.padEnd(52)} median ${f.median.toFixed(0).padStart(5)} ms   p99 ${f.p99.toFixed(0).padStart(5)} ms`);
  }
  const anchor = stats(sides[0].samples.map((x) => x[key])).median;
  for (const s of sides.slice(1)) {
    const r = stats(s.samples.map((x) => x[key])).median / anchor;
    console.log(`  ${s.name.replace('vyrebrowser, ', '')} against the bare window ${r.toFixed(2)}x (target at most ${target}x): ${r <= target ? 'met' : 'not met'}`);
  }
}
