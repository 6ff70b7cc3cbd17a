// The launcher and the dock on the test host: the launcher's rows, the command row, pins, dropping
// on a group chip and hiding on focus loss; the dock's items over stand-in windows, its clicks and
// its menu's pin. One host serves every test.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  dataFolder, freePort, freshRoot, startProgram, sim, seedSettings, pageByLabel, pageByView, evaluate, waitFor, cleanup, k_whats_new_release, k_page_call_of,
} from './harness.mjs';

const k_wait = { timeout: 60000 };
const k_markup = '<img src=x onerror=globalThis.__injected=1><b>Bold';
const shots = process.env.VYRE_SCREENSHOT_DIR;

let root, port;
let host;
let launcher;
let dock;

const callApi = (call) =>
  evaluate(launcher, `import(document.querySelector('script[type=module]').src).then((m) => m.api.${call})`);
const rowNames = () => evaluate(launcher, `[...document.querySelectorAll('.ln-row .ln-name')].map((e) => e.textContent)`);
const type = (text) => evaluate(launcher, `(() => {
  const i = document.querySelector('.ln-input');
  i.value = ${JSON.stringify(text)};
  i.dispatchEvent(new Event('input', { bubbles: true }));
  return true;
})()`);
const key = (k, extra = {}) => evaluate(launcher, `(document.querySelector('.ln-input').dispatchEvent(
  new KeyboardEvent('keydown', { key: ${JSON.stringify(k)}, bubbles: true, cancelable: true, ...${JSON.stringify(extra)} })), true)`);
const launches = () => {
  const p = join(root, 'sim', 'launches.jsonl');
  return existsSync(p) ? readFileSync(p, 'utf8').trim().split('\n').filter(Boolean).map((l) => JSON.parse(l)) : [];
};
const launcherShown = () => JSON.parse(sim(root, 'get', 'windows')).some((w) => w.title === 'Vyreshell Launcher' && w.visible);

before(async () => {
  root = freshRoot();
  sim(root, 'init');
  seedSettings(root, { tutorialDone: true, whatsNewSeen: k_whats_new_release, dock: { enabled: true, autohide: false } });
  const desktop = join(dataFolder(root), '..', '..', '..', 'Desktop');
  mkdirSync(desktop, { recursive: true });
  writeFileSync(join(desktop, `${k_markup}.url`), '[InternetShortcut]\r\nURL=C:\\Tools\\bold.exe\r\n');
  port = await freePort();
  host = startProgram('shell_host', { root, port });
  await Promise.race([host.ready, host.exited.then((e) => Promise.reject(new Error(`host ended ${JSON.stringify(e)}: ${host.output}`)))]);
  await host.send('launcher');
  launcher = await pageByView(port, 'launcher', k_wait);
  await waitFor(async () => (await rowNames()).includes('Orbit Music'), { ...k_wait, what: 'the launcher list' });
  dock = await pageByView(port, 'dock', k_wait);
});

after(async () => {
  await launcher?.close().catch(() => {});
  await dock?.close().catch(() => {});
  host?.kill('SIGKILL');
  await host?.exited;
  cleanup(root);
});

test('typing ranks the rows, names stay text and an open resets the query', async () => {
  const names = await rowNames();
  assert.ok(names.includes(k_markup), names.join('|'));
  assert.ok(!names.includes('Uninstall Kestrel Code') && !names.includes('Kestrel Help'));
  assert.equal(await evaluate(launcher, `document.querySelectorAll('.ln-list img:not(.app-icon), .ln-list b').length`), 0);
  await type('orb');
  await waitFor(async () => (await rowNames())[0] === 'Orbit Music', { ...k_wait, what: 'ranked rows' });
  assert.equal(await evaluate(launcher, `document.querySelector('.ln-row.sel mark').textContent`), 'Orb');
  await host.send('emit-to', 'launcher', 'launcher://open', null);
  await waitFor(() => evaluate(launcher, `document.querySelector('.ln-input').value === ''`), { ...k_wait, what: 'the reset query' });
  assert.equal(await evaluate(launcher, `globalThis.__injected ?? 0`), 0);
});

test('a command row runs run_command with the trimmed command', async () => {
  await type(`>  notepad  ${k_markup} `);
  await waitFor(async () => (await rowNames()).length === 1, { ...k_wait, what: 'one command row' });
  assert.equal((await rowNames())[0], `Run: notepad  ${k_markup}`);
  assert.equal(await evaluate(launcher, `document.querySelector('.ln-count').textContent`), '1');
  const before = launches().length;
  await key('Enter');
  await waitFor(() => launches().length > before, { ...k_wait, what: 'the run' });
  const run = launches().at(-1);
  assert.equal(run.file, 'notepad');
  assert.equal(run.params, ` ${k_markup}`);
  await type('>   ');
  await waitFor(async () => (await rowNames()).length === 0, { ...k_wait, what: 'no rows' });
  await type('');
});

