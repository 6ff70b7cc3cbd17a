// The browser family's private memory with 1 and 20 loaded tabs of one loopback site, against a
// bare engine window of the same switches and the browser window's size with 1 and 20 views of
// that site, in one run.
// Memory is Private_Dirty from /proc/<pid>/smaps_rollup of every process of the family, read
// once every page has loaded and the family has settled.
import { spawn, spawnSync } from 'node:child_process';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { randomUUID } from 'node:crypto';
import { CDP, buildDir, freePort, freshRoot, cleanup, sim, waitFor, pageByLabel, evaluate } from '../../tests/e2e/harness.mjs';
import { rounds as take } from './lib/short.mjs';
import { family, memoryOf, endFamily } from './lib/family.mjs';

// A page of a program's file that the build wrote and the system has not yet written back counts
// as dirty in each process that maps it: a side built just before the run would carry its binary.
spawnSync('sync');
const settleSeconds = take(5, 3);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const server = createServer((req, res) => {
  res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
  res.end(`<!doctype html><title>Page</title><body style="font:24px sans-serif"><h1>Page</h1><p>${req.url}</p>`);
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const site = `http://127.0.0.1:${server.address().port}`;

async function measure(exe, args, env, loaded) {
  const tag = randomUUID();
  const port = await freePort();
  const child = spawn(exe, args, {
    env: { ...process.env, ...env, VYRE_BENCH_FAMILY: tag, VYRE_REMOTE_DEBUG_PORT: String(port), QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}` },
    stdio: 'ignore',
  });
  try {
    await loaded(port);
    await sleep(settleSeconds * 1000);
    const members = family(tag).map((m) => ({ ...m, dirty: memoryOf(m.pid).dirty }));
    return { kb: members.reduce((a, m) => a + m.dirty, 0), processes: members.length, renderers: members.filter((m) => m.role === 'renderer').length, members };
  } finally {
    await endFamily(child, tag);
  }
}

const pagesLoaded = (n) => async (port) => waitFor(async () => {
  const list = await CDP.List({ host: '127.0.0.1', port });
  const pages = list.filter((t) => t.type === 'page' && t.url.startsWith(site) && t.title === 'Page');
  return pages.length >= n;
}, { timeout: 60000, what: `${n} pages of the site loaded` });

// The browser window's inner size, from its first run: the bare window opens the same.
let windowSize = null;

function bare(n) {
  return measure(join(buildDir, 'bench/bare_window'), [`${site}/`, String(n), windowSize], {}, pagesLoaded(n));
}

// The tabs are made the way the page makes them, through its own command, once it is up.
async function browser(n) {
  const root = freshRoot();
  // A machine set up already, as a user's is: the stand-in's first boot is no part of the start.
  sim(root, 'init');
  try {
    return await measure(join(buildDir, 'browser/vyrebrowser'), [], { VYRE_SIM_ROOT: root }, async (port) => {
      const page = await pageByLabel(port, 'ui', { timeout: 60000 });
      try {
        await waitFor(() => evaluate(page, `!!document.querySelector('.tab')`), { timeout: 60000, what: 'the browser page ready' });
        windowSize ??= await evaluate(page, '`${innerWidth}x${innerHeight}`');
        for (let i = 0; i < n; i++) {
          await evaluate(page, `import(document.querySelector('script[type=module]').src).then((m) => m.api.tabCreate(${9000 + i}, '${site}/page-${i}', ${i === 0})).then(() => true)`);
        }
      } finally {
        await page.close();
      }
      await pagesLoaded(n)(port);
    });
  } finally {
    cleanup(root);
  }
}

const rounds = take(3);
const runs = { bare1: [], bare20: [], browser1: [], browser20: [] };
for (let i = 0; i < rounds; i++) {
  runs.browser1.push(await browser(1));
  runs.bare1.push(await bare(1));
  runs.browser20.push(await browser(20));
  runs.bare20.push(await bare(20));
}
server.close();

const median = (a) => [...a].sort((x, y) => x.kb - y.kb)[Math.floor(a.length / 2)];
const mb = (kb) => (kb / 1024).toFixed(1).padStart(7);
console.log(`Private_Dirty of each family once its pages loaded and ${settleSeconds} s passed, median of ${rounds} rounds (MB); windows ${windowSize} on both sides`);
const names = { bare1: 'bare window, 1 view of the site', browser1: 'vyrebrowser, 1 tab of the site', bare20: 'bare window, 20 views of the site', browser20: 'vyrebrowser, 20 tabs of the site' };
for (const [key, name] of Object.entries(names)) {
  const m = median(runs[key]);
  console.log(`  ${name.padEnd(36)} ${mb(m.kb)}   (${m.processes} processes, ${m.renderers} renderers)`);
  for (const p of m.members) console.log(`    ${`${p.role} ${p.pid}`.padEnd(34)} ${mb(p.dirty)}`);
}
for (const n of [1, 20]) {
  const r = median(runs[`browser${n}`]).kb / median(runs[`bare${n}`]).kb;
  console.log(`  ${n} ${n === 1 ? 'tab' : 'tabs'} against ${n === 1 ? 'a bare view' : 'bare views'} ${r.toFixed(2)}x (target at most 1.5x): ${r <= 1.5 ? 'met' : 'not met'}`);
}
const perTab = (median(runs.browser20).kb - median(runs.browser1).kb) / 19;
console.log(`  each tab past the first ${mb(perTab)} MB`);
