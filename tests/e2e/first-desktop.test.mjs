// The first desktop a new user meets: signed up on the local account service on a fresh root,
// the presets show the looks and close on Escape, a real click on the bar's launcher button
// reaches the bar and opens the launcher, and the tour's first card comes. With
// VYRE_SCREENSHOT_DIR set, pictures of the presets, the bar, the launcher and the card.
import { spawnSync } from 'node:child_process';
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import CDP from 'chrome-remote-interface';
import { freePort, freshRoot, startProgram, sim, pageByLabel, evaluate, waitFor, cleanup, fillInput, loginScreen } from './harness.mjs';
import { startAccountService } from './account-service.mjs';

const shots = process.env.VYRE_SCREENSHOT_DIR;
const k_call_ms = 15000;
const k_wait = { timeout: 60000 };

// Every call to a page or the display has its own ceiling: a hung engine fails the test.
function within(promise, what, ms = k_call_ms) {
  let timer;
  const late = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what} did not answer within ${ms} ms`)), ms);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}
const run = (page, expression) => within(evaluate(page, expression), `the page evaluating ${expression.slice(0, 60)}`);
const open = (port, label) => within(pageByLabel(port, label, k_wait), `the ${label} page`, k_wait.timeout + 5000);

function xdotool(...args) {
  const r = spawnSync('xdotool', args, { encoding: 'utf8', timeout: 10000 });
  if (r.error) throw new Error(`xdotool ${args.join(' ')}: ${r.error.message}`);
  if (r.status !== 0) throw new Error(`xdotool ${args.join(' ')}: ${r.stderr}`);
  return r.stdout.trim();
}

async function screenshot(page, name) {
  if (!shots) return;
  mkdirSync(shots, { recursive: true });
  const { data } = await within(page.Page.captureScreenshot({ format: 'png' }), `a screenshot of ${name}`);
  writeFileSync(join(shots, name), Buffer.from(data, 'base64'));
}

// The labels of every page the shell has open, each asked once with its own ceiling.
async function openLabels(port) {
  const targets = await within(CDP.List({ host: '127.0.0.1', port }), 'the target list');
  const labels = [];
  for (const target of targets.filter((t) => t.type === 'page')) {
    const client = await within(CDP({ host: '127.0.0.1', port, target }), 'a page connection');
    try {
      const { result } = await within(client.Runtime.evaluate({ expression: 'globalThis.__vyreLabel ?? null', returnByValue: true }), 'a page label');
      labels.push(result.value);
    } finally {
      await client.close().catch(() => {});
    }
  }
  return labels;
}

const fill = fillInput;
const press = (page, label) => run(page, `(() => {
  const b = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === ${JSON.stringify(label)});
  if (!b || b.disabled) return false;
  b.click();
  return true;
})()`);
const screen = loginScreen;
const waitScreen = (page, name) => waitFor(async () => (await screen(page)) === name, { ...k_wait, what: `the ${name} screen` });

// Terms, a new account and its code, as a new user goes through them.
async function signUp(page, service) {
  await waitScreen(page, 'terms');
  assert.ok(await press(page, 'I accept'));
  await waitScreen(page, 'signIn');
  assert.ok(await press(page, 'Create account'));
  assert.ok(await fill(page, 'input[name=email]', 'first@example.com'));
  assert.ok(await fill(page, 'input[name=name]', 'First User'));
  assert.ok(await fill(page, 'input[name=password]', 'first-secret'));
  assert.ok(await run(page, `(document.querySelector('form.login-signin').requestSubmit(), true)`));
  await waitScreen(page, 'chooseCode');
  assert.match(service.output, /signed up first@example.com/);
  assert.ok(await fill(page, 'input[name=code]', '2468'));
  assert.ok(await fill(page, 'input[name=repeat]', '2468'));
  assert.ok(await press(page, 'Set code & continue'));
}

const shownWindow = (root, title) => JSON.parse(sim(root, 'get', 'windows')).some((w) => w.title === title && w.visible);

test('a new user meets the presets, closes them with Escape and reaches a desktop that answers clicks, then the tour', {
  skip: spawnSync('xdotool', ['version']).status !== 0 && 'xdotool is not installed',
}, async (t) => {
  const root = freshRoot();
  t.after(() => cleanup(root));
  const service = await startAccountService(t, root);
  const port = await freePort();
  const shell = startProgram('vyreshell', { root, port, env: { VYRE_ACCOUNT_URL: service.url, VYRE_UPDATE_BASE_URL: service.url } });
  t.after(async () => {
    shell.kill('SIGKILL');
    await within(shell.exited, 'the shell ending').catch(() => {});
  });
  const pages = [];
  t.after(() => Promise.all(pages.map((p) => p.close().catch(() => {}))));

  const login = await open(port, 'login');
  pages.push(login);
  await signUp(login, service);
  const bar = await open(port, 'bar');
  pages.push(bar);

  // The first-run windows come 0.9 s after the start: the presets full screen, showing the looks,
  // and the looks window behind them. Escape closes the presets; with the looks window closed
  // too, the tour's first card follows.
  const presets = await open(port, 'presets');
  pages.push(presets);
  await waitFor(() => run(presets, `document.querySelectorAll('.pr-card').length > 0
    && /^\\d+ \\/ \\d+$/.test(document.querySelector('.pr-count')?.textContent ?? '')`), { ...k_wait, what: 'the looks in the presets' });
  assert.ok(shownWindow(root, 'Vyreshell Presets'), 'the presets are shown');
  await screenshot(presets, 'first-desktop-presets.png');
  await run(presets, `(document.querySelector('.presets').focus(), true)`);
  // The connection may go with the window before the key's answer comes: whether the window
  // closed is read from the stand-in's windows.
  for (const type of ['keyDown', 'keyUp']) {
    await within(presets.Input.dispatchKeyEvent({ type, key: 'Escape', code: 'Escape', windowsVirtualKeyCode: 27 }), 'the Escape key').catch(() => {});
  }
  await waitFor(() => !shownWindow(root, 'Vyreshell Presets'), { ...k_wait, what: 'the presets closed by Escape' });
  if ((await openLabels(port)).includes('looks')) {
    const looks = await open(port, 'looks');
    pages.push(looks);
    await run(looks, `(document.querySelector('.lk-titlebar button[title=Close]').click(), true)`);
  }

  const card = await open(port, 'tutorial');
  pages.push(card);
  await waitFor(() => run(card, `document.querySelector('.tour-card h2')?.textContent === 'Welcome to Vyreshell'`),
    { ...k_wait, what: 'the first card' });
  assert.ok(shownWindow(root, 'Vyreshell Tour'), 'the card is shown');
  assert.ok(!shownWindow(root, 'Vyreshell Presets'));
  await screenshot(card, 'first-desktop-tour.png');
  await screenshot(bar, 'first-desktop-bar.png');

  // The launcher button's middle in the bar window, clicked on the display itself: whatever window
  // lies on top there gets the click.
  const [x, y] = await waitFor(() => run(bar, `(() => {
    const b = document.querySelector('button[title="Launcher"]');
    if (!b) return null;
    const r = b.getBoundingClientRect();
    return r.width > 0 ? [Math.round((r.x + r.width / 2) * devicePixelRatio), Math.round((r.y + r.height / 2) * devicePixelRatio)] : null;
  })()`), { ...k_wait, what: 'the launcher button' });
  const barWindow = xdotool('search', '--pid', String(shell.pid), '--name', '^Vyreshell Bar$').split('\n')[0];
  // The presets' window has left the stand-in's list, but the display may still have it mapped over
  // the bar for a moment, and then it takes the click: a click that opened nothing is made again.
  for (let tries = 1; ; tries += 1) {
    xdotool('mousemove', '--window', barWindow, String(x), String(y), 'click', '1');
    try {
      await waitFor(() => shownWindow(root, 'Vyreshell Launcher'), { ...k_wait, timeout: 10000, what: 'the launcher shown' });
      break;
    } catch (e) {
      if (tries === 3) throw e;
    }
  }
  const launcher = await open(port, 'launcher');
  pages.push(launcher);
  await waitFor(() => run(launcher, `!!document.querySelector('.ln-input')`), { ...k_wait, what: 'the launcher drawn' });
  await screenshot(launcher, 'first-desktop-launcher.png');
});