test('Ctrl+P pins the selected app and a drop on a group chip assigns it', async () => {
  await type('kestrel');
  await waitFor(async () => (await rowNames())[0] === 'Kestrel Code', { ...k_wait, what: 'Kestrel first' });
  await key('p', { ctrlKey: true });
  await waitFor(async () => (await callApi(`getSettings().then((s) => s.dock.pinned.map((p) => p.appId).join())`)).includes('Kestrel.KestrelCode'),
    { ...k_wait, what: 'the pin stored' });
  await type('');
  await waitFor(() => evaluate(launcher, `[...document.querySelectorAll('.ln-pin-name')].map((e) => e.textContent).includes('Kestrel Code')`),
    { ...k_wait, what: 'the pin row' });
  await waitFor(() => evaluate(dock, `!!document.querySelector('.dock-item[data-key="pin:Kestrel.KestrelCode"]')`),
    { ...k_wait, what: 'the pin in the dock' });

  const drop = (tab) => evaluate(launcher, `(() => {
    const dt = new DataTransfer();
    dt.setData('text/app', 'Kestrel.KestrelCode');
    document.querySelector('.ln-tab[data-tab="${tab}"]').dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
    return true;
  })()`);
  const groupsFile = join(dataFolder(root), 'groups.json');
  await drop('all');
  await drop('media');
  await waitFor(() => existsSync(groupsFile) && JSON.parse(readFileSync(groupsFile, 'utf8')).assign['Kestrel.KestrelCode'] === 'media',
    { ...k_wait, what: 'the assignment' });
  // groups://changed rebuilds the tabs: a group nobody carried gets one.
  assert.equal(await evaluate(launcher, `!!document.querySelector('.ln-tab[data-tab="chat"]')`), false);
  await callApi(`appAssign('Kestrel.KestrelCode', 'chat')`);
  await waitFor(() => evaluate(launcher, `!!document.querySelector('.ln-tab[data-tab="chat"]')`), { ...k_wait, what: 'the chat tab' });
});

test('losing the focus hides the launcher only after 450 ms from the open', async () => {
  await evaluate(launcher, `(() => { globalThis.__now = 1e12; Date.now = () => globalThis.__now; return true; })()`);
  // Showing it again is an open: its time is the page's clock, held still here.
  if (launcherShown()) await host.send('launcher');
  await waitFor(() => !launcherShown(), { ...k_wait, what: 'hidden first' });
  await host.send('launcher');
  await waitFor(launcherShown, { ...k_wait, what: 'shown' });
  await evaluate(launcher, `(globalThis.__now += 300, window.dispatchEvent(new Event('blur')), true)`);
  await new Promise((r) => setTimeout(r, 300));
  assert.equal(launcherShown(), true, sim(root, 'get', 'windows'));
  await evaluate(launcher, `(globalThis.__now += 200, window.dispatchEvent(new Event('blur')), true)`);
  await waitFor(() => !launcherShown(), { ...k_wait, what: 'the launcher hidden' });
});

const k_notepad = 'Microsoft.WindowsNotepad_8wekyb3d8bbwe!App';
const k_paint = '{6D809377-6AF0-444B-8957-A3773F02200E}\\Lumen Paint\\lumenpaint.exe';
const k_kestrel = 'Kestrel.KestrelCode';

// The dock's items as key, window titles and dot kinds, in the order drawn; "|" stands for the separator.
const dockItems = () => evaluate(dock, `[...document.querySelectorAll('.dock-bar > .dock-item, .dock-bar > .dock-sep')].map((e) =>
  e.classList.contains('dock-sep') ? '|' : e.dataset.key + ' ' + [...e.querySelectorAll('.dock-dot')].map((d) => d.classList.contains('min') ? 'o' : '*').join(''))`);
const dockItem = (key) => `document.querySelector('.dock-item[data-key=' + ${JSON.stringify(JSON.stringify(key))} + ']')`;
const simWindow = (title) => JSON.parse(sim(root, 'get', 'windows')).find((w) => w.title === title);
const k_ws_minimize = 0x20000000;
const minimised = (title) => (simWindow(title).style & k_ws_minimize) !== 0;

