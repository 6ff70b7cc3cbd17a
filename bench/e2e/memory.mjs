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
//     number of windows); and the statistics samples each bar showed over 30 s against those it
//     was sent that change a figure. The two desktops and the two bare desks idle at the same
//     time, each on a display of its own: what the bars draw follows the machine's figures, which
//     change from one minute to the next, so only sides read over the same minute do the same work.
// Memory is read after 10 s idle from /proc/<pid>/smaps_rollup; CPU is utime + stime from
// /proc/<pid>/stat over the next minute (VYRE_BENCH_IDLE_SECONDS) of idling, each thread's from
// its scheduler time. Each page's own figures (JS heap, DOM nodes, what it loaded) are read over
// DevTools after the idle minute, so that reading them costs nothing measured.
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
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

// Wake-ups a second and CPU (% of a core) of each thread name of each role over the idle time,
// the busiest first: threads of one name in one role add up (the engine's pools, a renderer per
// site). A thread's CPU is its time on a processor where the kernel keeps it, else its ticks.
function threadFigures(first, last, seconds) {
  const by = new Map();
  for (const [key, now] of last) {
    const before = first.get(key) ?? { switches: 0, ticks: 0, ns: 0 };
    // The program's own main thread carries the program's name: one row for both sides.
    const main = now.role === 'main' && key.split('/')[0] === key.split('/')[1];
    const name = `${now.role}: ${main ? 'main thread' : now.name}`;
    const acc = by.get(name) ?? { name, wakeups: 0, cpu: 0 };
    acc.wakeups += (now.switches - before.switches) / seconds;
    acc.cpu += now.ns != null && before.ns != null
      ? (100 * (now.ns - before.ns)) / 1e9 / seconds
      : (100 * (now.ticks - before.ticks)) / ticks / seconds;
    by.set(name, acc);
  }
  return [...by.values()].sort((a, b) => b.wakeups - a.wakeups);
}

// Starts one side and waits until `ready` holds of its pages.
async function start(side) {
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
  const run = { side, tag, port, child };
  try {
    if (side.gate) await side.gate(port);
    run.shown = await waitFor(async () => {
      const pages = await pagesOf(port);
      return side.ready(pages) ? pages : null;
    }, { timeout: 120000, interval: 250, what: `${side.name} to show its windows` });
    return run;
  } catch (e) {
    await endFamily(child, tag);
    throw e;
  }
}

// What each process of a run holds.
function readMemory(run) {
  run.memory = family(run.tag).map((m) => ({ ...m, ...memoryOf(m.pid) }));
}

// The CPU each run's family uses over the idle time, every run read at the same moments. A
// process or thread that ends during it keeps what it used until it was last seen; one that
// starts during it counts from zero.
async function idleTogether(runs) {
  const books = runs.map(() => ({ first: new Map(), last: new Map(), firstThreads: new Map(), lastThreads: new Map() }));
  const sample = (initial) => runs.forEach((run, i) => {
    const book = books[i];
    for (const m of family(run.tag)) {
      const t = cpuTicksOf(m.pid);
      if (t == null) continue;
      if (!book.first.has(m.pid)) book.first.set(m.pid, initial ? t : 0);
      book.last.set(m.pid, t);
      for (const th of threadsOf(m.pid)) {
        const key = `${m.pid}/${th.tid}`;
        const now = { ...th, role: m.role };
        if (!book.firstThreads.has(key)) book.firstThreads.set(key, initial ? now : { switches: 0, ticks: 0, ns: 0 });
        book.lastThreads.set(key, now);
      }
    }
  });
  sample(true);
  for (let s = 0; s < idleSeconds; s += 5) {
    await sleep(Math.min(5, idleSeconds - s) * 1000);
    sample(false);
  }
  runs.forEach((run, i) => {
    const book = books[i];
    let used = 0;
    for (const [pid, t] of book.last) used += t - book.first.get(pid);
    run.cpuPercent = (100 * used) / ticks / idleSeconds;
    run.threads = threadFigures(book.firstThreads, book.lastThreads, idleSeconds);
  });
}

// Reads what a run's pages hold and what its side asks after the idle time, and ends it.
async function finish(run) {
  try {
    const pages = run.side.detail ? await pagesOf(run.port, { metrics: true }) : run.shown;
    const memory = run.memory ?? [];
    const sum = (key) => memory.reduce((a, m) => a + m[key], 0);
    const after = run.side.after ? await run.side.after(run.port) : {};
    return { ...after, memory, pages, cpuPercent: run.cpuPercent ?? null, threads: run.threads ?? null, rss: sum('rss'), dirty: sum('dirty') };
  } finally {
    await endFamily(run.child, run.tag);
  }
}

