// Memory and idle CPU of the shell's whole process family (the shell, its engine processes and
// the detached watchdog) against bare engine windows of the same sizes and engine switches, in
// one run, the sides taking turns in a new order each round:
//   - the login window against one bare full-screen window: RSS and Private_Dirty;
//   - the desktop of the program a user runs, past the gate (a new user signed up through the
//     login window against the local account service: bar, dock, what's new), against bare
//     frameless windows of the sizes its shown windows have: Private_Dirty, with 2 and with 100
//     windows of other programs in the stand-in;
//   - the same desktop's idle CPU and each thread's wake-ups a second against the same work done
//     bare (`bare_desk`): windows of the same sizes whose pages show each statistics sample, roll
//     the clock's digits and make the dock's round trip answering the list the shell's dock was
//     given, with 2 and with 100 (and the shell with 100 against itself with 2: flat in the
//     number of windows); and the statistics samples the bar showed over 30 s against those it
//     was sent that change a figure.
// Memory is read after 10 s idle from /proc/<pid>/smaps_rollup; CPU is utime + stime from
// /proc/<pid>/stat over the next minute (VYRE_BENCH_IDLE_SECONDS) of idling. Each page's own
// figures (JS heap, DOM nodes, what it loaded) are read over DevTools after the idle minute, so
// that reading them costs nothing measured.
import { spawn, spawnSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { randomUUID } from 'node:crypto';
import { CDP, buildDir, freePort, freshRoot, cleanup, sim, seedSettings, waitFor, pageByLabel, evaluate, fillInput, loginScreen, clickButton } from '../../tests/e2e/harness.mjs';
import { startAccountService } from '../../tests/e2e/account-service.mjs';
import { rounds as take, short } from './lib/short.mjs';
import { stats } from './lib/alternate.mjs';
import { family, memoryOf, cpuTicksOf, threadsOf, endFamily } from './lib/family.mjs';

// A page of a program's file that the build wrote and the system has not yet written back counts
// as dirty in each process that maps it: a side built just before the run would carry its binary.
spawnSync('sync');
const idleSeconds = take(Number(process.env.VYRE_BENCH_IDLE_SECONDS ?? 60));
const settleSeconds = take(10);
const rounds = take(Number(process.env.VYRE_BENCH_ROUNDS ?? 3));
const ticks = Number(spawnSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }).stdout.trim()) || 100;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// The statistics are sent every 2 s; the bar is watched this long after the idle time.
const k_sample_seconds = 2;
const watchSeconds = short ? 6 : 30;

// A release other than the one shipped, so the desktop opens its what's new window.
const k_old_release = 'an older release';
const k_whats_new_release = /k_whats_new_release = "([^"]+)"/.exec(
  readFileSync(new URL('../../shell/commands/commands.h', import.meta.url), 'utf8'))[1];
if (k_old_release === k_whats_new_release) throw new Error('the older release names the shipped one');
const k_desk_labels = ['bar', 'dock', 'whatsnew'];

// What each page target of a program shows, read over DevTools; with `metrics`, its own costs.
async function pagesOf(port, { metrics = false } = {}) {
  const out = [];
  const targets = (await CDP.List({ host: '127.0.0.1', port })).filter((t) => t.type === 'page');
  for (const target of targets) {
    const client = await CDP({ host: '127.0.0.1', port, target });
    try {
      const { result } = await client.Runtime.evaluate({
        returnByValue: true,
        expression: `({ label: globalThis.__vyreLabel ?? null, view: document.documentElement?.dataset.view ?? null,
          ready: document.readyState === 'complete', shown: document.visibilityState === 'visible',
          width: innerWidth, height: innerHeight,
          screen: document.querySelector('.login-root')?.dataset.screen ?? null,
          nodes: document.getElementsByTagName('*').length })`,
      });
      const page = { ...(result.value ?? {}), url: target.url };
      if (metrics) {
        // What the page's frame holds: its scripts, style sheets and fonts, whichever cache they
        // came from.
        const { frameTree } = await client.Page.getResourceTree();
        page.loaded = frameTree.resources.map((r) => ({ name: r.url, type: r.type, bytes: r.contentSize ?? 0 }));
        const heap = await client.Runtime.getHeapUsage();
        await client.Performance.enable();
        const { metrics: m } = await client.Performance.getMetrics();
        const of = (name) => m.find((x) => x.name === name)?.value ?? 0;
        page.heapUsed = heap.usedSize;
        page.heapTotal = heap.totalSize;
        page.rendererNodes = of('Nodes');
        page.listeners = of('JSEventListeners');
      }
      out.push(page);
    } finally {
      await client.close();
    }
  }
  return out;
}

