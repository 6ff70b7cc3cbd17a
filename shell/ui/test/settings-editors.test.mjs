// The surface pages' editors: battery rules, module drag and drop, presets, pinned apps, name
// lists, float rules, renaming to Custom, gallery undo, theme files and their import checks.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import { replay } from '../src/views/settings/cycle.js';
import {
  appMatches,
  availableModules,
  batteryShown,
  createGalleryUndo,
  floatRules,
  importTheme,
  islandStyle,
  k_surface_numbers,
  k_theme_numbers,
  numberFits,
  minimalPreset,
  moveModule,
  nameListSwitch,
  paletteTheme,
  photoAddress,
  backdropPhotos,
  backdropCaption,
  pinApp,
  removeModule,
  resetModules,
  setBattery,
  themeColour,
  themeFileName,
  themeFileText,
  unpinApp,
  workspacesShown,
} from '../src/views/settings/editors.js';

const record = (bar) => ({ bar: { showBattery: null, ...bar } });
const apply = (r, steps) => replay(steps, r);
const lists = (left, center, right) => ({ modules: { left, center, right } });

test('the effective battery switch', () => {
  assert.equal(batteryShown(lists([], ['battery'], [])), true);
  assert.equal(batteryShown({ ...lists([], ['battery'], []), showBattery: false }), false);
  assert.equal(batteryShown({ ...lists([], [], []), showBattery: true }), true);
  assert.equal(batteryShown({}), false);
});

test('turning the battery off and on moves it to the right list, before clock or control', () => {
  const start = record(lists(['launcher'], ['battery', 'title'], ['tray', 'battery', 'clock']));
  const off = apply(start, setBattery(start.bar, false));
  assert.deepEqual(off.bar.modules, { left: ['launcher'], center: ['title'], right: ['tray', 'clock'] });
  assert.equal(off.bar.showBattery, false);
  const on = apply(off, setBattery(off.bar, true));
  assert.deepEqual(on.bar.modules.right, ['tray', 'battery', 'clock']);
  assert.deepEqual(on.bar.modules.center, ['title']);
  assert.equal(on.bar.showBattery, true);
  const cases = [
    [['tray', 'control'], ['tray', 'battery', 'control']],
    [['tray'], ['tray', 'battery']],
    [['control', 'clock'], ['battery', 'control', 'clock']],
  ];
  for (const [right, want] of cases) {
    const r = record(lists([], [], right));
    assert.deepEqual(apply(r, setBattery(r.bar, true)).bar.modules.right, want);
  }
  const already = record(lists(['battery'], [], ['clock']));
  assert.deepEqual(apply(already, setBattery(already.bar, true)).bar.modules, already.bar.modules);
});

test('dragging modules between boxes, with the battery switch following', () => {
  const start = record({ ...lists(['launcher', 'workspaces'], ['title'], ['clock']), showBattery: false });
  const cases = [
    ['battery to the left', moveModule(start.bar, 'battery', 'left'), ['launcher', 'workspaces', 'battery'], true],
    ['before another chip', moveModule(start.bar, 'clock', 'left', 'workspaces'), ['launcher', 'clock', 'workspaces'], undefined],
    ['within its own box', moveModule(start.bar, 'workspaces', 'left', 'launcher'), ['workspaces', 'launcher'], undefined],
    ['to available', moveModule(start.bar, 'launcher', 'available'), ['workspaces'], undefined],
  ];
  for (const [name, steps, left, battery] of cases) {
    const out = apply(start, steps);
    assert.deepEqual(out.bar.modules.left, left, name);
    assert.equal(out.bar.showBattery, battery === undefined ? false : battery, name);
  }
  const withBattery = apply(start, moveModule(start.bar, 'battery', 'left'));
  const back = apply(withBattery, moveModule(withBattery.bar, 'battery', 'available'));
  assert.equal(back.bar.showBattery, false);
  assert.ok(availableModules(back.bar).includes('battery'));
  const removed = apply(withBattery, removeModule(withBattery.bar, 'left', 'battery'));
  assert.equal(removed.bar.showBattery, false);
  assert.deepEqual(removeModule(withBattery.bar, 'available', 'clock'), []);
  assert.deepEqual(availableModules(start.bar).slice(0, 3), ['layout', 'media', 'weather']);
});