test('the dock puts windows under their pins and groups the others by program', async () => {
  await callApi(`getSettings().then((s) => m.api.saveSettings({ ...s, dock: { ...s.dock,
    pinned: [{ name: 'Notepad', appId: ${JSON.stringify(k_notepad)} }, { name: 'Lumen Paint', appId: ${JSON.stringify(k_paint)} },
      { name: 'Kestrel Code', appId: ${JSON.stringify(k_kestrel)} }] } }))`);
  // Notepad's process is packaged: its window goes under the pin by id. Lumen Paint's goes by its path.
  sim(root, 'set-app-id', '5000300', k_notepad);
  const pid = Number(sim(root, 'start-process', `C:\\Tools\\${k_markup}.exe`));
  for (const title of ['one', 'two', 'three', 'four']) {
    const hwnd = sim(root, 'add-window', 'ToolWindow', `${k_markup} ${title}`, String(pid)).trim();
    sim(root, 'move-window', hwnd, '300', '200', '800', '600');
  }
  await host.send('emit', 'wm://state', {});
  const tool = `win:C:\\Tools\\${k_markup}.exe`;
  await waitFor(async () => (await dockItems()).join() === [
    `pin:${k_notepad} *`, `pin:${k_paint} *`, `pin:${k_kestrel} `, '|', `${tool} ***`, 'win:C:\\Windows\\explorer.exe *',
  ].join(), { ...k_wait, what: 'the dock items', interval: 250 });
  assert.equal(await evaluate(dock, `${dockItem(`pin:${k_kestrel}`)}.title`), 'Kestrel Code', 'a pin without windows has a tooltip');
  // The window takes the size the dock asks for: its box and room for the grown icons.
  const sizes = () => evaluate(dock, `import(document.querySelector('script[type=module]').src).then(async (m) => {
    const d = (await m.api.getSettings()).dock;
    const box = document.querySelector('.dock-bar').getBoundingClientRect();
    const still = ['data-reduce-motion', 'data-saver', 'data-battery'].some((a) => document.documentElement.hasAttribute(a));
    const amplitude = still ? 0 : d.magnify ? 0.6 : 0.14;
    const icon = d.iconSize || 48;
    const along = Math.ceil(icon * amplitude * (d.magnify ? 1.05 : 0.45) * 2.6);
    return [Math.ceil(box.width + along) + 16, Math.ceil(box.height + Math.ceil(icon * amplitude) + 6) + 16, innerWidth, innerHeight].join();
  })`);
  await waitFor(async () => { const [w, h, iw, ih] = (await sizes()).split(','); return w === iw && h === ih; },
    { ...k_wait, what: 'the dock window size' }).catch(async (e) => { throw new Error(`${e.message}: ${await sizes()}`); });
  assert.match(await sizes(), /^[1-9]\d+,[1-9]\d+,/);
  if (shots) {
    mkdirSync(shots, { recursive: true });
    const { data } = await dock.Page.captureScreenshot({ format: 'png' });
    writeFileSync(join(shots, 'dock.png'), Buffer.from(data, 'base64'));
  }
  assert.equal(await evaluate(dock, `${dockItem(tool)}.title`), '');

  // Its menu names the program by its first window's title (the newest is on top), as text.
  await evaluate(dock, `(${dockItem(tool)}.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true })), true)`);
  await waitFor(() => evaluate(dock, `document.querySelector('.dock-menu-head')?.textContent === ${JSON.stringify(`${k_markup} four`)}`),
    { ...k_wait, what: 'the menu' });
  await waitFor(() => evaluate(dock, `[...document.querySelectorAll('.dock-menu button')].map((b) => b.textContent).join('|')`)
    .then((t) => t === "Can't pin (not in Start)|Close 4 windows"), { ...k_wait, what: 'the menu entries' });
  assert.equal(await evaluate(dock, `document.querySelectorAll('.dock-menu b').length`), 1, 'titles are text');
  assert.equal(await evaluate(dock, `globalThis.__injected ?? 0`), 0);
  await evaluate(dock, `(document.querySelector('.dock').click(), true)`);
  await waitFor(() => evaluate(dock, `!document.querySelector('.dock-menu')`), { ...k_wait, what: 'the menu closed' });

  // Resting the mouse on the program shows its four windows' previews, titles as text.
  const pointer = (type) => evaluate(dock, `(${dockItem(tool)}.dispatchEvent(new PointerEvent('${type}', { pointerType: 'mouse' })), true)`);
  await pointer('pointerenter');
  const peek = await pageByLabel(port, 'peek', k_wait);
  const titles = () => evaluate(peek, `[...document.querySelectorAll('.peek-card .peek-title')].map((e) => e.textContent).join('|')`);
  await waitFor(async () => (await titles()).split('|').length === 4, { ...k_wait, what: 'the four previews' });
  assert.ok((await titles()).includes(`${k_markup} one`));
  assert.equal(await evaluate(peek, `document.querySelectorAll('.peek-card img[src=x]').length`), 0);
  await pointer('pointerleave');
  await peek.close();

  // The icons grow under the pointer and settle back when it leaves the window, which the engine
  // reports with a mouseleave alone.
  const scales = () => evaluate(dock, `[...document.querySelectorAll('.dock-scale')].map((s) => Number(/scale\\(([\\d.]+)\\)/.exec(s.style.transform)?.[1]))`);
  await evaluate(dock, `(() => {
    const r = ${dockItem(tool)}.getBoundingClientRect();
    ${dockItem(tool)}.dispatchEvent(new PointerEvent('pointermove', { bubbles: true, pointerType: 'mouse', clientX: r.left + r.width / 2, clientY: r.top + r.height / 2 }));
    return true;
  })()`);
  await waitFor(async () => (await scales()).some((m) => m > 1), { ...k_wait, what: 'a grown icon' });
  await evaluate(dock, `(document.querySelector('.dock-bar').dispatchEvent(new MouseEvent('mouseleave')), true)`);
  await waitFor(async () => (await scales()).every((m) => m === 1), { ...k_wait, what: 'the icons at rest' })
    .catch(async (e) => { throw new Error(`${e.message}: ${await scales()}`); });
});