const press = clickButton;
const must = (ok, what) => {
  if (!ok) throw new Error(`could not ${what}`);
};

// A new user through the login window: terms, a new account, its unlock code.
async function throughGate(port, n) {
  const login = await pageByLabel(port, 'login', { timeout: 120000 });
  try {
    const screen = (name) => waitFor(async () => (await loginScreen(login)) === name, { timeout: 60000, what: `the ${name} screen` });
    await screen('terms');
    must(await press(login, 'I accept'), 'accept the terms');
    await screen('signIn');
    must(await press(login, 'Create account'), 'open the new account form');
    must(await fillInput(login, 'input[name=email]', `idle-${n}@example.com`), 'type the address');
    must(await fillInput(login, 'input[name=name]', 'Idle User'), 'type the name');
    must(await fillInput(login, 'input[name=password]', 'idle-secret'), 'type the password');
    await evaluate(login, `(document.querySelector('form.login-signin').requestSubmit(), true)`);
    await screen('chooseCode');
    must(await fillInput(login, 'input[name=code]', '2468'), 'type the code');
    must(await fillInput(login, 'input[name=repeat]', '2468'), 'repeat the code');
    must(await press(login, 'Set code & continue'), 'set the code');
  } finally {
    await login.close().catch(() => {});
  }
}

// Wake-ups a second and CPU of each thread name of each role over the idle time, the busiest
// first: threads of one name in one role add up (the engine's pools, a renderer per site).
function threadFigures(first, last, seconds) {
  const by = new Map();
  for (const [key, now] of last) {
    const before = first.get(key) ?? { switches: 0, ticks: 0 };
    // The program's own main thread carries the program's name: one row for both sides.
    const main = now.role === 'main' && key.split('/')[0] === key.split('/')[1];
    const name = `${now.role}: ${main ? 'main thread' : now.name}`;
    const acc = by.get(name) ?? { name, wakeups: 0, ticks: 0 };
    acc.wakeups += (now.switches - before.switches) / seconds;
    acc.ticks += now.ticks - before.ticks;
    by.set(name, acc);
  }
  return [...by.values()].sort((a, b) => b.wakeups - a.wakeups);
}

// Starts one side, waits until `ready` holds of its pages, idles, and reads what it used.
async function measure(side) {
  const tag = randomUUID();
  const port = await freePort();
  const child = spawn(side.exe, side.args ?? [], {
    env: {
      ...process.env,
      ...side.env,
      VYRE_BENCH_FAMILY: tag,
      VYRE_REMOTE_DEBUG_PORT: String(port),
      QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
    },
    stdio: ['pipe', 'ignore', 'ignore'],
  });
  try {
    if (side.gate) await side.gate(port);
    const shown = await waitFor(async () => {
      const pages = await pagesOf(port);
      return side.ready(pages) ? pages : null;
    }, { timeout: 120000, interval: 250, what: `${side.name} to show its windows` });
    await sleep(settleSeconds * 1000);
    const members = family(tag);
    const memory = members.map((m) => ({ ...m, ...memoryOf(m.pid) }));
    let cpuPercent = null;
    let threads = null;
    if (side.idle) {
      // A process or thread that ends during the minute keeps what it used until it was last
      // seen; one that starts during it counts from zero.
      const first = new Map();
      const last = new Map();
      const firstThreads = new Map();
      const lastThreads = new Map();
      const sample = (initial) => {
        for (const m of family(tag)) {
          const t = cpuTicksOf(m.pid);
          if (t == null) continue;
          if (!first.has(m.pid)) first.set(m.pid, initial ? t : 0);
          last.set(m.pid, t);
          for (const th of threadsOf(m.pid)) {
            const key = `${m.pid}/${th.tid}`;
            const now = { ...th, role: m.role };
            if (!firstThreads.has(key)) firstThreads.set(key, initial ? now : { switches: 0, ticks: 0 });
            lastThreads.set(key, now);
          }
        }
      };
      sample(true);
      for (let s = 0; s < idleSeconds; s += 5) {
        await sleep(Math.min(5, idleSeconds - s) * 1000);
        sample(false);
      }
      let used = 0;
      for (const [pid, t] of last) used += t - first.get(pid);
      cpuPercent = (100 * used) / ticks / idleSeconds;
      threads = threadFigures(firstThreads, lastThreads, idleSeconds);
    }
    const pages = side.detail ? await pagesOf(port, { metrics: true }) : shown;
    const sum = (key) => memory.reduce((a, m) => a + m[key], 0);
    const after = side.after ? await side.after(port) : {};
    return { ...after, memory, pages, cpuPercent, threads, rss: sum('rss'), dirty: sum('dirty') };
  } finally {
    await endFamily(child, tag);
  }
}