test('reset, the minimal preset, the island style and workspaces shown', () => {
  const start = record({ ...lists(['battery'], [], []), showBattery: false, style: 'solid', position: 'left' });
  const reset = apply(start, resetModules(start.bar));
  assert.deepEqual(reset.bar.modules.center, ['title']);
  assert.equal(reset.bar.showBattery, true);
  const minimal = apply(start, minimalPreset(start.bar));
  assert.equal(minimal.bar.style, 'pills');
  assert.deepEqual(minimal.bar.modules, {
    left: ['workspaces'],
    center: ['clock'],
    right: ['volume', 'bluetooth', 'network', 'control'],
  });
  assert.equal(minimal.bar.showBattery, false, 'left unchanged');
  for (const [position, want] of [['left', 'top'], ['right', 'top'], ['bottom', 'bottom'], ['top', 'top']]) {
    const out = apply(record({ position }), islandStyle({ position }));
    assert.deepEqual([out.bar.style, out.bar.dynamicIsland, out.bar.position], ['island', true, want]);
  }
  for (const [now, delta, want] of [[1, -1, 1], [9, 1, 9], [4, 1, 5], [undefined, 1, 2]]) {
    assert.equal(apply(record({ workspacesShown: now }), workspacesShown({ workspacesShown: now }, delta)).bar.workspacesShown, want);
  }
});

test('pinned apps', () => {
  const dock = { pinned: [{ name: 'Edge', appId: 'edge' }, { name: 'Edge again', appId: 'edge' }] };
  assert.deepEqual(pinApp(dock, { Name: 'Edge', AppID: 'edge' }), [], 'already pinned');
  assert.deepEqual(pinApp(dock, { Name: 'Notepad', AppID: 'np' })[0][1].at(-1), { name: 'Notepad', appId: 'np' });
  assert.deepEqual(unpinApp(dock, 'edge')[0][1], []);
  const apps = ['Notepad', 'Paint', 'Calculator', 'Notes', 'Nova', 'Node', 'North', 'Nope'].map((n) => ({ Name: n, AppID: n }));
  assert.equal(appMatches(apps, 'no').length, 6);
  assert.equal(appMatches(apps, '  ').length, 0);
  assert.equal(appMatches(apps, 'calc')[0].Name, 'Calculator');
});

test('name lists, float rules and the Custom name', () => {
  assert.deepEqual(nameListSwitch(['bar', 'dock', 'bar'], 'bar', true), ['dock']);
  assert.deepEqual(nameListSwitch(['dock'], 'bar', false), ['dock', 'bar']);
  assert.deepEqual(nameListSwitch(['bar'], 'bar', false), ['bar']);
  assert.deepEqual(nameListSwitch(undefined, 'toggle', false), ['toggle']);
  assert.deepEqual(floatRules(' Calculator.exe \r\n\n  Steam\n   \n'), ['Calculator.exe', 'Steam']);
  const theme = { name: 'Nord', accent: '#111111', radius: 8 };
  assert.deepEqual(apply({ theme }, themeColour('accent', '#222222')).theme, { name: 'Custom', accent: '#222222', radius: 8 });
  const palette = { name: 'Moss', accent: '#1', background: '#2', surface: '#3', foreground: '#4', muted: '#5', border: '#6' };
  assert.deepEqual(apply({ theme }, paletteTheme(theme, palette)).theme, { ...palette, radius: 8 });
});

