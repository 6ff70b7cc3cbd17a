// The window manager's pages end to end, past the sign-in gate in one program start: the dock's
// preview popup over stand-in windows (cards, thumbnails, closing, leaving), then the settings
// window's Window manager and Tidy desktop into folders sections over a fixture desktop. With
// VYRE_SCREENSHOT_DIR set, a picture of the popup and of each section.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { startAccountService } from './account-service.mjs';
import {
  cleanup, dataFolder, evaluate, freePort, freshRoot, pageByLabel, seedSettings, sim, startProgram, waitFor,
} from './harness.mjs';

const shots = process.env.VYRE_SCREENSHOT_DIR;
const entry = `import(document.querySelector('script[type=module]').src)`;
const k_bridge = readFileSync(new URL('../../framework/js/bridge.js', import.meta.url), 'utf8')
  .replace(/^export /gm, '');
const k_wm_close = 0x10;

async function screenshot(page, name) {
  if (!shots) return;
  mkdirSync(shots, { recursive: true });
  const { data } = await page.Page.captureScreenshot({ format: 'png' });
  writeFileSync(join(shots, name), Buffer.from(data, 'base64'));
}

const fill = (page, selector, value) => evaluate(page, `(() => {
  const el = document.querySelector(${JSON.stringify(selector)});
  if (!el) return false;
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(el, ${JSON.stringify(value)});
  el.dispatchEvent(new Event('input', { bubbles: true }));
  return true;
})()`);
const click = (page, label) => evaluate(page, `(() => {
  const b = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === ${JSON.stringify(label)});
  if (!b || b.disabled) return false;
  b.click();
  return true;
})()`);
const screen = (page) => evaluate(page, `document.querySelector('.login-root')?.dataset.screen ?? ''`);

// The stand-in's window table and thumbnail registry as the shell left them.
const simState = (root) => JSON.parse(readFileSync(join(root, 'sim', 'windows.json'), 'utf8'));
const simWindows = (root) => JSON.parse(sim(root, 'get', 'windows'));
const thumbnailsOn = (root, hwnd) => (simState(root).thumbnails ?? []).filter((t) => t.destination === hwnd);

// A fresh root with the dock switched on, a fixture desktop and its groups; the shell signed up
// on the local account service and started past the gate.
async function startPastTheGate(t) {
  const root = freshRoot();
  t.after(() => cleanup(root));
  sim(root, 'init');
  seedSettings(root, { dock: { enabled: true, autohide: false } });
  const desktop = join(dataFolder(root), '..', '..', '..', 'Desktop');
  mkdirSync(join(desktop, 'Games'), { recursive: true });
  const url = '[InternetShortcut]\r\nURL=https://example.org/\r\n';
  mkdirSync(join(desktop, 'Other'), { recursive: true });
  writeFileSync(join(desktop, 'Site.url'), url);
  writeFileSync(join(desktop, 'Mail.URL'), '[InternetShortcut]\nurl=https://example.org/\n');
  writeFileSync(join(desktop, 'Taken.url'), url);
  writeFileSync(join(desktop, 'Other', 'Taken.url'), 'already there');
  writeFileSync(join(desktop, 'Notes.txt'), 'not a shortcut');
  const shared = join(root, 'Users', 'Public', 'Desktop');
  mkdirSync(shared, { recursive: true });
  writeFileSync(join(shared, 'Shared.url'), url);
  const file = (name) => `file:${join(desktop, name)}`;
  writeFileSync(join(dataFolder(root), 'groups.json'), JSON.stringify({
    groups: [{ id: 'ab', name: 'A/B', color: '#ffffff' }],
    assign: { [file('Site.url')]: 'ab', [file('Mail.URL')]: 'removed', [file('Taken.url')]: 'other' },
  }));
  const service = await startAccountService(t, root);
  const port = await freePort();
  const shell = startProgram('vyreshell', {
    root, port, env: { VYRE_ACCOUNT_URL: service.url, VYRE_UPDATE_BASE_URL: service.url },
  });
  t.after(() => shell.kill('SIGKILL'));
  const login = await pageByLabel(port, 'login');
  await waitFor(async () => (await screen(login)) === 'terms', { what: 'the terms' });
  assert.ok(await click(login, 'I accept'));
  await waitFor(async () => (await screen(login)) === 'signIn', { what: 'the sign-in screen' });
  assert.ok(await click(login, 'Create account'));
  await fill(login, 'input[name=email]', 'wm@example.com');
  await fill(login, 'input[name=name]', 'Wm');
  await fill(login, 'input[name=password]', 'tiling-secret');
  await evaluate(login, `(document.querySelector('form.login-signin').requestSubmit(), true)`);
  await waitFor(async () => (await screen(login)) === 'chooseCode', { what: 'the choose-code screen' });
  await fill(login, 'input[name=code]', '1357');
  await fill(login, 'input[name=repeat]', '1357');
  assert.ok(await click(login, 'Set code & continue'));
  await login.close().catch(() => {});
  const dock = await pageByLabel(port, 'dock', { timeout: 45000 });
  t.after(() => dock.close());
  return { root, port, shell, dock };
}