// A stand-in root with `count` windows of other programs, each of its own process, and settings
// that leave the bar, the dock and the what's new window up and no tour.
function deskRoot(count) {
  const root = freshRoot();
  sim(root, 'init');
  seedSettings(root, { tutorialDone: true, whatsNewSeen: k_old_release, dock: { enabled: true, autohide: false } });
  for (let i = 0; i < count; i++) {
    const pid = sim(root, 'start-process', `C:\\Apps\\Program${i}.exe`).trim();
    const at = 40 + (i % 20) * 30;
    sim(root, 'open-window', `Program${i}Window`, `Document ${i}`, pid, String(at), String(at), '800', '600');
  }
  return root;
}

const shownDesk = (pages) => k_desk_labels.every((l) => pages.some((p) => p.label === l && p.ready && p.shown));
const bareReady = (n) => (pages) => pages.length >= n && pages.every((p) => p.ready);

// The sizes of the desktop's shown windows, from its first start: the bare windows open the same.
let deskSizes = null;
// The same with 100 other windows, whose dock is as wide as their icons: the anchor of its memory.
let deskSizes100 = null;
const sizesOf = (pages) => k_desk_labels.map((l) => pages.find((p) => p.label === l)).map((p) => `${p.width}x${p.height}`);

// What the dock was answered when it asked for the running windows, asked the way it asks.
async function dockList(port) {
  const dock = await pageByLabel(port, 'dock', { timeout: 30000 });
  try {
    return await evaluate(dock, `(async () => JSON.stringify(await (await import(document.querySelector('script[type=module]').src)).api.runningWindows()))()`);
  } finally {
    await dock.close().catch(() => {});
  }
}

