import assert from 'node:assert/strict';
import { test } from 'node:test';
import { cardHeight, isTapKey, launcherWays, looksLine, primaryLabel, tourSteps } from '../src/views/tourModel.js';

const base = (over = {}) => ({
  bar: { enabled: true, modules: { left: ['launcher'], center: [], right: ['clock', 'control'] }, ...over.bar },
  launcher: { hotkey: 'Alt+Space', tapOpens: 'settings', ...over.launcher },
  start: { winKey: true, ...over.start },
  dock: { enabled: false, position: 'bottom', ...over.dock },
});

test('the steps follow the settings', () => {
  const ids = (s) => tourSteps(s).map((step) => step.id).join(' ');
  assert.equal(ids(base()), 'welcome launcher control looks done');
  assert.equal(ids(base({ dock: { enabled: true } })), 'welcome launcher dock control looks done');
  const noWay = base({
    bar: { modules: { left: [], center: [], right: [] } },
    launcher: { hotkey: 'Right Shift', tapOpens: 'settings' },
    start: { winKey: false },
  });
  assert.equal(ids(noWay), 'welcome looks done');
  assert.equal(ids(base({ bar: { enabled: false } })), 'welcome launcher looks done');
});

test('the ways to open the launcher, by hotkey shape', () => {
  const cases = [
    [base(), 'Try it: click the moon on the bar, or press Alt+Space, or tap the Win key on its own for the Start menu.'],
    [base({ launcher: { hotkey: 'Right Shift', tapOpens: 'settings' } }), 'Try it: click the moon on the bar, or tap the Win key on its own for the Start menu.'],
    [base({ launcher: { hotkey: 'Right Shift', tapOpens: 'launcher' } }), 'Try it: click the moon on the bar, or press Right Shift, or tap the Win key on its own for the Start menu.'],
    [base({ launcher: { hotkey: 'Either Shift', tapOpens: undefined }, start: { winKey: false } }), 'Try it: click the moon on the bar.'],
    [base({ bar: { enabled: false }, start: { winKey: false } }), 'Try it: press Alt+Space.'],
  ];
  for (const [settings, line] of cases) {
    assert.equal(tourSteps(settings).find((s) => s.id === 'launcher').tryIt, line);
  }
  assert.deepEqual(isTapKey('Ctrl+Alt+L'), false);
  assert.deepEqual(isTapKey('Right Alt'), true);
  assert.deepEqual(isTapKey('Win+D'), false);
  assert.deepEqual(launcherWays(base({ bar: { enabled: false }, launcher: { hotkey: '' }, start: { winKey: false } })), []);
});

test('the looks line names the tap key only when it opens Settings', () => {
  assert.equal(
    looksLine(base({ launcher: { hotkey: 'Right Ctrl', tapOpens: 'settings' } })),
    'Try it: type "looks" or "settings" in the launcher, tap Right Ctrl for Settings, or click the Vyreshell icon in the tray.',
  );
  assert.equal(looksLine(base()), 'Try it: type "looks" or "settings" in the launcher, or click the Vyreshell icon in the tray.');
});

test('spots and glows: bar side, centre when off the bar, the dock side in the text', () => {
  const at = (settings, id) => tourSteps(settings).find((s) => s.id === id);
  assert.deepEqual([at(base(), 'launcher').spot, at(base(), 'launcher').glow], ['bar-start', 'launcher']);
  assert.deepEqual([at(base(), 'control').spot, at(base(), 'control').glow], ['bar-end', 'control']);
  const right = base({ bar: { modules: { left: [], center: [], right: ['launcher', 'control'] } } });
  assert.equal(at(right, 'launcher').spot, 'bar-end');
  const off = base({ bar: { enabled: false } });
  assert.deepEqual([at(off, 'launcher').spot, at(off, 'launcher').glow], ['centre', '']);
  for (const [position, where] of [['left', 'left of'], ['right', 'right of'], ['bottom', 'bottom of'], ['top', 'bottom of']]) {
    const dock = at(base({ dock: { enabled: true, position } }), 'dock');
    assert.equal(dock.text, `Your pinned apps live on the dock at the ${where} the screen. A dot under an icon means it's open.`);
  }
  const steps = tourSteps(base());
  assert.deepEqual([steps[0].spot, steps.at(-1).spot], ['centre', 'corner']);
});

test('the labels whose focus completes each step, and the buttons', () => {
  const done = Object.fromEntries(tourSteps(base({ dock: { enabled: true } })).map((s) => [s.id, s.doneBy]));
  assert.deepEqual(done, {
    welcome: [],
    launcher: ['launcher', 'start'],
    dock: ['dock'],
    control: ['control'],
    looks: ['looks', 'presets', 'settings'],
    done: [],
  });
  assert.deepEqual([0, 1, 4].map((i) => primaryLabel(i, 5)), ['Show me', 'Next', 'Finish']);
  assert.equal(cardHeight(181.2), 206);
});