test('the previews, the float rules and the tidy, past the gate in one start', async (t) => {
  const { root, port, shell, dock } = await startPastTheGate(t);

  // Three stand-in windows of one program, one titled with markup.
  const pid = Number(sim(root, 'start-process', 'C:\\Program Files\\Notes\\notes.exe'));
  const titles = ['Notes', '<b>Bold</b> & <i>co</i>', 'Mail'];
  const wins = titles.map((title, i) => {
    const hwnd = Number(sim(root, 'add-window', 'NotesWindow', title, String(pid)));
    sim(root, 'move-window', String(hwnd), String(100 + i * 40), '100', '800', '600');
    return { hwnd, title };
  });
  sim(root, 'set-foreground', String(wins[2].hwnd));
  const focus = () => simState(root).foreground;

  // The dock page hears the popup's hide.
  await evaluate(dock, `(async () => {
    ${k_bridge}
    window.__hides = 0;
    await listen('peek://hide', () => (window.__hides += 1));
    return true;
  })()`);
  const show = () => evaluate(dock, `${entry}.then((m) => (m.api.peekShow(${JSON.stringify(wins)}, 'Notes',
    { x: 100, y: 10, w: 48, h: 48 }).catch(() => {}), true))`);
  await show();
  const peek = await pageByLabel(port, 'peek');
  t.after(() => peek.close());
  // The popup's first build can send its payload before the page listens: show again once loaded.
  await waitFor(() => evaluate(peek, `document.readyState === 'complete' && !!document.querySelector('.peek')`),
    { what: 'the popup page' });
  await show();
  const cards = () => evaluate(peek, `[...document.querySelectorAll('.peek-card')].map((c) => ({
    title: c.querySelector('.peek-title').textContent,
    markup: c.querySelector('.peek-title').children.length,
  }))`);
  await waitFor(async () => (await cards()).length === 3, { what: 'three cards' });
  assert.deepEqual(await cards(), titles.map((title) => ({ title, markup: 0 })));

  const popup = simWindows(root).find((w) => w.pid === shell.pid && w.title === 'Vyreshell window previews');
  assert.ok(popup?.visible, 'the popup shows');
  // Each thumbnail fits its source into the card's box times the scale, centred.
  const expected = async () => {
    const boxes = await evaluate(peek, `({ scale: devicePixelRatio, boxes: [...document.querySelectorAll('.peek-thumb')]
      .map((b) => { const r = b.getBoundingClientRect(); return [r.x, r.y, r.width, r.height]; }) })`);
    return boxes.boxes.map(([x, y, w, h]) => {
      const [bx, by, bw, bh] = [x, y, w, h].map((v) => v * boxes.scale);
      const k = Math.min(bw / 800, bh / 600, 1);
      const l = bx + (bw - 800 * k) / 2;
      const top = by + (bh - 600 * k) / 2;
      return [Math.round(l), Math.round(top), Math.round(l + 800 * k), Math.round(top + 600 * k)];
    });
  };
  const placed = () => thumbnailsOn(root, popup.hwnd).map((th) => ({ source: th.source, rect: th.rect }));
  await waitFor(() => placed().length === 3 && placed().every((p) => p.rect), { what: 'three thumbnails' });
  const want = await expected();
  assert.deepEqual(placed(), wins.map((w, i) => ({ source: w.hwnd, rect: want[i] })));
  assert.equal(focus(), wins[2].hwnd, 'the focus stays where it was');
  await screenshot(peek, 'wm-peek.png');

  // Closing the first card asks its window to close and drops its card and thumbnail.
  assert.equal(await evaluate(peek, `(document.querySelector('.peek-close').click(), true)`), true);
  await waitFor(() => sim(root, 'messages').split('\n').filter(Boolean).map((l) => JSON.parse(l))
    .some((m) => m.hwnd === wins[0].hwnd && m.message === k_wm_close), { what: 'WM_CLOSE' });
  await waitFor(async () => (await cards()).length === 2, { what: 'two cards' });
  await waitFor(() => placed().length === 2, { what: 'two thumbnails' });
  assert.deepEqual(placed().map((p) => p.source), [wins[1].hwnd, wins[2].hwnd]);
  assert.equal(focus(), wins[2].hwnd);

  // Leaving the popup hides it after its delay; the dock hears it.
  await evaluate(peek, `(document.querySelector('.peek').dispatchEvent(new MouseEvent('mouseleave')), true)`);
  await waitFor(() => !simWindows(root).find((w) => w.hwnd === popup.hwnd)?.visible, { what: 'the popup hidden' });
  await waitFor(() => evaluate(dock, `window.__hides === 1`), { what: 'peek://hide on the dock' });
  assert.deepEqual(thumbnailsOn(root, popup.hwnd), []);

  // "Always float" stores its lines trimmed, the blank ones dropped.
  // A command that builds a window answers the page late: the test goes by the window itself.
  await evaluate(dock, `${entry}.then((m) => (m.api.openSettings('windows').catch(() => {}), true))`);
  const settings = await pageByLabel(port, 'settings');
  t.after(() => settings.close());
  const section = (title) => `document.querySelector('.st-page .section[data-title="${title}"]')`;
  await waitFor(() => evaluate(settings, `!!(${section('Window manager')})?.querySelector('textarea')`),
    { what: 'the Window manager section' });
  await evaluate(settings, `(() => {
    const el = (${section('Window manager')}).querySelector('textarea');
    Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(el, '\\n  Calculator.exe  \\n\\n\\tNotes Window\\n   \\n');
    el.dispatchEvent(new Event('input', { bubbles: true }));
    return true;
  })()`);
  const config = () => JSON.parse(readFileSync(join(dataFolder(root), 'config.json'), 'utf8'));
  await waitFor(() => config().wm?.floatRules?.length === 2, { what: 'the float rules saved' });
  assert.deepEqual(config().wm.floatRules, ['Calculator.exe', 'Notes Window']);
  await evaluate(settings, `(${section('Window manager')}).scrollIntoView(), true`);
  await screenshot(settings, 'wm-window-manager.png');

  // The tidy section shows the fixture's plan by folder, what it skips and the shared count.
  await evaluate(settings, `document.querySelector('.st-nav-item[data-page=apps]').click(), true`);
  await waitFor(() => evaluate(settings, `!!(${section('Tidy desktop into folders')})`), { what: 'the tidy section' });
  assert.ok(await evaluate(settings, `(() => {
    const b = [...(${section('Tidy desktop into folders')}).querySelectorAll('button')]
      .find((b) => b.textContent.trim() === 'Show what would move…');
    b?.click();
    return !!b;
  })()`));
  await waitFor(() => evaluate(settings, `document.querySelectorAll('.tidy-group').length > 0`), { what: 'the plan' });
  const plan = await evaluate(settings, `({
    groups: [...document.querySelectorAll('.tidy-group')].map((g) => ({
      heading: g.querySelector('h4').textContent,
      items: [...g.querySelectorAll('.tidy-item')].map((i) => i.textContent),
    })),
    text: (${section('Tidy desktop into folders')}).innerText,
  })`);
  assert.deepEqual(plan.groups.map((g) => [g.heading, g.items]).sort(), [
    ['Desktop\\A/B 1', ['Site']],
    ['Desktop\\Other 1', ['Mail']],
  ]);
  assert.match(plan.text, /Skipped: Taken\.url \(Other already has a file with this name\)/);
  assert.match(plan.text, /1 shortcut\(s\) on the shared Public desktop are left alone/);
  assert.doesNotMatch(plan.text, /Notes/);
  await evaluate(settings, `(${section('Tidy desktop into folders')}).scrollIntoView(), true`);
  await screenshot(settings, 'wm-tidy.png');
});