// The statistics samples the bar shows over the watch: each burst of changes to its processor,
// memory and network figures is one (a count takes its few steps within half a second).
async function barSamples(port) {
  const bar = await pageByLabel(port, 'bar', { timeout: 30000 });
  try {
    await evaluate(bar, `(() => {
      const at = [];
      const seen = (list) => {
        if (!list.some((m) => m.target.parentElement?.closest?.('.mod.cpu, .mod.ram, .mod.network') || m.target.closest?.('.mod.cpu, .mod.ram, .mod.network'))) return;
        const now = performance.now();
        if (!at.length || now - at[at.length - 1] > 1000) at.push(now);
      };
      // Each sample that reaches the page, and each that changes a figure's text or a meter.
      const units = ['B', 'KB', 'MB', 'GB', 'TB'];
      const bytes = (n) => {
        if (!n || !Number.isFinite(n)) return '0 B';
        const i = Math.max(0, Math.min(4, Math.floor(Math.log(Math.abs(n)) / Math.log(1024))));
        return (n / 1024 ** i).toFixed(i < 2 ? 0 : 1) + units[i];
      };
      const figures = (s) => [Math.round(s.cpu), (s.ramUsed / 1024 ** 3).toFixed(1), Math.round((100 * s.ramUsed) / s.ramTotal), bytes(s.netDown), bytes(s.netUp)].join('|');
      const sent = { all: 0, changed: 0, last: null };
      const t = qt.webChannelTransport;
      const given = t.onmessage;
      t.onmessage = (event) => {
        given.call(t, event);
        if (typeof event.data !== 'string' || !event.data.includes('sys://stats')) return;
        const outer = JSON.parse(event.data);
        const inner = outer.args?.[0] ?? outer.data;
        const m = typeof inner === 'string' ? JSON.parse(inner) : null;
        if (m?.event !== 'sys://stats' || !m.payload) return;
        const key = figures(m.payload);
        sent.all += 1;
        if (key !== sent.last) sent.changed += 1;
        sent.last = key;
      };
      window.__barWatch = { at, sent, observer: new MutationObserver(seen) };
      window.__barWatch.observer.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true, attributeFilter: ['style', 'class'] });
      return true;
    })()`);
    await sleep(watchSeconds * 1000);
    return await evaluate(bar, `(() => { const w = window.__barWatch; w.observer.disconnect();
      return { shown: w.at.length, sent: w.sent.all, changed: w.sent.changed }; })()`);
  } finally {
    await bar.close().catch(() => {});
  }
}

// The window lists the shell's dock was answered, by the number of other windows, from the
// shell's first start with each: the bare desk answers the same.
const dockLists = {};

const sides = {
  loginBare: () => ({ name: 'bare window', exe: join(buildDir, 'bench/bare_window'), ready: bareReady(1) }),
  login: (root) => ({
    name: 'login window', exe: join(buildDir, 'shell/vyreshell'), env: { VYRE_SIM_ROOT: root },
    ready: (pages) => pages.some((p) => p.view === 'login' && p.ready && p.screen), detail: true,
  }),
  deskBare: () => ({
    name: `${deskSizes.length} bare windows`, exe: join(buildDir, 'bench/bare_window'),
    args: ['--windows', deskSizes.join(',')], ready: bareReady(deskSizes.length), idle: true,
  }),
  deskBare100: () => ({
    name: `${deskSizes100.length} bare windows, 100's sizes`, exe: join(buildDir, 'bench/bare_window'),
    args: ['--windows', deskSizes100.join(',')], ready: bareReady(deskSizes100.length),
  }),
  desk: (root, n, service) => ({
    name: `desktop, ${n} windows`, exe: join(buildDir, 'shell/vyreshell'),
    env: { VYRE_SIM_ROOT: root, VYRE_ACCOUNT_URL: service.url, VYRE_UPDATE_BASE_URL: service.url },
    gate: (port) => throughGate(port, n), ready: shownDesk, idle: true, detail: true,
    after: async (port) => ({ list: await dockList(port), samples: await barSamples(port) }),
  }),
  deskWork: (n) => {
    const list = join(tmpdir(), `vyre-bench-dock-${process.pid}-${n}.json`);
    writeFileSync(list, dockLists[n]);
    return {
      name: `bare desk, ${n} windows`, exe: join(buildDir, 'bench/bare_desk'),
      args: [...deskSizes, list], ready: bareReady(3), idle: true,
    };
  },
};

