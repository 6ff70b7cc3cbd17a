// The stand-in's desktop on a display of its own, with the window manager and compositor that
// `./vyre run` starts beside it: the desktop window draws the wallpaper in its position, again when
// it changes, and takes the focus from a click; the taskbar is drawn while it is visible, an
// auto-hidden one up only while it is shown or under the pointer; a window
// parented to the desktop's worker lies above the desktop and under the shell's other windows,
// those opened before it included; a transparent widget shows the wallpaper where its page is
// clear; and with the real-input switch on, the X pointer is the cursor
// position and a real Alt+Space reaches the shell's hotkey. With real input on, a first run's
// desktop shows the seeded picture, the programs' windows are drawn where the stand-in keeps them
// and follow the tiling, the workspaces, clicks and the close button, and a click on the desktop
// closes a pop-up. The display is $VYRE_DESKTOP_TEST_DISPLAY, else the first free number from 150.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { deflateSync, crc32 } from 'node:zlib';
import { after, before, test } from 'node:test';
import {
  buildDir, cleanup, dataFolder, evaluate, freePort, freshRoot, k_whats_new_release, pageByView, seedSettings, sim, startProgram,
  waitFor, within,
} from './harness.mjs';

const k_wait = { timeout: 60000 };
const top = new URL('../..', import.meta.url).pathname;

function freeDisplay() {
  if (process.env.VYRE_DESKTOP_TEST_DISPLAY) return process.env.VYRE_DESKTOP_TEST_DISPLAY;
  let n = 150;
  while (existsSync(`/tmp/.X11-unix/X${n}`) || existsSync(`/tmp/.X${n}-lock`)) n += 1;
  return String(n);
}
const display = `:${freeDisplay()}`;
const beside = [];
const onDisplay = (env = {}) => ({ ...process.env, DISPLAY: display, ...env });

function start(cmd, args, env) {
  const child = spawn(cmd, args, { env: onDisplay(env), stdio: ['ignore', 'pipe', 'pipe'] });
  child.output = '';
  child.stdout.on('data', (d) => (child.output += d));
  child.stderr.on('data', (d) => (child.output += d));
  child.exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  beside.push(child);
  return child;
}
function x(cmd, ...args) {
  const r = spawnSync(cmd, args, { env: onDisplay(), encoding: 'utf8', timeout: 20000 });
  if (r.status !== 0) throw new Error(`${cmd} ${args.join(' ')}: ${r.stderr}`);
  return r.stdout.trim();
}

// The server's own picture of the screen, an xwd dump, as the compositor left it. Reading the root
// window back (xwd -root) gives each window's own pixels instead, a transparent window's clear
// parts black whatever lies behind them.
const screenDir = mkdtempSync(join(tmpdir(), 'vyre-screen-'));
const screenDump = () => readFileSync(join(screenDir, 'Xvfb_screen0'));

// A pixel of the screen as 0xRRGGBB (24- or 32-bit pixels, either byte order).
function pixel(px, py, b = screenDump()) {
  const field = (i) => b.readUInt32BE(i * 4);
  const [headerSize, bpp, bytesPerLine, byteOrder, ncolors] = [field(0), field(11), field(12), field(7), field(19)];
  assert.ok(bpp === 32 || bpp === 24, `bits per pixel ${bpp}`);
  const at = headerSize + ncolors * 12 + py * bytesPerLine + px * (bpp / 8);
  const v = byteOrder === 0 ? b.readUIntLE(at, bpp / 8) : b.readUIntBE(at, bpp / 8);
  return (bpp === 32 && byteOrder !== 0 ? v >>> 0 : v) & 0xffffff;
}

// A PNG of two halves, red on the left and blue on the right.
function halvesPng(path, w, h) {
  const raw = Buffer.alloc((w * 3 + 1) * h);
  for (let y = 0; y < h; y++) {
    for (let i = 0; i < w; i++) {
      const o = y * (w * 3 + 1) + 1 + i * 3;
      raw[o] = i < w / 2 ? 255 : 0;
      raw[o + 2] = i < w / 2 ? 0 : 255;
    }
  }
  const chunk = (type, data) => {
    const len = Buffer.alloc(4);
    len.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type), data]);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(body) >>> 0);
    return Buffer.concat([len, body, crc]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(w, 0);
  ihdr.writeUInt32BE(h, 4);
  ihdr[8] = 8;
  ihdr[9] = 2;
  writeFileSync(path, Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]));
}

