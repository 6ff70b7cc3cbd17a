// The window manager's pages end to end, past the sign-in gate in one program start: the dock's
// preview popup over stand-in windows (cards, thumbnails, closing, leaving), then the settings
// window's Window manager section (float rules, and windows another program opens afterwards)
// and its Tidy desktop into folders section over a fixture desktop. With VYRE_SCREENSHOT_DIR set,
// a picture of the popup and of each section.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { startAccountService } from './account-service.mjs';
import {
  cleanup, dataFolder, evaluate, freePort, freshRoot, pageByLabel, seedSettings, sim, startProgram, waitFor,
  fillInput, loginScreen, clickButton,
} from './harness.mjs';

const shots = process.env.VYRE_SCREENSHOT_DIR;
const entry = `import(document.querySelector('script[type=module]').src)`;
const k_wm_close = 0x10;

async function screenshot(page, name) {
  if (!shots) return;
  mkdirSync(shots, { recursive: true });
  const { data } = await page.Page.captureScreenshot({ format: 'png' });
  writeFileSync(join(shots, name), Buffer.from(data, 'base64'));
}

const fill = fillInput;
const click = clickButton;
const screen = loginScreen;
// The answer of a command a page calls: {ok, value} or {ok: false, error}; a call that is never
// answered gives 'no answer' after a long while instead of hanging the test.
const answerOf = (page, call) => evaluate(page, `${entry}.then((m) => Promise.race([
  (${call})(m.api).then((value) => ({ ok: true, value }), (error) => ({ ok: false, error: String(error) })),
  new Promise((done) => setTimeout(() => done('no answer'), 30000)),
]))`);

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
  return { root, port, shell, dock, desktop };
}

test('the previews, the float rules and the tidy, past the gate in one start', async (t) => {
  const { root, port, shell, dock, desktop } = await startPastTheGate(t);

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

  // The dock page hears the popup's hide: counted where its own bridge receives it, without a
  // second bridge taking the page's transport over (that would swallow the page's answers).
  await evaluate(dock, `(() => {
    const transport = qt.webChannelTransport;
    const received = transport.onmessage;
    window.__hides = 0;
    transport.onmessage = (message) => {
      const data = typeof message.data === 'string' ? JSON.parse(message.data) : message.data;
      try {
        if (data.object === 'bridge' && JSON.parse(data.args[0]).event === 'peek://hide') window.__hides += 1;
      } catch {}
      received(message);
    };
    return true;
  })()`);
  // The first show builds the popup: it answers, and the page shows the cards once it has loaded.
  assert.deepEqual(await answerOf(dock, `(api) => api.peekShow(${JSON.stringify(wins)}, 'Notes',
    { x: 100, y: 10, w: 48, h: 48 })`), { ok: true, value: null });
  const peek = await pageByLabel(port, 'peek');
  t.after(() => peek.close());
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

  // "Always float" stores its lines trimmed, the blank ones dropped. Opening the settings window
  // builds it, and the dock hears the answer.
  assert.deepEqual(await answerOf(dock, `(api) => api.openSettings('windows')`), { ok: true, value: null });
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

  // With tiling on, windows another program opens afterwards: the named one floats where it
  // opened, the other one is tiled.
  assert.ok(await evaluate(settings, `(() => {
    const row = [...(${section('Window manager')}).querySelectorAll('.row')]
      .find((r) => r.querySelector('.row-label span')?.textContent === 'Tiling');
    const toggle = row?.querySelector('[role=switch]');
    if (!toggle || toggle.getAttribute('aria-checked') === 'true') return false;
    toggle.click();
    return true;
  })()`));
  await waitFor(() => config().wm?.tiling === true, { what: 'tiling saved' });
  const opened = (exe, cls, title, at) => {
    const owner = sim(root, 'start-process', `C:\\Program Files\\${exe}`).trim();
    return Number(sim(root, 'open-window', cls, title, owner, String(at), String(at), '500', '400'));
  };
  const rectOf = (hwnd) => simWindows(root).find((w) => w.hwnd === hwnd)?.rect;
  const calculator = opened('Calculator.exe', 'CalcFrame', 'Calculator', 40);
  const editor = opened('editor.exe', 'EditorFrame', 'Editor', 60);
  await waitFor(() => JSON.stringify(rectOf(editor)) !== JSON.stringify([60, 60, 560, 460]),
    { what: 'the editor tiled' });
  assert.deepEqual(rectOf(calculator), [40, 40, 540, 440]);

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

  // "Yes, move them": while the journal can't be written, its error shows and the desktop stays
  // as it was; once it can, the answer's message shows and the shortcuts are in their folders.
  const tidy = section('Tidy desktop into folders');
  const clickIn = (scope, label) => evaluate(settings, `(() => {
    const b = [...document.querySelectorAll(${JSON.stringify(scope)})].flatMap((e) => [...e.querySelectorAll('button')])
      .find((b) => b.textContent.trim() === ${JSON.stringify(label)});
    if (!b || b.disabled) return false;
    b.click();
    return true;
  })()`);
  const notice = () => evaluate(settings, `(${tidy}).querySelector('.notice')?.textContent ?? ''`);
  const confirmMove = async () => {
    assert.ok(await clickIn('.st-page .section[data-title="Tidy desktop into folders"]', 'Move 2 shortcut(s)…'));
    await waitFor(() => clickIn('.modal', 'Yes, move them'), { what: 'the confirmation' });
    await waitFor(async () => !(await evaluate(settings, `!!document.querySelector('.modal')`)),
      { what: 'the confirmation closed' });
  };
  const journal = join(dataFolder(root), 'changes.json');
  const desktopBefore = readdirSync(desktop).sort();
  mkdirSync(journal);
  await confirmMove();
  await waitFor(async () => (await notice()) !== '', { what: 'the error' });
  assert.equal(await evaluate(settings, `(${tidy}).querySelector('.notice').classList.contains('error')`), true);
  assert.doesNotMatch(await notice(), /Moved/);
  assert.deepEqual(readdirSync(desktop).sort(), desktopBefore);
  assert.deepEqual(readdirSync(join(desktop, 'Other')), ['Taken.url']);

  rmSync(journal, { recursive: true });
  await confirmMove();
  await waitFor(async () => /^Moved 2 shortcut\(s\) into folders\./.test(await notice()), { what: 'the message' });
  assert.ok(!existsSync(join(desktop, 'Site.url')) && !existsSync(join(desktop, 'Mail.URL')));
  assert.deepEqual(readdirSync(join(desktop, 'Other')).sort(), ['Mail.URL', 'Taken.url']);
  const entries = JSON.parse(readFileSync(journal, 'utf8'));
  assert.deepEqual(entries.map((e) => [e.kind, e.moves.length]), [['desktopmove', 2]]);
  await screenshot(settings, 'wm-tidy-moved.png');
});