// Every other round runs the sides in the reverse order, so each side goes first against each
// other as often. The first round starts with the desktop, whose window sizes the bare windows
// then take.
const order = ['desk2', 'deskWork2', 'deskBare', 'desk100', 'deskBare100', 'deskWork100', 'login', 'loginBare'];
const results = Object.fromEntries(order.map((k) => [k, []]));
for (let round = 0; round < rounds; round++) {
  const turn = round % 2 === 0 ? order : [...order].reverse();
  for (const key of turn) {
    let root = null;
    let side;
    const service = { stop: [], after: (fn) => service.stop.push(fn) };
    if (key === 'desk2' || key === 'desk100') {
      const n = key === 'desk2' ? 2 : 100;
      root = deskRoot(n);
      side = sides.desk(root, n, await startAccountService(service, root));
    } else if (key === 'deskWork2' || key === 'deskWork100') {
      side = sides.deskWork(key === 'deskWork2' ? 2 : 100);
    } else if (key === 'login') {
      root = freshRoot();
      side = sides.login(root);
    } else {
      side = sides[key]();
    }
    try {
      const r = await measure(side);
      r.name = side.name;
      if (key === 'desk2' && !deskSizes) deskSizes = sizesOf(r.pages);
      if (key === 'desk100' && !deskSizes100) deskSizes100 = sizesOf(r.pages);
      if (r.list != null) dockLists[key === 'desk2' ? 2 : 100] ??= r.list;
      results[key].push(r);
    } finally {
      for (const stop of service.stop) stop();
      if (root) cleanup(root);
    }
  }
}

const mb = (kb) => `${(kb / 1024).toFixed(1)} MiB`;
const pct = (v) => `${v.toFixed(2)} %`;
function figure(title, ours, anchor, value, fmt, target) {
  const a = stats(ours.map(value));
  const b = stats(anchor.map(value));
  const ratio = a.median / b.median;
  const perRound = stats(ours.map((r, i) => value(r) / value(anchor[i])));
  console.log(title);
  console.log(`  ours     ${ours[0].name.padEnd(22)} median ${fmt(a.median).padStart(10)}   p99 ${fmt(a.p99).padStart(10)}`);
  console.log(`  anchor   ${anchor[0].name.padEnd(22)} median ${fmt(b.median).padStart(10)}   p99 ${fmt(b.p99).padStart(10)}`);
  console.log(`  ratio of medians ${ratio.toFixed(2)}x (per round: median ${perRound.median.toFixed(2)}x, p99 ${perRound.p99.toFixed(2)}x; target at most ${target}x): ${ratio <= target ? 'met' : 'MISSED'}`);
}

console.log(`${rounds} rounds, each side in turn; memory after ${settleSeconds} s idle (every process of the family; RSS counts a shared page in each process that maps it), CPU over ${idleSeconds} s idle`);
if (short) console.log('(short run: the figures mean nothing)');
figure('idle CPU past the gate, 2 windows, against the same work done bare (% of one core)', results.desk2, results.deskWork2, (r) => r.cpuPercent, pct, 1.1);
figure('idle CPU past the gate, 100 windows, against the same work done bare (% of one core)', results.desk100, results.deskWork100, (r) => r.cpuPercent, pct, 1.1);
figure('idle CPU past the gate, 100 windows against 2', results.desk100, results.desk2, (r) => r.cpuPercent, pct, 1.1);
// The bar shows every sample that changes one of its figures: each burst of changes on its page
// is one, against the samples the page was sent that change a figure's text or a meter (one at
// the watch's edge may fall either side).
for (const r of [...results.desk2, ...results.desk100]) {
  const { shown, sent, changed } = r.samples;
  console.log(`statistics samples over ${watchSeconds} s, ${r.name}: ${sent} sent (one every ${k_sample_seconds} s), ${changed} changing a figure, ${shown} shown by the bar; target at least ${changed - 1} shown: ${shown >= changed - 1 && sent > 0 ? 'met' : 'MISSED'}`);
}
figure('Private_Dirty past the gate', results.desk2, results.deskBare, (r) => r.dirty, mb, 1.3);
figure('Private_Dirty past the gate, 100 windows against bare windows of its sizes', results.desk100, results.deskBare100, (r) => r.dirty, mb, 1.3);
figure('login window RSS', results.login, results.loginBare, (r) => r.rss, mb, 1.1);
figure('login window Private_Dirty', results.login, results.loginBare, (r) => r.dirty, mb, 1.2);

