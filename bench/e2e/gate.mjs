// The sign-in gate: from the click on "Set code & continue" in the login window of a new user to
// the navigation start of the bar's page, against a running bare engine doing the gate's one
// required piece of work, the memory-hard hash of the new code with the same function and
// parameters, and then opening a window of the bar's size (from the moment it is asked to its
// page's navigation start), in one run, the two sides taking turns.
//
// Both ends are wall-clock times: the click's is read in the login page just before it clicks,
// the bar's is its page's `performance.timeOrigin`; the bare window prints the moment it opens
// the window and its page gives its own origin.
import { spawn } from 'node:child_process';
import { join } from 'node:path';
import { CDP, buildDir, freePort, freshRoot, cleanup, waitFor, within, startProgram, pageByLabel, evaluate, fillInput, loginScreen, clickButton, k_page_call_of } from '../../tests/e2e/harness.mjs';
import { startAccountService } from '../../tests/e2e/account-service.mjs';
import { stats } from './lib/alternate.mjs';
import { rounds as take } from './lib/short.mjs';

const k_wait = { timeout: 60000 };
// The bar's window as the default settings place it: the screen's width, 32 pixels high.
const k_bar = { width: 1920, height: 32 };
const k_target = 3;
const k_reading_ms = 1500;

const press = clickButton;
const waitScreen = (page, name) => waitFor(async () => (await loginScreen(page)) === name, { ...k_wait, what: `the ${name} screen` });
const must = (ok, what) => {
  if (!ok) throw new Error(`could not ${what}`);
};

// The ends of the open programs and services of one round, the last first.
function ends() {
  const list = [];
  return {
    after: (fn) => list.push(fn),
    async run() {
      for (const fn of list.reverse()) await Promise.resolve().then(fn).catch(() => {});
    },
  };
}

// One new user through the gate: milliseconds from the click to the bar's navigation start, and
// the two parts either side of the login_done call.
async function gate(round) {
  const root = freshRoot();
  const t = ends();
  t.after(() => cleanup(root));
  try {
    const service = await startAccountService(t, root);
    const port = await freePort();
    const shell = startProgram('vyreshell', { root, port, env: { VYRE_ACCOUNT_URL: service.url, VYRE_UPDATE_BASE_URL: service.url } });
    t.after(() => within(shell.exited, 10000, 'the shell ending'));
    t.after(() => shell.kill('SIGKILL'));
    const login = await pageByLabel(port, 'login', k_wait);
    t.after(() => login.close());
    await waitScreen(login, 'terms');
    // A person takes seconds over the terms and the form; by then the start the login window
    // defers until after its first frame (the watchdog among it) is long done. Clicking through
    // faster than anyone does would time that start as part of the gate.
    await new Promise((resolve) => setTimeout(resolve, k_reading_ms));
    must(await press(login, 'I accept'), 'accept the terms');
    await waitScreen(login, 'signIn');
    must(await press(login, 'Create account'), 'open the new account form');
    must(await fillInput(login, 'input[name=email]', `gate-${round}@example.com`), 'type the address');
    must(await fillInput(login, 'input[name=name]', 'Gate User'), 'type the name');
    must(await fillInput(login, 'input[name=password]', 'gate-secret'), 'type the password');
    await evaluate(login, `(document.querySelector('form.login-signin').requestSubmit(), true)`);
    await waitScreen(login, 'chooseCode');
    must(await fillInput(login, 'input[name=code]', '2468'), 'type the code');
    must(await fillInput(login, 'input[name=repeat]', '2468'), 'repeat the code');
    // The moment the page sends login_done splits the figure: before it, the code's hash and the
    // page; after it, the shell's start up to the bar.
    const sent = new Promise((resolve) => {
      login.Runtime.consoleAPICalled((e) => {
        const [tag, at] = e.args.map((x) => x.value);
        if (tag === 'vyre-bench-login-done') resolve(at);
      });
    });
    await evaluate(login, `(() => {
      const transport = qt.webChannelTransport;
      const send = transport.send.bind(transport);
      transport.send = (m) => {
        if ((${k_page_call_of})(JSON.parse(m))?.name === 'login_done') console.debug('vyre-bench-login-done', performance.timeOrigin + performance.now());
        send(m);
      };
      return true;
    })()`);
    const clicked = await evaluate(login, `(() => {
      const b = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Set code & continue');
      if (!b || b.disabled) return null;
      const at = performance.timeOrigin + performance.now();
      b.click();
      return at;
    })()`);
    must(clicked, 'click "Set code & continue"');
    const bar = await pageByLabel(port, 'bar', k_wait);
    t.after(() => bar.close());
    const origin = await evaluate(bar, 'performance.timeOrigin');
    const call = await within(sent, k_wait.timeout, 'the login_done call');
    return { total: origin - clicked, page: call - clicked, shell: origin - call };
  } finally {
    await t.run();
  }
}