// Managed windows, bottom first.
const stacking = () => (x('xprop', '-root', '_NET_CLIENT_LIST_STACKING').match(/0x[0-9a-f]+/g) ?? []).map((h) => parseInt(h, 16));
const windowsNamed = (name, shown = false) => {
  const r = spawnSync('xdotool', ['search', ...(shown ? ['--onlyvisible'] : []), '--name', `^${name}$`],
    { env: onDisplay(), encoding: 'utf8', timeout: 20000 });
  return r.stdout.split('\n').filter(Boolean).map(Number);
};

// The compositor, started again should it have ended (its last words are kept for the report),
// and up once its own window is there: it opens that window when it takes the screen.
let compositor = null;
const compositorEnded = [];
async function compositing() {
  const running = compositor && compositor.exitCode === null && compositor.signalCode === null;
  if (compositor && !running) compositorEnded.push(`picom ended (${compositor.exitCode ?? compositor.signalCode}): ${compositor.output.slice(-2000)}`);
  if (!running) compositor = start('picom', ['--config', '/dev/null', '--backend', 'xrender']);
  await waitFor(() => windowsNamed('picom').length > 0, { what: 'the compositor', timeout: 30000 })
    .catch((e) => Promise.reject(new Error(`${e.message}; picom said: ${compositor.output.slice(-2000)}`)));
}

before(async () => {
  const server = start('Xvfb', [display, '-screen', '0', '1920x1080x24', '-nolisten', 'tcp', '-fbdir', screenDir]);
  await waitFor(() => existsSync(`/tmp/.X11-unix/X${display.slice(1)}`), { what: `the display ${display}` });
  start('openbox', ['--sm-disable', '--config-file', join(top, 'tools/desktop/openbox.xml')]);
  // Only the transparency check needs it: that one says why, should it not come up.
  await compositing().catch((e) => compositorEnded.push(e.message));
  await waitFor(() => /window id/.test(x('xprop', '-root', '_NET_SUPPORTING_WM_CHECK')), { what: 'the window manager', timeout: 30000 });
  assert.equal(server.exitCode, null);
});

after(async () => {
  for (const c of beside.reverse()) {
    c.kill('SIGKILL');
    await within(c.exited, 10000, 'a process beside the display ending').catch(() => {});
  }
  rmSync(screenDir, { recursive: true, force: true });
});

test('the desktop draws the wallpaper in its position, again on change, and takes the focus from a click', async (t) => {
  const root = freshRoot();
  t.after(() => cleanup(root));
  sim(root, 'init');
  const picture = join(root, 'halves.png');
  halvesPng(picture, 200, 100);
  sim(root, 'reg-set', 'HKEY_CURRENT_USER\\Control Panel\\Colors', 'Background', 'REG_SZ', '0 128 0');
  sim(root, 'set-wallpaper', picture, '3');
  const desktop = start(join(buildDir, 'win/sim/vyre-desktop'), [], { VYRE_SIM_ROOT: root });
  t.after(() => desktop.kill('SIGKILL'));
  await waitFor(() => /desktop shown/.test(desktop.output), { ...k_wait, what: 'the desktop' });

  // Fit: 1920 × 960 in the middle, the background above and below.
  await waitFor(() => pixel(400, 540) === 0xff0000, { ...k_wait, what: 'the fitted picture' });
  assert.equal(pixel(1500, 540), 0x0000ff);
  assert.equal(pixel(960, 20), 0x008000);
  // Centre: the picture at its own size, the background around it.
  sim(root, 'set-wallpaper', picture, '0');
  await waitFor(() => pixel(400, 540) === 0x008000, { ...k_wait, what: 'the centred picture' });
  assert.equal(pixel(900, 540), 0xff0000);
  assert.equal(pixel(1000, 540), 0x0000ff);

  const [win] = windowsNamed('Program Manager');
  assert.ok(win, 'the desktop window is there');
  assert.match(x('xprop', '-id', String(win), '_NET_WM_WINDOW_TYPE'), /_NET_WM_WINDOW_TYPE_DESKTOP/);
  x('xdotool', 'mousemove', '50', '50', 'click', '1');
  await waitFor(() => Number(x('xdotool', 'getwindowfocus')) === win, { ...k_wait, what: 'a click giving the desktop the focus' });

  // The taskbar: drawn where the stand-in's stands while it is visible, gone while it is hidden.
  await waitFor(() => pixel(960, 1060) === 0x202020, { ...k_wait, what: 'the taskbar drawn' });
  sim(root, 'hide-taskbar');
  await waitFor(() => pixel(960, 1060) === 0x008000, { ...k_wait, what: 'the taskbar hidden' });
  sim(root, 'show-taskbar');
  await waitFor(() => pixel(960, 1060) === 0x202020, { ...k_wait, what: 'the taskbar put back' });
});