test('gallery undo on a manual clock: the theme from before the last apply, for ten seconds', () => {
  let now = 0;
  const timers = new Map();
  let id = 0;
  const clock = {
    setTimeout: (fn, ms) => (timers.set(++id, { at: now + ms, fn }), id),
    clearTimeout: (t) => timers.delete(t),
  };
  const advance = (ms) => {
    now += ms;
    for (const [t, { at, fn }] of [...timers]) if (at <= now) (timers.delete(t), fn());
  };
  const undo = createGalleryUndo(clock);
  undo.applied('Moss', { name: 'Nord' });
  advance(6000);
  undo.applied('Coral', { name: 'Moss' });
  advance(6000);
  assert.equal(undo.slot.name, 'Coral', 'counted again from the second apply');
  assert.deepEqual(undo.undo(), [[['theme'], { name: 'Moss' }]]);
  assert.equal(undo.slot, null);
  assert.deepEqual(undo.undo(), []);
  undo.applied('Moss', { name: 'Nord' });
  advance(10000);
  assert.equal(undo.slot, null);
});

test('theme file name and text', () => {
  assert.equal(themeFileName({ name: 'My  Night\tTheme' }), 'my-night-theme.vyretheme.json');
  const theme = { name: 'N', accent: '#000000', wallpaper: { kind: 'none' }, surfaces: {} };
  assert.equal(themeFileText(theme), JSON.stringify({ vyreshellTheme: 1, ...theme }, null, 2));
  assert.deepEqual(Object.keys(JSON.parse(themeFileText(theme))), ['vyreshellTheme', 'name', 'accent', 'wallpaper', 'surfaces']);
});

test('theme import: colour checks, keys of the current theme only, and values of their own type', () => {
  const current = {
    name: 'Nord',
    accent: '#88c0d0',
    background: '#2e3440',
    foreground: '#eceff4',
    radius: 10,
    font: 'Inter',
    wallpaper: { kind: 'image', path: 'C:\\w.jpg' },
    surfaces: { bar: { style: 'glass', tint: '', opacity: 0.78, blur: 18, glow: false } },
  };
  const file = (extra) => JSON.stringify({ accent: '#AABBCC', background: '#000000', foreground: '#ffffff', ...extra });
  const ok = importTheme(current, file({ name: 'Shared', radius: 4, extra: 1, wallpaper: { kind: 'none' } }));
  assert.equal(ok.name, 'Shared');
  assert.equal(ok.theme.accent, '#AABBCC', 'upper case kept');
  assert.equal(ok.theme.radius, 4);
  assert.deepEqual(ok.theme.wallpaper, current.wallpaper);
  assert.ok(!('extra' in ok.theme));
  assert.equal(importTheme(current, file({})).name, 'theme');

  const failures = [
    [file({ foreground: '#fff' }), '"foreground" is missing or not a #rrggbb colour'],
    [JSON.stringify({ background: '#000000', foreground: '#ffffff' }), '"accent" is missing or not a #rrggbb colour'],
    ['[1]', 'The file holds no theme.'],
  ];
  for (const [text, error] of failures) assert.equal(importTheme(current, text).error, error);
  assert.ok(importTheme(current, '{nope').error);

  // A value of another type would make every later save fail: it is skipped like an unknown key.
  const bad = importTheme(current, file({ radius: '12', font: 7, name: 5 }));
  assert.equal(bad.theme.radius, 10);
  assert.equal(bad.theme.font, 'Inter');
  assert.equal(bad.name, 'theme');
  const huge = importTheme(current, file({}).replace('{', '{"radius": 1e999, '));
  assert.equal(huge.theme.radius, 10);
  const surfaces = importTheme(
    current,
    file({
      surfaces: {
        bar: { style: 'solid', opacity: 'high', blur: 4, unknown: 1 },
        dock: { style: 'mica', opacity: 0.5, glow: 'yes' },
        nowhere: { style: 'glass' },
        launcher: 'solid',
      },
    }),
  ).theme.surfaces;
  assert.deepEqual(surfaces.bar, { style: 'solid', tint: '', opacity: 0.78, blur: 4, glow: false });
  assert.deepEqual(surfaces.dock, { style: 'mica', opacity: 0.5 });
  assert.ok(!('nowhere' in surfaces) && !('launcher' in surfaces));
});

