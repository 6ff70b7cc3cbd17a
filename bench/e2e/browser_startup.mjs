// The browser's start to its first tab's page frame, against a bare engine window of the
// browser's size loading the same loopback page with the same switches, in one run, the sides
// taking turns over the rounds.
//
// What is timed, from the spawn of the program to the page's own second animation frame (the
// engine records no paint entry for most pages): the page notes the time of that frame itself, and
// the benchmark reads the note over the DevTools protocol once it is there. A page in a window
// not yet shown gets no frames, so the note is the first frame the user can see.
//
// Two cases of the browser: the page given on the command line (one tab), and a saved session of
// 20 tabs of that site restored with the first one active. The browser loads a restored tab when
// it is first shown, so both cases load one page; the second shows what the other 19 cost the
// start.
import { spawn } from 'node:child_process';
import { createServer } from 'node:http';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { randomUUID } from 'node:crypto';
import { CDP, buildDir, freePort, freshRoot, cleanup, waitFor } from '../../tests/e2e/harness.mjs';
import { rounds as take } from './lib/short.mjs';
import { stats } from './lib/alternate.mjs';
import { family, endFamily } from './lib/family.mjs';

const target = 1.2;
// The browser's main window at its first start, which the bare window takes too.
const windowSize = '1320x860';
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const page = `<!doctype html><html><head><meta charset="utf-8"><title>Page</title>
<script>requestAnimationFrame(() => requestAnimationFrame(() => {
  window.__frameAt = performance.timeOrigin + performance.now();
}));</script></head>
<body style="font:16px sans-serif;margin:24px"><h1>A local page</h1>
${Array.from({ length: 12 }, (_, i) => `<p>Paragraph ${i + 1}: some text that wraps over the width of the view, set in the page's own font.</p>`).join('\n')}
</body></html>`;
const server = createServer((req, res) => {
  res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
  res.end(page);
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const site = `http://127.0.0.1:${server.address().port}`;

const frameAt = `window.__frameAt ?? null`;

// Spawns the program and waits for the note of a page at `address`; every process of the
// program's family ends before the next sample starts.
async function timed(exe, args, env, address) {
  const tag = randomUUID();
  const port = await freePort();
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
    return at - t0;
  } finally {
    await endFamily(child, tag, 300);
  }
}

function bare() {
  const address = `${site}/page-0`;
  return timed(join(buildDir, 'bench/bare_window'), [address, '1', windowSize], {}, address);
}

async function browser(savedTabs) {
  const root = freshRoot();
  const address = `${site}/page-0`;
  let args = [address];
  if (savedTabs > 1) {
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
  { name: 'vyrebrowser, the page in its one tab', run: () => browser(1), samples: [] },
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

console.log(`browser start to the first tab's page frame (its second animation frame), ${rounds} rounds, window ${windowSize}`);
for (const s of sides) {
  const f = stats(s.samples);
  console.log(`  ${s.name.padEnd(52)} median ${f.median.toFixed(0).padStart(5)} ms   p99 ${f.p99.toFixed(0).padStart(5)} ms`);
}
const anchor = stats(sides[0].samples).median;
for (const s of sides.slice(1)) {
  const r = stats(s.samples).median / anchor;
  console.log(`  ${s.name.replace('vyrebrowser, ', '')} against the bare window ${r.toFixed(2)}x (target at most ${target}x): ${r <= target ? 'met' : 'not met'}`);
}