// Runs started one after the other (each made when those before it show their windows, so an
// anchor can take the shell's window sizes and dock list), then settled, read, and those judged
// at idle idled at the same time: at idle the bar draws a sample only when a figure it shows changes, and how often
// the machine's processor share crosses a whole percent differs from one minute to the next, so
// only sides read over the same minute see the same samples.
async function measureTogether(makers) {
  const runs = [];
  try {
    for (const make of makers) {
      const side = make();
      const run = await start(side);
      runs.push(run);
      if (side.before) await side.before(run);
    }
    await sleep(settleSeconds * 1000);
    runs.forEach(readMemory);
    const idle = runs.filter((run) => run.side.idle);
    if (idle.length) await idleTogether(idle);
  } catch (e) {
    for (const run of runs) await endFamily(run.child, run.tag);
    throw e;
  }
  return Promise.all(runs.map(finish));
}

// Displays like the first, one for each program that idles beside another, so that no side's
// windows cover, take the focus from or expose another's. VYRE_BENCH_DISPLAYS lists them
// (":122,:123"), else the first free numbers after the first display's are taken.
const displays = [];
// Stopped by a signal, the benchmark still ends the displays it started.
for (const signal of ['SIGINT', 'SIGTERM']) process.on(signal, () => process.exit(130));
async function display(i) {
  if (i === 0) return process.env.DISPLAY;
  while (displays.length < i) {
    const info = spawnSync('xdpyinfo', ['-display', process.env.DISPLAY ?? ''], { encoding: 'utf8' }).stdout ?? '';
    const size = /dimensions:\s+(\d+x\d+) pixels/.exec(info)?.[1] ?? '1920x1080';
    const depth = /depth of root window:\s+(\d+) planes/.exec(info)?.[1] ?? '24';
    const taken = (n) => existsSync(`/tmp/.X11-unix/X${n}`) || existsSync(`/tmp/.X${n}-lock`);
    const given = (process.env.VYRE_BENCH_DISPLAYS ?? '').split(',').filter(Boolean)[displays.length];
    let n;
    if (given) {
      n = Number(given.replace(/^.*:/, ''));
    } else {
      n = Number((displays.at(-1) ?? process.env.DISPLAY ?? ':99').replace(/^.*:/, '').split('.')[0]) + 1;
      while (taken(n)) n += 1;
    }
    const server = spawn('Xvfb', [`:${n}`, '-screen', '0', `${size}x${depth}`, '-nolisten', 'tcp'], { stdio: 'ignore' });
    // It ends with the benchmark, and does not keep it running.
    server.unref();
    process.on('exit', () => server.kill('SIGKILL'));
    await waitFor(() => existsSync(`/tmp/.X11-unix/X${n}`), { timeout: 10000, what: `the display :${n}` });
    displays.push(`:${n}`);
  }
  return displays[i - 1];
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
// memory and network figures is one (a count takes its few steps within half a second). The
// shell's bar is watched where its channel's messages arrive, the bare desk's where its signal
// does; both count the same figures.
const watched = {
  shell: {
    modules: '.mod.cpu, .mod.ram, .mod.network',
    hook: `const t = qt.webChannelTransport;
      const given = t.onmessage;
      t.onmessage = (event) => {
        given.call(t, event);
        if (typeof event.data !== 'string' || !event.data.includes('sys://stats')) return;
        const outer = JSON.parse(event.data);
        const inner = outer.args?.[0] ?? outer.data;
        const m = typeof inner === 'string' ? JSON.parse(inner) : null;
        if (m?.event === 'sys://stats' && m.payload) count(m.payload);
      };`,
  },
  bare: {
    modules: '.mod:not(#clock)',
    hook: `bareReady.then((desk) => desk.stats.connect((text) => count(JSON.parse(text))));`,
  },
};
async function barSamples(port, kind) {
  const { modules, hook } = watched[kind];
  const bar = kind === 'shell'
    ? await pageByLabel(port, 'bar', { timeout: 30000 })
    : await CDP({ host: '127.0.0.1', port, target: (list) => list.find((t) => t.type === 'page' && t.title === 'bar') });
  try {
    await evaluate(bar, `(() => {
      const at = [];
      const seen = (list) => {
        if (!list.some((m) => m.target.parentElement?.closest?.(${JSON.stringify(modules)}) || m.target.closest?.(${JSON.stringify(modules)}))) return;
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
      const count = (payload) => {
        const key = figures(payload);
        sent.all += 1;
        if (key !== sent.last) sent.changed += 1;
        sent.last = key;
      };
      ${hook}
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
    args: ['--windows', deskSizes.join(',')], ready: bareReady(deskSizes.length),
  }),
  deskBare100: () => ({
    name: `${deskSizes100.length} bare windows, 100's sizes`, exe: join(buildDir, 'bench/bare_window'),
    args: ['--windows', deskSizes100.join(',')], ready: bareReady(deskSizes100.length),
  }),
  desk: (root, n, service, screen) => ({
    name: `desktop, ${n} windows`, exe: join(buildDir, 'shell/vyreshell'),
    env: { VYRE_SIM_ROOT: root, VYRE_ACCOUNT_URL: service.url, VYRE_UPDATE_BASE_URL: service.url, DISPLAY: screen },
    gate: (port) => throughGate(port, n), ready: shownDesk, idle: true, detail: true,
    // The bare desk beside it takes the sizes of its windows and the list its dock was answered.
    before: async (run) => {
      if (n === 2) deskSizes ??= sizesOf(run.shown);
      else deskSizes100 ??= sizesOf(run.shown);
      dockLists[n] ??= await dockList(run.port);
    },
    after: async (port) => ({ samples: await barSamples(port, 'shell') }),
  }),
  deskWork: (n, screen) => {
    const list = join(tmpdir(), `vyre-bench-dock-${process.pid}-${n}.json`);
    writeFileSync(list, dockLists[n]);
    return {
      name: `bare desk, ${n} windows`, exe: join(buildDir, 'bench/bare_desk'), env: { DISPLAY: screen },
      args: [...(n === 2 ? deskSizes : deskSizes100), list], ready: bareReady(3), idle: true,
      after: async (port) => ({ samples: await barSamples(port, 'bare') }),
    };
  },
};

// Every other round runs the sides in the reverse order, so each side goes first against each
// other as often. The desktops with 2 and with 100 windows and the bare desks of each idle at
// the same time, each on its own display; the bare desks and bare windows take the window sizes
// and dock lists of the desktop with as many windows.
const order = ['idle', 'deskBare', 'deskBare100', 'login', 'loginBare'];
const results = Object.fromEntries(['desk2', 'deskWork2', 'desk100', 'deskWork100', 'deskBare', 'deskBare100', 'login', 'loginBare'].map((k) => [k, []]));
for (let round = 0; round < rounds; round++) {
  const forward = round % 2 === 0;
  const turn = forward ? order : [...order].reverse();
  for (const key of turn) {
    const roots = [];
    const service = { stop: [], after: (fn) => service.stop.push(fn) };
    try {
      if (key === 'idle') {
        const counts = forward ? [2, 100] : [100, 2];
        const screens = [];
        for (const i of [0, 1, 2, 3]) screens.push(await display(i));
        const screenOf = { desk2: screens[0], deskWork2: screens[1], desk100: screens[2], deskWork100: screens[3] };
        const makers = [];
        for (const n of counts) {
          const root = deskRoot(n);
          roots.push(root);
          const accounts = await startAccountService(service, root);
          makers.push(() => sides.desk(root, n, accounts, screenOf[`desk${n}`]));
        }
        for (const n of counts) makers.push(() => sides.deskWork(n, screenOf[`deskWork${n}`]));
        const keys = [...counts.map((n) => `desk${n}`), ...counts.map((n) => `deskWork${n}`)];
        const got = await measureTogether(makers);
        got.forEach((r, i) => {
          r.name = `${keys[i].startsWith('deskWork') ? 'bare desk' : 'desktop'}, ${keys[i].replace(/\D+/, '')} windows`;
          results[keys[i]].push(r);
        });
        continue;
      }
      let side;
      if (key === 'login') {
        const root = freshRoot();
        roots.push(root);
        side = sides.login(root);
      } else {
        side = sides[key]();
      }
      const [r] = await measureTogether([() => side]);
      r.name = side.name;
      results[key].push(r);
    } finally {
      for (const stop of service.stop) stop();
      for (const root of roots) cleanup(root);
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

console.log(`${rounds} rounds, each side in turn, the desktops and the bare desks at idle side by side; memory after ${settleSeconds} s idle (every process of the family; RSS counts a shared page in each process that maps it), CPU over ${idleSeconds} s idle`);
if (short) console.log('(short run: the figures mean nothing)');
figure('idle CPU past the gate, 2 windows, against the same work done bare (% of one core)', results.desk2, results.deskWork2, (r) => r.cpuPercent, pct, 1.1);
figure('idle CPU past the gate, 100 windows, against the same work done bare (% of one core)', results.desk100, results.deskWork100, (r) => r.cpuPercent, pct, 1.1);
figure('idle CPU past the gate, 100 windows against 2', results.desk100, results.desk2, (r) => r.cpuPercent, pct, 1.1);
// The bar shows every sample that changes one of its figures: each burst of changes on its page
// is one, against the samples the page was sent that change a figure's text or a meter (one at
// the watch's edge may fall either side).
// The bare desk beside it was sent the same machine's samples over the same half minute.
for (const [ours, bare] of [['desk2', 'deskWork2'], ['desk100', 'deskWork100']]) {
  results[ours].forEach((r, i) => {
    const { shown, sent, changed } = r.samples;
    const b = results[bare][i].samples;
    console.log(`statistics samples over ${watchSeconds} s, ${r.name}: ${sent} sent (one every ${k_sample_seconds} s), ${changed} changing a figure, ${shown} shown by the bar; target at least ${changed - 1} shown: ${shown >= changed - 1 && sent > 0 ? 'met' : 'MISSED'} (the bare desk beside it: ${b.sent} sent, ${b.changed} changing, ${b.shown} shown)`);
  });
}
figure('Private_Dirty past the gate', results.desk2, results.deskBare, (r) => r.dirty, mb, 1.3);
figure('Private_Dirty past the gate, 100 windows against bare windows of its sizes', results.desk100, results.deskBare100, (r) => r.dirty, mb, 1.3);
figure('login window RSS', results.login, results.loginBare, (r) => r.rss, mb, 1.1);
figure('login window Private_Dirty', results.login, results.loginBare, (r) => r.dirty, mb, 1.2);

// Where the idle CPU goes, the shell beside the bare desk that idled with it: each thread name
// of each role, its wake-ups a second and its share of a core, the mean over the rounds.
function threadTable(ours, anchor) {
  const mean = (list) => {
    const by = new Map();
    for (const r of list) {
      for (const t of r.threads) {
        const acc = by.get(t.name) ?? { wakeups: 0, cpu: 0 };
        acc.wakeups += t.wakeups / list.length;
        acc.cpu += t.cpu / list.length;
        by.set(t.name, acc);
      }
    }
    return by;
  };
  const a = mean(ours);
  const b = mean(anchor);
  const none = { wakeups: 0, cpu: 0 };
  const rows = [...new Set([...a.keys(), ...b.keys()])].map((name) => ({ name, a: a.get(name) ?? none, b: b.get(name) ?? none }))
    .sort((x, y) => y.a.cpu + y.b.cpu - x.a.cpu - x.b.cpu || y.a.wakeups - x.a.wakeups);
  console.log(`idle threads, ${ours[0].name} beside ${anchor[0].name} (mean of ${ours.length} rounds): wake-ups a second and CPU`);
  console.log(`  ${'thread'.padEnd(40)} ${'shell /s'.padStart(9)} ${'CPU'.padStart(8)}   ${'bare /s'.padStart(9)} ${'CPU'.padStart(8)}`);
  const total = (m) => [...m.values()].reduce((x, t) => ({ wakeups: x.wakeups + t.wakeups, cpu: x.cpu + t.cpu }), { wakeups: 0, cpu: 0 });
  for (const r of [...rows.slice(0, 20), { name: 'all threads', a: total(a), b: total(b) }]) {
    console.log(`  ${r.name.padEnd(40)} ${r.a.wakeups.toFixed(1).padStart(9)} ${pct(r.a.cpu).padStart(8)}   ${r.b.wakeups.toFixed(1).padStart(9)} ${pct(r.b.cpu).padStart(8)}`);
  }
}
threadTable(results.desk2, results.deskWork2);
threadTable(results.desk100, results.deskWork100);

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
      console.log(`      ${t.name.padEnd(40)} ${t.wakeups.toFixed(1).padStart(7)} /s   CPU ${pct(t.cpu)}`);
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
