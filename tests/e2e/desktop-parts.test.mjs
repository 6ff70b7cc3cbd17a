// The stand-in's desktop on a display of its own, with the window manager and compositor that
// `./vyre run` starts beside it: the desktop window draws the wallpaper in its position, again when
// it changes, and takes no focus; the taskbar is drawn while it is visible; a window parented to
// the desktop's worker lies above the desktop and under the shell's other windows, those opened
// before it included; and with the real-input switch on, the X pointer is the cursor position and
// a real Alt+Space reaches the shell's hotkey. The display is $VYRE_DESKTOP_TEST_DISPLAY, else the
// first free number from 150.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, writeFileSync } from 'node:fs';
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

// The root window's pixel as 0xRRGGBB, from an xwd dump (32-bit pixels, either byte order).
function pixel(px, py) {
  const r = spawnSync('xwd', ['-root', '-silent'], { env: onDisplay(), timeout: 20000, maxBuffer: 64 << 20 });
  const b = r.stdout;
  const field = (i) => b.readUInt32BE(i * 4);
  const [headerSize, bpp, bytesPerLine, byteOrder, ncolors] = [field(0), field(11), field(12), field(7), field(19)];
  assert.equal(bpp, 32);
  const at = headerSize + ncolors * 12 + py * bytesPerLine + px * 4;
  const v = byteOrder === 0 ? b.readUInt32LE(at) : b.readUInt32BE(at);
  return v & 0xffffff;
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

before(async () => {
  const server = start('Xvfb', [display, '-screen', '0', '1920x1080x24', '-nolisten', 'tcp']);
  await waitFor(() => existsSync(`/tmp/.X11-unix/X${display.slice(1)}`), { what: `the display ${display}` });
  start('openbox', ['--sm-disable', '--config-file', join(top, 'tools/desktop/openbox.xml')]);
  start('picom', ['--config', '/dev/null', '--backend', 'xrender']);
  await waitFor(() => /window id/.test(x('xprop', '-root', '_NET_SUPPORTING_WM_CHECK')), { what: 'the window manager', timeout: 30000 });
  assert.equal(server.exitCode, null);
});

after(async () => {
  for (const c of beside.reverse()) {
    c.kill('SIGKILL');
    await within(c.exited, 10000, 'a process beside the display ending').catch(() => {});
  }
});

test('the desktop draws the wallpaper in its position, again on change, and takes no focus', async (t) => {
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
  assert.notEqual(Number(x('xdotool', 'getwindowfocus')), win, 'a click on the desktop gives it no focus');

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

  // A live wallpaper started while a widget is open goes into the desktop's worker: above the
  // desktop, under the widget opened before it and under the bar.
  await waitFor(() => windowsNamed('Vyreshell widget: clock', true).length, { ...k_wait, what: 'the clock widget' });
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