test('the live wallpaper lies above the desktop and under the shell, and real input reaches the shell', async (t) => {
  const root = freshRoot();
  sim(root, 'init');
  const live = join(dataFolder(root, { create: true }), 'live');
  mkdirSync(live, { recursive: true });
  const clip = join(live, 'clip.webm');
  copyFileSync(new URL('./fixtures/clip.webm', import.meta.url), clip);
  const clock = { kind: 'clock', enabled: true, x: 40, y: 40, w: 300, h: 140, style: 'words', lines: [], place: null };
  seedSettings(root, { tutorialDone: true, whatsNewSeen: k_whats_new_release, widgets: [clock] });
  const desktop = start(join(buildDir, 'win/sim/vyre-desktop'), [], { VYRE_SIM_ROOT: root });
  await waitFor(() => /desktop shown/.test(desktop.output), { ...k_wait, what: 'the desktop' });
  const bare = screenDump();
  const port = await freePort();
  const host = startProgram('shell_host', { root, port, env: { DISPLAY: display, VYRE_REAL_INPUT: '1' } });
  const pages = [];
  t.after(async () => {
    await Promise.all(pages.map((p) => p.close().catch(() => {})));
    host.kill('SIGKILL');
    desktop.kill('SIGKILL');
    await within(host.exited, 10000, 'the shell ending').catch(() => {});
    cleanup(root);
  });
  await Promise.race([host.ready, host.exited.then((e) => Promise.reject(new Error(`host ended ${JSON.stringify(e)}: ${host.output}`)))]);
  const ownWindows = () => JSON.parse(sim(root, 'get', 'windows'));
  const titled = (pred) => ownWindows().find(pred);

  // The pointer: the real one with the switch on, the stand-in's own with it off.
  x('xdotool', 'mousemove', '321', '234');
  const cursor = (env) => JSON.parse(spawnSync(join(buildDir, 'win/sim/vyre-sim'), ['--root', root, 'get', 'input'],
    { env: onDisplay(env), encoding: 'utf8', timeout: 20000 }).stdout).cursor;
  assert.deepEqual(cursor({ VYRE_REAL_INPUT: '1' }), [321, 234]);
  assert.notDeepEqual(cursor({ VYRE_REAL_INPUT: '0' }), [321, 234]);

  // A real Alt+Space opens the launcher through the keyboard hook.
  const launcherShown = () => ownWindows().some((w) => w.title === 'Vyreshell Launcher' && w.visible);
  assert.equal(launcherShown(), false);
  await waitFor(() => {
    x('xdotool', 'key', 'alt+space');
    return waitFor(launcherShown, { timeout: 3000, what: 'the launcher' }).catch(() => false);
  }, { ...k_wait, what: 'Alt+Space opening the launcher' });

  // The widget's window is transparent: where its page is clear, the wallpaper under it shows.
  await waitFor(() => windowsNamed('Vyreshell widget: clock', true).length, { ...k_wait, what: 'the clock widget' });
  const [widget] = windowsNamed('Vyreshell widget: clock', true);
  const g = Object.fromEntries(x('xdotool', 'getwindowgeometry', '--shell', String(widget)).split('\n').map((l) => l.split('=')));
  const corner = [Number(g.X) + 1, Number(g.Y) + 1];
  const near = (a, b) => [16, 8, 0].every((s) => Math.abs(((a >> s) & 0xff) - ((b >> s) & 0xff)) <= 24);
  const under = pixel(...corner, bare);
  assert.ok(!near(under, 0), `a wallpaper pixel that black cannot pass for: ${under.toString(16)}`);
  await compositing();
  await waitFor(() => {
    const seen = pixel(...corner);
    if (!near(seen, under)) throw new Error(`${seen.toString(16)} there${compositorEnded.length ? `; ${compositorEnded.join('; ')}` : ''}`);
    return true;
  }, { ...k_wait, what: `the wallpaper (${under.toString(16)}) in the widget's clear corner` });

  // A live wallpaper started while a widget is open goes into the desktop's worker: above the
  // desktop, under the widget opened before it and under the bar.
  const bar = await pageByView(port, 'bar', k_wait);
  pages.push(bar);
  await within(evaluate(bar, `import(document.querySelector('script[type=module]').src).then(async (m) => {
    const s = await m.api.getSettings();
    return m.api.saveSettings({ ...s, wallpaper: { ...s.wallpaper, livePath: ${JSON.stringify(clip)} } });
  })`), 30000, 'saving the live path');
  await waitFor(() => windowsNamed('Vyreshell Live Wallpaper', true).length, { ...k_wait, what: 'the live wallpaper window' });
  assert.ok(titled((w) => w.title === 'Vyreshell Bar'), 'the bar is open');
  await waitFor(() => {
    const order = stacking();
    const [d] = windowsNamed('Program Manager');
    const [l] = windowsNamed('Vyreshell Live Wallpaper', true);
    const [w] = windowsNamed('Vyreshell widget: clock', true);
    const [b] = windowsNamed('Vyreshell Bar', true);
    const at = [d, l, w, b].map((h) => (h ? order.indexOf(h) : -1));
    return at.every((i, n) => i >= 0 && (n === 0 || at[n - 1] < i));
  }, { ...k_wait, what: 'desktop, live wallpaper, widget, bar, bottom first' });
});

