// The shell under the real pointer and keys of the test's display (xdotool), as a user meets it:
// the control centre and the player close from their own bar buttons and from Escape, the volume
// wheel moves five points a notch however fast it turns, Escape closes the Home page's Quick looks
// menu before the settings window, and the sign-up's screens take typing at once. With
// VYRE_SCREENSHOT_DIR set, pictures of the widgets in edit mode with a "p1x0" task.
import { spawnSync } from 'node:child_process';
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  cleanup, evaluate, fillInput, freePort, freshRoot, k_whats_new_release, loginScreen, pageByLabel, pageByView, screenshot,
  seedSettings, shellEntry, sim, startProgram, waitFor, within,
} from './harness.mjs';
import { startAccountService } from './account-service.mjs';

const k_wait = { timeout: 60000 };
const skip = spawnSync('xdotool', ['version']).status !== 0 && 'xdotool is not installed';

function xdotool(...args) {
  const r = spawnSync('xdotool', args, { encoding: 'utf8', timeout: 20000 });
  if (r.error) throw new Error(`xdotool ${args.join(' ')}: ${r.error.message}`);
  if (r.status !== 0) throw new Error(`xdotool ${args.join(' ')}: ${r.stderr}`);
  return r.stdout.trim();
}
const pause = (ms) => new Promise((r) => setTimeout(r, ms));
// The keyboard's window on the display is the titled one, or the engine's own window inside it.
const keyboardIn = (title) => waitFor(() => {
  const focus = xdotool('getwindowfocus');
  const r = spawnSync('xdotool', ['getwindowname', focus], { encoding: 'utf8', timeout: 20000 });
  return r.stdout.trim() === title;
}, { ...k_wait, what: `the keyboard in "${title}"` });

// The X window of the program's window with this title.
const xWindow = (pid, title) => waitFor(() => {
  const r = spawnSync('xdotool', ['search', '--onlyvisible', '--pid', String(pid), '--name', `^${title}$`], { encoding: 'utf8', timeout: 20000 });
  return r.stdout.split('\n').filter(Boolean)[0] ?? null;
}, { ...k_wait, what: `the window "${title}" on the display` });

// The middle of the element in its window, in the display's pixels.
const middle = (page, selector) => waitFor(() => evaluate(page, `(() => {
  const e = document.querySelector(${JSON.stringify(selector)});
  if (!e) return null;
  const r = e.getBoundingClientRect();
  return r.width > 0 ? [Math.round((r.x + r.width / 2) * devicePixelRatio), Math.round((r.y + r.height / 2) * devicePixelRatio)] : null;
})()`), { ...k_wait, what: `the element ${selector}` });

// Points the real pointer at the element and presses the buttons (1 a click, 4 and 5 the wheel).
// `win` is the X window, or the window's rectangle on the screen as the stand-in has it.
async function pointAt(page, selector, win, ...buttons) {
  const [x, y] = await middle(page, selector);
  const at = Array.isArray(win) ? [String(win[0] + x), String(win[1] + y)] : ['--window', win, String(x), String(y)];
  xdotool('mousemove', ...at, ...buttons.flatMap((b) => ['click', String(b)]));
}