// Where the idle CPU goes, the shell beside the bare desk of the same run (first round): each
// thread name of each role, its wake-ups a second and its share of a core.
function threadTable(ours, anchor) {
  const cpuOf = (t) => (100 * t.ticks) / ticks / idleSeconds;
  const names = [...new Set([...ours.threads, ...anchor.threads].map((t) => t.name))];
  const row = (list, name) => list.threads.find((t) => t.name === name) ?? { wakeups: 0, ticks: 0 };
  const rows = names.map((name) => ({ name, a: row(ours, name), b: row(anchor, name) }))
    .sort((x, y) => cpuOf(y.a) + cpuOf(y.b) - cpuOf(x.a) - cpuOf(x.b) || y.a.wakeups - x.a.wakeups);
  console.log(`idle threads, ${ours.name} against ${anchor.name} (first round): wake-ups a second and CPU`);
  console.log(`  ${'thread'.padEnd(40)} ${'shell /s'.padStart(9)} ${'CPU'.padStart(8)}   ${'bare /s'.padStart(9)} ${'CPU'.padStart(8)}`);
  const total = (list) => ({ wakeups: list.threads.reduce((a, t) => a + t.wakeups, 0), ticks: list.threads.reduce((a, t) => a + t.ticks, 0) });
  for (const r of [...rows.slice(0, 20), { name: 'all threads', a: total(ours), b: total(anchor) }]) {
    console.log(`  ${r.name.padEnd(40)} ${r.a.wakeups.toFixed(1).padStart(9)} ${pct(cpuOf(r.a)).padStart(8)}   ${r.b.wakeups.toFixed(1).padStart(9)} ${pct(cpuOf(r.b)).padStart(8)}`);
  }
}
threadTable(results.desk2[0], results.deskWork2[0]);
threadTable(results.desk100[0], results.deskWork100[0]);

// Where the memory is, from the first round: each process, then each page's own figures.
console.log(`where it goes (first round; bare window sizes ${deskSizes.join(', ')}; with 100 windows ${deskSizes100.join(', ')})`);
// Pages in one renderer share its JS heap, so the heap is the renderer's; the elements are the
// page's own.
for (const key of ['deskBare', 'deskWork2', 'desk2', 'deskBare100', 'deskWork100', 'desk100', 'loginBare', 'login']) {
  const r = results[key][0];
  console.log(`  ${r.name}: RSS ${mb(r.rss)}, Private_Dirty ${mb(r.dirty)}${r.cpuPercent == null ? '' : `, idle CPU ${pct(r.cpuPercent)}`}`);
  for (const m of r.memory) console.log(`    ${`${m.role} ${m.pid}`.padEnd(24)} RSS ${mb(m.rss).padStart(10)}   Private_Dirty ${mb(m.dirty).padStart(10)}`);
  if (r.threads) {
    const total = r.threads.reduce((a, t) => a + t.wakeups, 0);
    console.log(`    wake-ups a second at idle: ${total.toFixed(1)} in all; the busiest threads:`);
    for (const t of r.threads.slice(0, 12)) {
      console.log(`      ${t.name.padEnd(40)} ${t.wakeups.toFixed(1).padStart(7)} /s   CPU ${pct((100 * t.ticks) / ticks / idleSeconds)}`);
    }
  }
  for (const p of r.pages) {
    if (p.heapUsed == null) continue;
    const bytes = p.loaded.reduce((a, e) => a + (e.bytes || 0), 0);
    // An inline picture (an app's icon) is named by its type and length, not by its whole text.
    const names = p.loaded.map((e) => (e.name.startsWith('data:')
      ? `${e.name.slice(0, Math.max(e.name.indexOf(';'), 5))} (${e.name.length} characters)`
      : e.name.replace(/^.*\/assets\//, '').replace(/-[A-Za-z0-9_-]{8}(\.\w+)$/, '$1')));
    console.log(`    page ${String(p.label ?? p.url).padEnd(10)} ${p.shown ? 'shown ' : 'hidden'} ${p.width}x${p.height}: ${p.nodes} elements; its renderer: JS heap ${mb(p.heapUsed / 1024)} of ${mb(p.heapTotal / 1024)}, ${p.rendererNodes} DOM nodes, ${p.listeners} listeners`);
    console.log(`      ${p.loaded.length} files (${(bytes / 1024).toFixed(0)} KiB): ${names.join(' ')}`);
  }
}
