// The browser's start to its page's ready signal, against a bare engine window on an empty page,
// and with 20 saved tabs against one, in one run, the sides taking turns.
//
// What is timed, from the spawn of the program: for the browser, the mark its page sets when it
// asks for the window to be shown (the tabs of the session are in place by then); for the bare
// window, the end of its document's DOMContentLoaded.
import { spawn } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { CDP, buildDir, freePort, freshRoot, cleanup, waitFor } from '../../tests/e2e/harness.mjs';
import { rounds as take } from './lib/short.mjs';

async function timed(exe, env, match, expression) {
  const port = await freePort();
  const t0 = Date.now();
  const child = spawn(exe, [], {
    env: { ...process.env, ...env, VYRE_REMOTE_DEBUG_PORT: String(port), QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}` },
    stdio: 'ignore',
  });
  try {
    // The browser's two page views load the same address: the mark is read from whichever has it.
    const at = await waitFor(async () => {
      const list = await CDP.List({ host: '127.0.0.1', port });
      for (const target of list.filter((t) => t.type === 'page' && match(t.url))) {
        const client = await CDP({ host: '127.0.0.1', port, target });
        try {
          const r = await client.Runtime.evaluate({ expression, returnByValue: true });
          if (r.result.value) return r.result.value;
        } finally {
          await client.close();
        }
      }
      return null;
    }, { interval: 20, what: 'the ready mark' });
    return at - t0;
  } finally {
    child.kill('SIGKILL');
  }
}

const bareDone = `(() => {
  const nav = performance.getEntriesByType('navigation')[0];
  return nav && nav.domContentLoadedEventEnd ? performance.timeOrigin + nav.domContentLoadedEventEnd : null;
})()`;
const uiReady = `(() => {
  const m = performance.getEntriesByName('vyre:ui_ready')[0];
  return m ? performance.timeOrigin + m.startTime : null;
})()`;

function browserRoot(savedTabs) {
  const root = freshRoot();
  if (savedTabs > 1) {
    const data = join(root, 'Users', 'vyre', 'AppData', 'Local', 'Vyrebrowser');
    mkdirSync(data, { recursive: true });
    const tabs = Array.from({ length: savedTabs }, (_, i) => ({ url: `http://127.0.0.1:9/page-${i}`, title: `Page ${i}`, favicon: '', pinned: false }));
    // The active tab is the page's own new-tab page, so no side waits for a network load.
    tabs[0] = { url: 'vyre://newtab', title: '', favicon: '', pinned: false };
    writeFileSync(join(data, 'session.json'), JSON.stringify({ tabs, active: 0 }));
  }
  return root;
}

async function browser(savedTabs) {
  const root = browserRoot(savedTabs);
  try {
    return await timed(join(buildDir, 'browser/vyrebrowser'), { VYRE_SIM_ROOT: root }, (u) => u.startsWith('vyrebrowser://'), uiReady);
  } finally {
    cleanup(root);
  }
}

const rounds = take(Number(process.env.VYRE_BENCH_ROUNDS ?? 5));
const bare = [];
const one = [];
const twenty = [];
for (let i = 0; i < rounds; i++) {
  bare.push(await timed(join(buildDir, 'bench/bare_window'), {}, () => true, bareDone));
  one.push(await browser(1));
  twenty.push(await browser(20));
}
const at = (a, q) => {
  const s = [...a].sort((x, y) => x - y);
  return s[Math.min(s.length - 1, Math.floor(q * s.length))];
};
const line = (name, a) => console.log(`  ${name.padEnd(40)} median ${at(a, 0.5).toFixed(0)} ms   p99 ${at(a, 0.99).toFixed(0)} ms`);
console.log(`browser start to ui_ready, ${rounds} rounds each`);
line('bare window (empty page, same switches)', bare);
line('vyrebrowser, one tab', one);
line('vyrebrowser, 20 saved tabs', twenty);
const r1 = at(one, 0.5) / at(bare, 0.5);
const r2 = at(twenty, 0.5) / at(one, 0.5);
console.log(`  start against the bare window ${r1.toFixed(2)}x (target under 1.5x): ${r1 < 1.5 ? 'met' : 'not met'}`);
console.log(`  20 saved tabs against one ${r2.toFixed(2)}x (target under 1.1x): ${r2 < 1.1 ? 'met' : 'not met'}`);