test('the bar\'s pop-ups close from their own buttons and Escape, the wheel keeps every notch, Escape closes the Quick looks menu first', { skip }, async (t) => {
  const root = freshRoot();
  sim(root, 'init');
  seedSettings(root, {
    tutorialDone: true,
    whatsNewSeen: k_whats_new_release,
    widgets: [
      { kind: 'todo', enabled: true, x: 40, y: 120, w: 320, h: 320, style: '', lines: [], place: null },
      { kind: 'focus', enabled: true, x: 400, y: 120, w: 300, h: 330, style: '', lines: [], place: null },
    ],
  });
  sim(root, 'set-media', '1', JSON.stringify({ app: 'Spotify.exe', status: 4, title: 'Night Drive', artist: 'Orbit', album: 'Roads', position: 30, start: 0, end: 200 }));
  sim(root, 'set-media-current', '1');
  const port = await freePort();
  const host = startProgram('shell_host', { root, port });
  const pages = [];
  t.after(async () => {
    await Promise.all(pages.map((p) => p.close().catch(() => {})));
    host.kill('SIGKILL');
    await within(host.exited, 10000, 'the shell ending').catch(() => {});
    cleanup(root);
  });
  await Promise.race([host.ready, host.exited.then((e) => Promise.reject(new Error(`host ended ${JSON.stringify(e)}: ${host.output}`)))]);
  const view = async (name) => {
    const page = await pageByView(port, name, k_wait);
    pages.push(page);
    return page;
  };
  const callApi = (page, call) => evaluate(page, `${shellEntry}.then((m) => m.api.${call})`);
  const shown = (title) => JSON.parse(sim(root, 'get', 'windows')).some((w) => w.title === title && w.visible);
  const bar = await view('bar');
  const barWindow = await xWindow(host.pid, 'Vyreshell Bar');

  // Open, the same button again, open, Escape: each pop-up, from its own module on the bar.
  const popups = [['button[title="Control centre"]', 'Vyreshell Control Centre', 'control', '.cc-tab'], ['.mod.media', 'Vyreshell Player', 'player', '.player']];
  for (const [selector, title, name, drawn] of popups) {
    await pointAt(bar, selector, barWindow, 1);
    await waitFor(() => shown(title), { ...k_wait, what: `${title} opened by its button` });
    await xWindow(host.pid, title);
    await pointAt(bar, selector, barWindow, 1);
    await waitFor(() => !shown(title), { ...k_wait, what: `${title} closed by the same button` });
    // A toggle that found it closed on losing the focus would open it again now.
    await pause(1500);
    assert.equal(shown(title), false, `${title} stays closed`);
    await pointAt(bar, selector, barWindow, 1);
    await waitFor(() => shown(title), { ...k_wait, what: `${title} opened again` });
    await xWindow(host.pid, title);
    await keyboardIn(title);
    // Its page drawn and holding the keyboard, as a user sees it before pressing a key.
    const popup = await view(name);
    await waitFor(() => evaluate(popup, `!!document.querySelector(${JSON.stringify(drawn)}) && document.hasFocus()`),
      { ...k_wait, what: `${title} drawn with the keyboard` });
    xdotool('key', 'Escape');
    await waitFor(() => !shown(title), { ...k_wait, what: `${title} closed by Escape` });
  }

  // The wheel: four fast notches down from 85 %, then three slow ones up, each seen on the bar,
  // whose figure is the device's level as the statistics sample it.
  const barShows = (pct, what) => waitFor(() => evaluate(bar, `document.querySelector('.mod.volume')?.textContent.trim().endsWith(${JSON.stringify(`${pct}%`)})`),
    { ...k_wait, what }).catch(async (e) => {
    throw new Error(`${e.message} (the bar shows ${await evaluate(bar, `document.querySelector('.mod.volume')?.textContent`)})`);
  });
  await callApi(bar, 'setVolume(0.85)');
  await barShows(85, 'the bar showing 85 %');
  await pointAt(bar, '.mod.volume', barWindow, 5, 5, 5, 5);
  await barShows(65, 'four fast notches down to 65 %');
  for (const pct of [70, 75, 80]) {
    await pointAt(bar, '.mod.volume', barWindow, 4);
    await barShows(pct, `a slow notch up to ${pct} %`);
  }
  await pause(2500);
  await barShows(80, 'no notch counted twice');

  // The Home page's Quick looks menu: Escape closes it and leaves the window; a second hides it.
  await callApi(bar, 'openSettings(null)');
  const settings = await view('settings');
  const settingsWindow = await waitFor(() => JSON.parse(sim(root, 'get', 'windows')).find((w) => w.title === 'Vyreshell Settings' && w.visible)?.rect,
    { ...k_wait, what: 'the settings window' });
  // The window comes with its entrance: a click made while it still moves in is made again.
  await waitFor(async () => {
    await pointAt(settings, '.lk-switch .st-pill', settingsWindow, 1);
    return waitFor(() => evaluate(settings, `!!document.querySelector('.lk-switch-menu')`), { timeout: 3000, what: 'the menu' }).catch(() => false);
  }, { ...k_wait, what: 'the Quick looks menu opened by a click' }).catch(async (e) => {
    throw new Error(`${e.message}: the window at ${JSON.stringify(settingsWindow)}`);
  });
  await keyboardIn('Vyreshell Settings');
  xdotool('key', 'Escape');
  await waitFor(() => evaluate(settings, `!document.querySelector('.lk-switch-menu')`), { ...k_wait, what: 'the menu closed by Escape' });
  await pause(500);
  assert.equal(shown('Vyreshell Settings'), true, 'the window stays');
  xdotool('key', 'Escape');
  await waitFor(() => !shown('Vyreshell Settings'), { ...k_wait, what: 'the window hidden by a second Escape' });

  // The widgets in edit mode: the names sit above the to-do's heading and "Clear done" and the
  // focus timer's tabs; a task names a file whose "1x0" must read as typed.
  await callApi(bar, `todosSave([{ id: 1, text: 'Rename p1x0.png', done: true }, { id: 2, text: 'Back up C:/p1x0/notes', done: false }])`);
  await callApi(bar, 'widgetsEdit(true)');
  for (const [kind, covered] of [['todo', '.todo-head'], ['focus', '.widget-body > *']]) {
    const page = await pageByLabel(port, `widget-${kind}`, k_wait);
    pages.push(page);
    await waitFor(() => evaluate(page, `!!document.querySelector('.widget-edit-label') && !!document.querySelector(${JSON.stringify(covered)})`),
      { ...k_wait, what: `the ${kind} widget in edit mode` });
    if (kind === 'todo') {
      await evaluate(page, 'location.reload()').catch(() => {});
      await waitFor(() => evaluate(page, `document.querySelector('.todo-clear')?.textContent === 'Clear done' && !!document.querySelector('.widget-edit-label')`),
        { ...k_wait, what: 'the tasks read' });
    }
    // No chip lies over the content's first line.
    const overlap = await evaluate(page, `(() => {
      const body = document.querySelector(${JSON.stringify(covered)}).getBoundingClientRect();
      return [...document.querySelectorAll('.widget-edit-label, .widget-edit-done')].some((c) => c.getBoundingClientRect().bottom > body.top);
    })()`);
    assert.equal(overlap, false, `the edit chips cover the ${kind} widget`);
    await screenshot(page, `real-input-edit-${kind}.png`);
  }
});