test('a first desktop shows a picture, and the programs\' windows are drawn, tiled, switched, clicked and closed', async (t) => {
  const root = freshRoot();
  sim(root, 'init');
  seedSettings(root, { tutorialDone: true, whatsNewSeen: k_whats_new_release, widgets: [] });
  const shots = process.env.VYRE_SCREENSHOT_DIR;
  const shot = (name) => {
    if (!shots) return;
    mkdirSync(shots, { recursive: true });
    writeFileSync(join(shots, `${name}.xwd`), screenDump());
  };
  const desktop = start(join(buildDir, 'win/sim/vyre-desktop'), [], { VYRE_SIM_ROOT: root, VYRE_REAL_INPUT: '1' });
  let host;
  const pages = [];
  t.after(async () => {
    await Promise.all(pages.map((p) => p.close().catch(() => {})));
    host?.kill('SIGKILL');
    desktop.kill('SIGKILL');
    if (host) await within(host.exited, 10000, 'the shell ending').catch(() => {});
    cleanup(root);
  });
  await waitFor(() => /desktop shown/.test(desktop.output), { ...k_wait, what: 'the desktop' });
  assert.doesNotMatch(desktop.output, /cannot show/);

  // The seeded wallpaper is a picture: around the seeded programs' windows, no flat colour.
  const around = [[60, 60], [1800, 60], [1800, 960], [60, 960], [960, 990]].map(([px, py]) => pixel(px, py));
  assert.ok(new Set(around).size >= 4, `a picture, not one colour: ${around.map((c) => c.toString(16))}`);
  assert.ok(around.every((c) => c !== 0), 'no black');
  // The seeded programs' windows are drawn, top first as the stand-in keeps them.
  await waitFor(() => windowsNamed('notes.txt - Notepad', true).length === 1, { ...k_wait, what: 'the seeded Notepad drawn' });
  shot('first-desktop');
  const simWindows = () => JSON.parse(sim(root, 'get', 'windows'));
  for (const w of simWindows().filter((w) => w.style & 0x00C00000)) sim(root, 'remove-window', String(w.hwnd));
  await waitFor(() => windowsNamed('notes.txt - Notepad').length === 0, { ...k_wait, what: 'the seeded windows gone' });

  const port = await freePort();
  host = startProgram('shell_host', { root, port, env: { DISPLAY: display, VYRE_REAL_INPUT: '1' } });
  await Promise.race([host.ready, host.exited.then((e) => Promise.reject(new Error(`host ended ${JSON.stringify(e)}: ${host.output}`)))]);
  const bar = await pageByView(port, 'bar', k_wait);
  pages.push(bar);
  const api = (page, call) => within(evaluate(page, `import(document.querySelector('script[type=module]').src).then((m) => m.api.${call})`), 30000, call);
  const shown = (title) => simWindows().some((w) => w.title === title && w.visible);

  // A real click on the desktop takes the focus from the control centre, which closes.
  await api(bar, 'toggleControl()');
  await waitFor(() => shown('Vyreshell Control Centre'), { ...k_wait, what: 'the control centre' });
  await waitFor(() => windowsNamed('Vyreshell Control Centre', true).length === 1, { ...k_wait, what: 'the control centre drawn' });
  shot('control-centre-open');
  // Its page listens for the focus leaving once drawn; a focus lost before that goes unseen.
  const centrePage = await pageByView(port, 'control', k_wait);
  pages.push(centrePage);
  await waitFor(() => evaluate(centrePage, `!!document.querySelector('.cc')`), { ...k_wait, what: 'the control centre\'s page drawn' });
  // Opened by a call rather than a click, it may be refused the focus (the window manager keeps
  // the focus where the user last clicked); it is given it as a switch to it would. Then a click
  // on the desktop takes the focus away, again should a click have come before the focus did.
  const [centre] = windowsNamed('Vyreshell Control Centre', true);
  await waitFor(async () => {
    if (!(await evaluate(centrePage, 'document.hasFocus()'))) {
      spawnSync('xdotool', ['windowactivate', String(centre)], { env: onDisplay(), timeout: 20000 });
      return false;
    }
    x('xdotool', 'mousemove', '700', '700', 'click', '1');
    return waitFor(() => !shown('Vyreshell Control Centre'), { timeout: 3000, what: 'the control centre closed' }).catch(() => false);
  }, { ...k_wait, what: 'the control centre closed by a click on the desktop' });

  // The tray button brings the auto-hidden taskbar's strip up for its few seconds, then it goes.
  const strip = () => spawnSync('xdotool', ['search', '--onlyvisible', '--class', 'Shell_TrayWnd'], { env: onDisplay(), encoding: 'utf8' }).stdout.trim() !== '';
  // The taskbar as the shell leaves it once signed in: auto-hidden and hidden.
  sim(root, 'set-appbar-state', '1');
  sim(root, 'hide-taskbar');
  await waitFor(() => !strip(), { ...k_wait, what: 'the taskbar hidden' });
  // The bar's tray button where the bar shows it, else the call it makes.
  const pressed = await evaluate(bar, `(() => { const b = document.querySelector('button[title^="System tray"]'); b?.click(); return !!b; })()`);
  if (!pressed) await api(bar, 'trayPeek()');
  await waitFor(strip, { ...k_wait, what: 'the taskbar strip drawn' });
  shot('taskbar-strip');
  // Auto-hidden, it goes back to a line at its edge once the pointer is off it, and comes up
  // whole when the pointer touches that edge.
  const stripAt = () => pixel(100, 1060) === 0x202020;
  x('xdotool', 'mousemove', '700', '700');
  await waitFor(() => !stripAt(), { ...k_wait, what: 'the auto-hidden taskbar back at its edge' });
  assert.ok(strip(), 'its line stays on the screen');
  x('xdotool', 'mousemove', '100', '1079');
  await waitFor(stripAt, { ...k_wait, what: 'the taskbar up under the pointer at the edge' });
  x('xdotool', 'mousemove', '700', '700');
  await waitFor(() => !stripAt(), { ...k_wait, what: 'the taskbar back at its edge once left' });
  // The test host runs no session to end the peek: hidden again as the shell does, it goes.
  sim(root, 'hide-taskbar');
  await waitFor(() => !strip(), { ...k_wait, what: 'the taskbar strip gone again' });

  // Notepad and Lumen Paint from the launcher, each drawn where the stand-in keeps it.
  await host.send('launcher');
  const launcher = await pageByView(port, 'launcher', k_wait);
  pages.push(launcher);
  await api(launcher, `launchApp(${JSON.stringify('Microsoft.WindowsNotepad_8wekyb3d8bbwe!App')})`);
  await api(launcher, `launchApp(${JSON.stringify('{6D809377-6AF0-444B-8957-A3773F02200E}\\Lumen Paint\\lumenpaint.exe')})`);
  const byTitle = (title) => simWindows().find((w) => w.title === title);
  const geometry = (title) => {
    const [id] = windowsNamed(title, true);
    if (!id) return null;
    const out = x('xdotool', 'getwindowgeometry', '--shell', String(id));
    const v = Object.fromEntries(out.split('\n').map((l) => l.split('=')));
    return [Number(v.X), Number(v.Y), Number(v.X) + Number(v.WIDTH), Number(v.Y) + Number(v.HEIGHT)];
  };
  const drawnAsKept = (title) => JSON.stringify(geometry(title)) === JSON.stringify(byTitle(title)?.rect);
  for (const title of ['Untitled - Notepad', 'Untitled - Lumen Paint']) {
    await waitFor(() => drawnAsKept(title), { ...k_wait, what: `${title} drawn at its rectangle` });
  }
  const paint = byTitle('Untitled - Lumen Paint');
  // The top one's client area and caption, in its rectangle.
  assert.equal(pixel(paint.rect[0] + 300, paint.rect[1] + 300), 0xf3f3f3);
  assert.equal(pixel(paint.rect[0] + 300, paint.rect[1] + 10), 0x202020);
  shot('programs-drawn');

  // Tiling on: side by side as the master-stack arithmetic says, and drawn there.
  await within(evaluate(bar, `import(document.querySelector('script[type=module]').src).then(async (m) => {
    const s = await m.api.getSettings();
    return m.api.saveSettings({ ...s, wm: { ...s.wm, tiling: true, focusBorder: true, gapInner: 10, gapOuter: 12, masterRatio: 0.55 } });
  })`), 30000, 'turning tiling on');
  const tiled = () => {
    const [m] = JSON.parse(sim(root, 'get', 'monitors'));
    const a = [m.work[0] + 12, m.work[1] + 12, m.work[2] - 12, m.work[3] - 12];
    const mw = Math.trunc(Math.fround(Math.fround(a[2] - a[0] - 10) * Math.fround(0.55)));
    return [[a[0], a[1], a[0] + mw, a[3]], [a[0] + mw + 10, a[1], a[2], a[3]]].map((r) => JSON.stringify(r));
  };
  const rects = () => ['Untitled - Notepad', 'Untitled - Lumen Paint'].map((t) => JSON.stringify(byTitle(t)?.rect));
  await waitFor(() => JSON.stringify(rects().sort()) === JSON.stringify(tiled().sort()), { ...k_wait, what: 'the two windows tiled' });
  for (const title of ['Untitled - Notepad', 'Untitled - Lumen Paint']) {
    await waitFor(() => drawnAsKept(title), { ...k_wait, what: `${title} drawn tiled` });
  }
  shot('programs-tiled');

  // Win+2 hides them, Win+1 brings them back (real keys through the keyboard hook).
  const drawnCount = () => ['Untitled - Notepad', 'Untitled - Lumen Paint'].filter((t) => windowsNamed(t, true).length === 1).length;
  await waitFor(() => {
    x('xdotool', 'key', 'super+2');
    return waitFor(() => drawnCount() === 0, { timeout: 3000, what: 'workspace 2' }).catch(() => false);
  }, { ...k_wait, what: 'Win+2 hiding the windows' });
  shot('workspace-2');
  await waitFor(() => {
    x('xdotool', 'key', 'super+1');
    return waitFor(() => drawnCount() === 2, { timeout: 3000, what: 'workspace 1' }).catch(() => false);
  }, { ...k_wait, what: 'Win+1 bringing them back' });

  // A real click on the one that is not the foreground makes it the foreground; the focus
  // border (the border colour the window manager gives the foreground) moves to it.
  const foreground = () => JSON.parse(readFileSync(join(root, 'sim', 'windows.json'), 'utf8')).foreground;
  const other = [byTitle('Untitled - Notepad'), byTitle('Untitled - Lumen Paint')]
    .find((w) => w.hwnd !== foreground());
  const borderAt = (w) => pixel(w.rect[0], w.rect[1] + 200);
  const before = borderAt(other);
  x('xdotool', 'mousemove', String(other.rect[0] + 200), String(other.rect[1] + 200), 'click', '1');
  await waitFor(() => foreground() === other.hwnd, { ...k_wait, what: 'the clicked window the foreground' });
  await waitFor(() => borderAt(other) !== before, { ...k_wait, what: 'the focus border on the clicked window' });
  shot('clicked-foreground');

  // Its close button closes it.
  const r = byTitle(other.title).rect;
  x('xdotool', 'mousemove', String(r[2] - 20), String(r[1] + 15), 'click', '1');
  await waitFor(() => !byTitle(other.title), { ...k_wait, what: 'the window closed' });
  await waitFor(() => windowsNamed(other.title).length === 0, { ...k_wait, what: 'its drawing gone' });
  shot('closed');
});