// The number members of a record as the settings header declares them, by kind.
function recordNumbers(struct) {
  const header = readFileSync(new URL('../../settings/settings.h', import.meta.url), 'utf8');
  const body = new RegExp(`struct ${struct} \\{([^}]*)\\}`).exec(header)[1];
  const kinds = { uint32_t: 'u32', int32_t: 'i32', float: 'f32', double: 'f64', uint64_t: 'u64', int64_t: 'i64' };
  const out = {};
  for (const [, type, name] of body.matchAll(/^\s*(\w+)\s+(\w+)\s*[=;{]/gm)) if (kinds[type]) out[name] = kinds[type];
  return out;
}

test('theme import keeps only numbers that their member can hold', () => {
  // The page's tables follow the record, so a new number member can't slip past the check.
  assert.deepEqual(k_theme_numbers, recordNumbers('Theme'));
  assert.deepEqual(k_surface_numbers, recordNumbers('SurfaceStyle'));

  const fitting = [
    // kind, value, kept
    ['u32', 0, true], ['u32', 12, true], ['u32', 4294967295, true], ['u32', 4294967296, false], ['u32', 12.5, false],
    ['u32', -5, false], ['u32', 1e300, false], ['u32', -0.5, false], ['i32', -2147483648, true], ['i32', 2147483648, false],
    ['f32', 0.5, true], ['f32', -3, true], ['f32', 3.4e38, true], ['f32', 1e39, false], ['f32', 1e300, false],
    ['f32', Infinity, false], [undefined, 1e300, true], [undefined, NaN, false], ['u32', '12', false],
  ];
  for (const [kind, value, kept] of fitting) assert.equal(numberFits(kind, value), kept, `${kind} ${value}`);

  const current = {
    name: 'Nord', accent: '#88c0d0', background: '#2e3440', foreground: '#eceff4',
    radius: 10, animationMs: 160, barOpacity: 0.82,
    surfaces: { bar: { style: 'glass', tint: '', opacity: 0.78, blur: 18, glow: false } },
  };
  const file = (extra) => JSON.stringify({ accent: '#AABBCC', background: '#000000', foreground: '#ffffff', ...extra });
  for (const [radius, animationMs, barOpacity] of [[12.5, -5, 1e300], [-5, 1e300, 1e39], [1e300, 4294967296, 'x']]) {
    const { theme } = importTheme(current, file({ radius, animationMs, barOpacity }));
    assert.deepEqual([theme.radius, theme.animationMs, theme.barOpacity], [10, 160, 0.82], `${radius} ${animationMs} ${barOpacity}`);
  }
  const kept = importTheme(current, file({ radius: 0, animationMs: 4294967295, barOpacity: 0.5 })).theme;
  assert.deepEqual([kept.radius, kept.animationMs, kept.barOpacity], [0, 4294967295, 0.5]);
  const surfaces = importTheme(current, file({ surfaces: { bar: { blur: 2.5, opacity: 1e300 }, dock: { blur: -1, opacity: 0.4 } } }))
    .theme.surfaces;
  assert.deepEqual(surfaces.bar, current.surfaces.bar);
  assert.deepEqual(surfaces.dock, { opacity: 0.4 });
});

test('backdrop photos: addresses, names and the caption', () => {
  assert.equal(
    photoAddress('photo-1609079332148-ce057e967197', 240),
    'https://images.unsplash.com/photo-1609079332148-ce057e967197?w=240&h=144&fit=crop&q=60',
  );
  const listed = backdropPhotos([[{ img: 'p1', look: 'night-sky', author: 'Ann' }, { look: 'x' }], 'p1']);
  assert.deepEqual(listed, { photos: [{ img: 'p1', author: 'Ann', name: 'Night sky' }], suggested: 'p1' });
  assert.deepEqual(backdropPhotos(null), { photos: [], suggested: null });
  assert.equal(
    backdropCaption({ author: 'Ann' }),
    'Photos from Unsplash, free to use. This one is by Ann. Your pick is saved with your look, and picking a look brings its own photo.',
  );
});