test('the create-account and choose-code screens take typing at once', { skip }, async (t) => {
  const root = freshRoot();
  t.after(() => cleanup(root));
  const service = await startAccountService(t, root);
  const port = await freePort();
  const shell = startProgram('vyreshell', { root, port, env: { VYRE_ACCOUNT_URL: service.url, VYRE_UPDATE_BASE_URL: service.url } });
  t.after(async () => {
    shell.kill('SIGKILL');
    await within(shell.exited, 10000, 'the shell ending').catch(() => {});
  });
  const login = await pageByLabel(port, 'login', k_wait);
  t.after(() => login.close());
  const screen = (name) => waitFor(async () => (await loginScreen(login)) === name, { ...k_wait, what: `the ${name} screen` });
  const value = (selector) => evaluate(login, `document.querySelector(${JSON.stringify(selector)})?.value ?? null`);
  await screen('terms');
  assert.ok(await evaluate(login, `(() => {
    const b = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'I accept');
    b?.click();
    return !!b;
  })()`));
  await screen('signIn');
  const win = await xWindow(shell.pid, 'Vyreshell');
  await keyboardIn('Vyreshell');
  const [x, y] = await middle(login, 'button.login-secondary');
  xdotool('mousemove', '--window', win, String(x), String(y), 'click', '1');
  await waitFor(() => evaluate(login, `document.querySelector('.login-signin h1')?.textContent.includes('Create your account')`),
    { ...k_wait, what: 'the create-account card' });
  xdotool('type', '--delay', '20', 'new@example.com');
  await waitFor(async () => (await value('input[name=email]')) === 'new@example.com', { ...k_wait, what: 'the email typed at once' });
  assert.ok(await fillInput(login, 'input[name=name]', 'New User'));
  assert.ok(await fillInput(login, 'input[name=password]', 'new-secret'));
  assert.ok(await evaluate(login, `(document.querySelector('form.login-signin').requestSubmit(), true)`));
  await screen('chooseCode');
  xdotool('type', '--delay', '20', '2468');
  await waitFor(async () => (await value('input[name=code]')) === '2468', { ...k_wait, what: 'the code typed at once' });
});
