// The dock's items, magnification and window size.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  buildDockItems, clickWindow, closeLabel, dockWindowSize, dots, easeFactor, magnifyShape, pathMatches, targetFactor,
} from '../src/views/dockModel.js';

const win = (hwnd, exePath, extra = {}) => ({ hwnd, title: `w${hwnd}`, exePath, appId: '', aumid: '', focused: false, minimized: false, ...extra });

test('pinned items take windows by id, then by path; the rest group by program', () => {
  const pins = [{ name: 'Browser', appId: 'Quill.Browser' }, { name: 'Orbit', appId: 'Orbit.App' }];
  const paths = { 'Quill.Browser': 'c:\\quill\\app\\quill.exe', 'Orbit.App': 'c:\\orbit\\orbit.exe' };
  const windows = [
    win(1, 'C:\\Quill\\App\\quill.exe'),
    win(2, 'C:\\Quill\\App\\quill.exe', { aumid: 'Quill.Browser._crx_mail' }),
    win(3, 'C:\\Other\\x.exe', { aumid: 'orbit.APP' }),
    win(4, 'C:\\Orbit\\bin\\orbit.exe'),
    win(5, 'C:\\orbit.exe'),
    win(6, 'C:\\Paint\\paint.exe'),
    win(7, 'C:\\Paint\\paint.exe', { minimized: true }),
    win(8, 'C:\\Paint\\paint.exe'),
    win(9, 'C:\\Paint\\paint.exe'),
  ];
  const { pinned, unpinned } = buildDockItems(pins, windows, paths);
  assert.deepEqual(pinned.map((i) => i.windows.map((w) => w.hwnd)), [[1], [3, 4]]);
  assert.deepEqual(unpinned.map((i) => [i.name, i.windows.map((w) => w.hwnd)]), [
    ['w2', [2]], ['w5', [5]], ['w6', [6, 7, 8, 9]],
  ]);
  assert.deepEqual(dots(unpinned[2]), ['on', 'min', 'on']);
  assert.equal(pathMatches('C:\\A\\B\\app.exe', 'c:\\a\\app.exe'), true);
  assert.equal(pathMatches('C:\\app.exe', 'c:\\a\\app.exe'), false);
  assert.equal(pathMatches('C:\\x\\app.exe', 'c:\\app.exe'), false, 'a backslash at index 2 never matches by folder');
  assert.equal(pathMatches('', 'c:\\a\\app.exe'), false);
});

test('a click picks the minimized window, else one not focused', () => {
  assert.equal(clickWindow({ windows: [win(1, 'a', { focused: true })] }).hwnd, 1);
  assert.equal(clickWindow({ windows: [win(1, 'a', { focused: true }), win(2, 'a', { minimized: true })] }).hwnd, 2);
  assert.equal(clickWindow({ windows: [win(1, 'a', { focused: true }), win(2, 'a')] }).hwnd, 2);
  assert.equal(clickWindow({ windows: [] }), null);
  assert.equal(closeLabel(1), 'Close window');
  assert.equal(closeLabel(3), 'Close 3 windows');
});

test('magnification peaks at 1.14 and 1.6 and eases to its target', () => {
  const off = magnifyShape(false, false);
  const on = magnifyShape(true, false);
  assert.ok(Math.abs(targetFactor(0, 48, off) - 1.14) < 1e-9);
  assert.ok(Math.abs(targetFactor(0, 48, on) - 1.6) < 1e-9);
  assert.ok(targetFactor(30, 48, on) < 1.6);
  assert.equal(targetFactor(null, 48, on), 1);
  assert.equal(targetFactor(0, 48, magnifyShape(true, true)), 1);
  assert.ok(Math.abs(targetFactor(0, 48, on, true) - 1.44) < 1e-9);
  let m = 1;
  let frames = 0;
  while (m !== 1.6 && frames < 100) {
    m = easeFactor(m, 1.6);
    frames += 1;
  }
  assert.equal(m, 1.6);
  assert.ok(frames > 5 && frames < 40, String(frames));
});

test('the window size follows the box, the magnification and the menu', () => {
  const box = { width: 400, height: 64 };
  assert.deepEqual(dockWindowSize({ box, extra: 0, iconSize: 48, magnify: false }), { width: 400 + 8 + 16, height: 64 + 13 + 16 });
  assert.deepEqual(dockWindowSize({ box, extra: 20, iconSize: 48, magnify: true, menuOpen: true }), { width: 400 - 20 + 79 + 16, height: 64 + 35 + 16 + 150 });
  assert.deepEqual(dockWindowSize({ box: { width: 64, height: 400 }, extra: 0, iconSize: 48, magnify: false, position: 'left', menuOpen: true }),
    { width: 64 + 13 + 16 + 200, height: 400 + 8 + 16 });
});