test('a dock click starts a pinned app, minimises its focused window and pins through app_for_window', async () => {
  // Every focus_window the dock sends is recorded from the page's own channel.
  await evaluate(dock, `(() => {
    const t = globalThis.qt.webChannelTransport;
    const send = t.send.bind(t);
    globalThis.__focused = [];
    t.send = (text) => {
      const m = JSON.parse(text);
      const call = (${k_page_call_of})(m);
      if (call?.name === 'focus_window') globalThis.__focused.push(JSON.parse(call.args).hwnd);
      return send(text);
    };
    return true;
  })()`);
  const before = launches().length;
  await evaluate(dock, `(${dockItem(`pin:${k_kestrel}`)}.click(), true)`);
  await waitFor(() => launches().length > before, { ...k_wait, what: 'the launch' });
  assert.equal(launches().at(-1).file, `shell:AppsFolder\\${k_kestrel}`);
  // The started app's window declares the app's id: it lands under the pin, focused.
  await waitFor(async () => (await dockItems()).includes(`pin:${k_kestrel} *`), { ...k_wait, what: 'the window under its pin', interval: 250 });
  await waitFor(() => evaluate(dock, `${dockItem(`pin:${k_kestrel}`)}.classList.contains('focused')`), k_wait);

  const kestrel = simWindow('Welcome - Kestrel Code');
  assert.equal(minimised('Welcome - Kestrel Code'), false);
  await evaluate(dock, `(${dockItem(`pin:${k_kestrel}`)}.click(), true)`);
  await waitFor(() => minimised('Welcome - Kestrel Code'), { ...k_wait, what: 'minimised' });
  await waitFor(async () => (await dockItems()).includes(`pin:${k_kestrel} o`), { ...k_wait, what: 'the hollow dot', interval: 250 });
  assert.ok(await evaluate(dock, `${dockItem(`pin:${k_kestrel}`)}.classList.contains('minimized')`));
  // A click on the minimised window brings it back.
  await evaluate(dock, `(${dockItem(`pin:${k_kestrel}`)}.click(), true)`);
  await waitFor(() => !minimised('Welcome - Kestrel Code'), { ...k_wait, what: 'restored' });
  await evaluate(dock, `(${dockItem(`pin:${k_notepad}`)}.click(), true)`);
  const notepad = simWindow('notes.txt - Notepad');
  await waitFor(() => evaluate(dock, `globalThis.__focused.join()`).then((f) => f === [kestrel.hwnd, kestrel.hwnd, notepad.hwnd].join()),
    { ...k_wait, what: 'the windows sent to focus_window' });

  // Unpinned, Lumen Paint is found by its program and pinned from the menu.
  await callApi(`getSettings().then((s) => m.api.saveSettings({ ...s, dock: { ...s.dock, pinned: s.dock.pinned.filter((p) => p.appId !== ${JSON.stringify(k_paint)}) } }))`);
  const paint = 'win:C:\\Program Files\\Lumen Paint\\lumenpaint.exe';
  await waitFor(() => evaluate(dock, `!!${dockItem(paint)}`), { ...k_wait, what: 'the unpinned paint window' });
  await evaluate(dock, `(${dockItem(paint)}.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true })), true)`);
  await waitFor(() => evaluate(dock, `!!document.querySelector('.dock-menu .dock-pin')`), { ...k_wait, what: 'Pin to dock' });
  await evaluate(dock, `(document.querySelector('.dock-menu .dock-pin').click(), true)`);
  await waitFor(async () => (await callApi(`getSettings().then((s) => s.dock.pinned.map((p) => p.name).join())`)) === 'Notepad,Kestrel Code,Lumen Paint',
    { ...k_wait, what: 'the pin stored' });
  await waitFor(async () => (await dockItems()).includes(`pin:${k_paint} *`), { ...k_wait, what: 'the window under its new pin', interval: 250 });
});