// A running bare engine opening a window of the bar's size: milliseconds from the open call to
// its page's navigation start.
async function bare() {
  const port = await freePort();
  const child = spawn(join(buildDir, 'bench/bare_window'), ['--second', String(k_bar.width), String(k_bar.height)], {
    env: { ...process.env, VYRE_REMOTE_DEBUG_PORT: String(port), QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}` },
    stdio: ['pipe', 'pipe', 'ignore'],
  });
  let output = '';
  child.stdout.on('data', (d) => (output += d));
  try {
    const pages = async () => (await CDP.List({ host: '127.0.0.1', port })).filter((p) => p.type === 'page');
    // The first window has loaded before the second opens, as the login window has at the gate.
    const first = await waitFor(async () => {
      const [target] = await pages();
      if (!target) return null;
      const client = await CDP({ host: '127.0.0.1', port, target });
      try {
        return (await evaluate(client, `document.readyState === 'complete'`)) && target;
      } finally {
        await client.close();
      }
    }, { ...k_wait, interval: 20, what: 'the bare window' });
    child.stdin.write('2468\n');
    const opened = await waitFor(() => output.match(/opening ([\d.]+)/)?.[1], { ...k_wait, interval: 5, what: 'the bare window opening' });
    const target = await waitFor(async () => (await pages()).find((p) => p.id !== first.id), { ...k_wait, interval: 20, what: 'the second bare window' });
    const client = await CDP({ host: '127.0.0.1', port, target });
    try {
      const origin = await waitFor(() => evaluate(client, `document.readyState === 'complete' && performance.timeOrigin`), { ...k_wait, interval: 20, what: 'the second page' });
      return origin - Number(opened);
    } finally {
      await client.close();
    }
  } finally {
    child.kill('SIGKILL');
  }
}

const rounds = take(Number(process.env.VYRE_BENCH_ROUNDS ?? 7));
const ours = [];
const parts = { page: [], shell: [] };
const anchor = [];
for (let i = 0; i < rounds; i++) {
  for (const side of i % 2 === 0 ? ['gate', 'bare'] : ['bare', 'gate']) {
    if (side === 'gate') {
      const g = await gate(i);
      ours.push(g.total);
      parts.page.push(g.page);
      parts.shell.push(g.shell);
    }
    else anchor.push(await bare());
  }
}
const a = stats(ours);
const b = stats(anchor);
const ratio = a.median / b.median;
const met = ratio <= k_target;
const fmt = (v) => v.toFixed(1).padStart(8);
console.log(`"Set code & continue" to the bar's navigation start, ${rounds} rounds each`);
console.log(`  bare engine, hash and a ${k_bar.width}x${k_bar.height} window median ${fmt(b.median)} ms   p99 ${fmt(b.p99)} ms`);
console.log(`  vyreshell, click to the bar                median ${fmt(a.median)} ms   p99 ${fmt(a.p99)} ms`);
const page = stats(parts.page);
const shell = stats(parts.shell);
console.log(`    of which the click to the login_done call    median ${fmt(page.median)} ms   p99 ${fmt(page.p99)} ms`);
console.log(`    and the call to the bar's navigation start  median ${fmt(shell.median)} ms   p99 ${fmt(shell.p99)} ms`);
console.log(`  ratio of medians ${ratio.toFixed(2)}x (target at most ${k_target}x): ${met ? 'met' : 'MISSED'}`);
