import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  accent_family,
  animationStep,
  cardPlacement,
  carouselGeometry,
  chooseFilter,
  cssFilter,
  dragPosition,
  dragRelease,
  editorCopy,
  editorHeading,
  galleryCredit,
  galleryLooks,
  isActiveLook,
  jumpIndex,
  look_widget_list,
  lookFileName,
  lookInUse,
  lookLine,
  newLookFromTheme,
  nextPhotoResolve,
  palettePicture,
  photoThumb,
  presetCredit,
  presetKey,
  presetLooks,
  presetResolveTargets,
  surfacesWith,
  liquidEverywhere,
  k_liquid_everywhere,
  wallUrl,
  wheelStep,
  widget_rect,
  withTheme,
} from '../src/lib/looks.js';

const theme = {
  name: 'Ocean',
  accent: '#2ec4b6',
  background: '#0b1314',
  surface: '#121e20',
  wallpaper: { kind: 'gradient', color: '#112233', gradientFrom: '#000000', gradientTo: '#ffffff', gradientAngle: 45 },
};
const file = (path) => `url("asset://localhost/${encodeURIComponent(path)}")`;

test('a look wallpaper becomes the CSS background each source asks for', () => {
  const card = { thumb: '/c/thumb.jpg', fullUrl: 'https://photos.test/p.jpg?w=3840&q=85&fm=jpg' };
  const cases = [
    ['a preview thumb wins over everything', { source: 'photo', card }, '/p/x-thumb.jpg', file('/p/x-thumb.jpg')],
    ['photo: the full address at the width, quality 70', { source: 'photo', card }, '', 'url("https://photos.test/p.jpg?w=480&q=70&fm=jpg")'],
    ['browser: the card thumbnail file', { source: 'browser', card }, '', file('/c/thumb.jpg')],
    ['image: its path', { source: 'image', path: 'C:\\W\\a "b".png' }, '', file('C:\\W\\a "b".png')],
    ['engine: its preview path', { source: 'engine', path: '/we/p.gif' }, '', file('/we/p.gif')],
    ['solid: the theme wallpaper colour', { source: 'solid' }, '', '#112233'],
    ['gradient: the theme gradient turned by 90', { source: 'gradient' }, '', 'linear-gradient(135deg, #000000, #ffffff)'],
    ['browser without a card: background to accent', { source: 'browser' }, '', 'linear-gradient(135deg, #0b1314, #2ec4b6)'],
    ['image without a path falls through', { source: 'image', path: '' }, '', 'linear-gradient(135deg, #0b1314, #2ec4b6)'],
  ];
  for (const [what, wallpaper, thumb, want] of cases) assert.equal(wallUrl(wallpaper, theme, thumb, 480), want, what);
});

test('a photo address takes the width and quality 70 only in query values', () => {
  const cases = [
    ['https://x.test/a.jpg?ixid=1&w=1920&q=80', 640, 'https://x.test/a.jpg?ixid=1&w=640&q=70'],
    ['https://x.test/w=9/a.jpg?q=5&w=10&w=11', 300, 'https://x.test/w=9/a.jpg?q=70&w=300&w=11'],
    ['https://x.test/a.jpg', 640, 'https://x.test/a.jpg'],
    ['', 640, ''],
  ];
  for (const [fullUrl, width, want] of cases) assert.equal(photoThumb({ card: { fullUrl } }, width), want, fullUrl);
  assert.equal(photoThumb({ card: null }), '');
  assert.equal(photoThumb(undefined), '');
});

test('an address cannot close the CSS url it is put in', () => {
  const css = wallUrl({ source: 'photo', card: { fullUrl: 'https://x.test/")a\\b\n' } }, theme, '');
  assert.equal(css, 'url("https://x.test/\\")a\\\\b")');
});

test('wallpaper filters as CSS filters', () => {
  const cases = [
    [{ kind: 'greyscale', strength: 0.5 }, 'grayscale(0.5)'],
    [{ kind: 'duotone', strength: 1 }, 'grayscale(1) sepia(0.5) contrast(0.85)'],
    [{ kind: 'tint', strength: 0.5 }, 'sepia(0.25) saturate(1.5)'],
    [{ kind: 'fade-light', strength: 1 }, 'brightness(1.55) contrast(0.55)'],
    [{ kind: 'fade-dark', strength: 0.5 }, 'brightness(0.65)'],
    [{ kind: 'blur', strength: 0.5 }, 'blur(5px)'],
    [{ kind: 'none', strength: 1 }, ''],
    [{ kind: 'sparkle', strength: 1 }, ''],
    [null, ''],
  ];
  for (const [filter, want] of cases) assert.equal(cssFilter(filter), want, JSON.stringify(filter));
});

test('a look shows its saved widgets, else its shell ones, enabled only', () => {
  const on = { kind: 'clock', enabled: true };
  const off = { kind: 'rain', enabled: false };
  const media = { kind: 'media', enabled: true };
  assert.deepEqual(look_widget_list({ savedWidgets: { widgets: [off, media] }, shell: { widgets: [on] } }), [media]);
  assert.deepEqual(look_widget_list({ shell: { widgets: [on, off] } }), [on]);
  assert.deepEqual(look_widget_list({ savedWidgets: { widgets: [] }, shell: { widgets: [on] } }), []);
  assert.deepEqual(look_widget_list({ shell: null }), []);
});

test('a widget rectangle as fractions of the screen, clamped into it', () => {
  const cases = [
    ['by position', { x: 192, y: 108, w: 480, h: 270 }, { left: 0.1, top: 0.1, width: 0.25, height: 0.25 }],
    ['by place', { x: 0, y: 0, w: 960, h: 540, place: { fx: 1, fy: 0.5 } }, { left: 0.5, top: 0.25, width: 0.5, height: 0.5 }],
    ['off the right edge', { x: 1800, y: -50, w: 480, h: 270 }, { left: 0.75, top: 0, width: 0.25, height: 0.25 }],
    ['wider than the screen', { x: 100, y: 0, w: 4000, h: 108 }, { left: 0, top: 0, width: 1, height: 0.1 }],
  ];
  for (const [what, widget, want] of cases) {
    const got = widget_rect(widget, 1920, 1080);
    for (const key of Object.keys(want)) assert.ok(Math.abs(got[key] - want[key]) < 1e-9, `${what}: ${key} ${got[key]}`);
  }
});

test('accent colours fall into the chip families', () => {
  const cases = [
    ['#808080', 'white', 'no chroma'],
    ['#f8f0f4', 'white', 'bright and nearly grey'],
    ['#2060e0', 'cyan', 'hue about 220'],
    ['#e04040', 'orange', 'hue 0: orange and pink tie, the earlier chip wins'],
    ['#f28c38', 'orange', ''],
    ['#e8c45a', 'yellow', ''],
    ['#5fb37b', 'green', ''],
    ['#9d7cd8', 'purple', ''],
    ['#f5a9c4', 'pink', ''],
    ['#1793d1', 'cyan', 'hue 200 is the cyan band'],
    ['#ff3399', 'pink', ''],
  ];
  for (const [colour, want, why] of cases) assert.equal(accent_family(colour), want, `${colour} ${why}`);
});

test('the gallery shows the looks every filter lets through', () => {
  const looks = [
    { id: 'a', name: 'Deep Sea', theme: { accent: '#2ec4b6' }, wallpaper: { source: 'browser', keywords: 'ocean waves' } },
    { id: 'b', name: 'Lava', theme: { accent: '#2ec4b6' }, wallpaper: { source: 'engine' } },
    { id: 'c', name: 'Sea Salt', theme: { accent: '#f28c38' }, wallpaper: { source: 'solid' } },
  ];
  const ids = (opts) => galleryLooks(looks, opts).map((l) => l.id);
  assert.deepEqual(ids({}), ['a', 'b', 'c']);
  assert.deepEqual(ids({ chip: 'cyan', search: 'sea' }), ['a'], 'chip and search together');
  assert.deepEqual(ids({ search: '  WAVES ' }), ['a'], 'keywords count, trimmed and without case');
  assert.deepEqual(ids({ animatedOnly: true }), ['b']);
  assert.deepEqual(ids({ chip: 'purple' }), []);
});

test('photos are resolved one look at a time, skipping failures and found ones', () => {
  const looks = [
    { id: 'x', wallpaper: { source: 'photo' } },
    { id: 'a', wallpaper: { source: 'browser', card: { thumb: 't' } } },
    { id: 'b', wallpaper: { source: 'browser', card: null } },
    { id: 'c', wallpaper: { source: 'browser' } },
  ];
  assert.equal(nextPhotoResolve(looks, new Set()).id, 'b');
  assert.equal(nextPhotoResolve(looks, new Set(['b'])).id, 'c');
  assert.equal(nextPhotoResolve(looks, new Set(['b', 'c'])), null);
  const around = presetResolveTargets(looks, 1, new Set(['b']));
  assert.deepEqual(around.map((l) => l.id), ['c']);
});

test('the look in use: by id, else by the theme name', () => {
  const looks = [{ id: 'a', name: 'Ocean' }, { id: 'b', name: 'Mist' }, { id: 'c', name: 'Ocean' }];
  assert.equal(lookInUse(looks, { activeLook: 'c', theme: { name: 'Mist' } }), 2);
  assert.equal(lookInUse(looks, { activeLook: 'gone', theme: { name: 'Mist' } }), 1, 'a missing id falls back');
  assert.equal(lookInUse(looks, { activeLook: '', theme: { name: 'Nope' } }), -1);
  const active = (s) => looks.filter((l) => isActiveLook(l, s)).map((l) => l.id);
  assert.deepEqual(active({ activeLook: '', theme: { name: 'Ocean' } }), ['a', 'c'], 'every card named like the theme');
  assert.deepEqual(active({ activeLook: 'c', theme: { name: 'Ocean' } }), ['c']);
});

test('the presets filters', () => {
  const looks = [
    { id: 'dark', theme: { background: '#101010' } },
    { id: 'light', theme: { background: '#f0f0f0' } },
    { id: 'live', theme: { background: '#101010' }, live: '/v.mp4' },
    { id: 'solidrgb', theme: { background: '#101010' }, lighting: { effect: 'Solid Color' } },
    { id: 'rainbow', theme: { background: '#f8f8f8' }, lighting: { effect: 'Rainbow' } },
  ];
  const ids = (f) => presetLooks(looks, f).map((l) => l.id);
  assert.deepEqual(ids('all'), ['dark', 'light', 'live', 'solidrgb', 'rainbow']);
  assert.deepEqual(ids('dark'), ['dark', 'live', 'solidrgb']);
  assert.deepEqual(ids('light'), ['light', 'rainbow']);
  assert.deepEqual(ids('moving'), ['live', 'rainbow']);
});

test('the carousel lays cards out around the position', () => {
  const geo = carouselGeometry(1920, 1080);
  assert.equal(geo.cardW, Math.min(0.44 * 1920, 0.56 * 1080 * 1.6, 980));
  assert.ok(Math.abs(geo.cardH - geo.cardW / 1.6) < 1e-9);
  assert.equal(geo.infoW, 440);
  assert.equal(geo.shift, 0.42 * 440);
  assert.deepEqual(cardPlacement(3, 3, geo), { hidden: false, x: 0, scale: 1, opacity: 1, z: 100 });
  const right = cardPlacement(4, 3, geo);
  assert.equal(right.x, geo.step + geo.infoW, 'a card to the right makes room for the panel');
  assert.ok(Math.abs(right.scale - 0.64) < 1e-9);
  const left = cardPlacement(0, 3, geo);
  assert.ok(Math.abs(left.x + (geo.step + 2 * 0.42 * geo.cardW)) < 1e-9);
  assert.ok(Math.abs(left.opacity - 0.2) < 1e-9);
  assert.equal(left.z, 70);
  assert.equal(cardPlacement(8, 3.7, geo).hidden, true, 'beyond 4.2 cards away');
  assert.equal(cardPlacement(7, 3, geo).hidden, false);
  assert.equal(carouselGeometry(4000, 3000).cardW, 980);
});

test('the animation eases to the target and stops within 0.0015', () => {
  let state = { position: 0, done: false };
  let frames = 0;
  while (!state.done && frames < 1000) {
    state = animationStep(state.position, 5, 1);
    frames += 1;
  }
  assert.deepEqual(state, { position: 5, done: true });
  assert.ok(frames > 10, 'a long frame counts as 50 ms');
  assert.equal(animationStep(4.999, 5, 0.016).position, 5);
});

test('keys move, apply and close', () => {
  const cases = [
    ['ArrowRight', 2.6, 4],
    ['ArrowDown', 2, 3],
    ['ArrowLeft', 2, 1],
    ['ArrowUp', 2, 1],
    ['PageDown', 2, 7],
    ['PageUp', 2, -3],
    ['Home', 9, 0],
    ['End', 0, 25],
    ['Enter', 0, 'apply'],
    ['Escape', 0, 'close'],
    ['x', 0, null],
  ];
  for (const [key, target, want] of cases) assert.equal(presetKey(key, target, 26), want, key);
});

test('type to jump: by start of name, else anywhere in it', () => {
  const looks = [{ name: 'Ocean' }, { name: 'Rose' }, { name: 'Sepia' }, { name: 'Snow' }];
  assert.equal(jumpIndex(looks, 'se'), 2);
  assert.equal(jumpIndex(looks, 'ow'), 3);
  assert.equal(jumpIndex(looks, 'zz'), -1);
  assert.equal(jumpIndex(looks, ''), -1);
});

test('the wheel moves one card per 60 units and drops the remainder after a move', () => {
  let sum = 0;
  let moved = 0;
  for (let i = 0; i < 30; i += 1) {
    const step = wheelStep(sum, { deltaY: 4, deltaMode: 0 });
    sum = step.sum;
    moved += step.moves;
  }
  assert.equal(moved, 2, 'thirty small deltas of 4: one card per 60');
  assert.deepEqual(wheelStep(0, { deltaY: 120, deltaMode: 0 }), { moves: 1, sum: 0 });
  assert.deepEqual(wheelStep(0, { deltaY: -3, deltaMode: 1 }), { moves: -1, sum: 0 }, 'lines are 40 each');
  assert.deepEqual(wheelStep(0, { deltaX: 0.5, deltaY: 0.1, deltaMode: 2 }), { moves: 2, sum: 0 }, 'the larger axis');
  assert.deepEqual(wheelStep(10, { deltaY: 30, deltaMode: 0 }), { moves: 0, sum: 40 });
});

test('a drag moves by the step, held inside the list, and flings by its speed', () => {
  assert.equal(dragPosition(2, 500, 300, 100, 10), 4);
  assert.equal(dragPosition(0, 0, 500, 100, 10), -0.4);
  assert.equal(dragPosition(9, 500, 0, 100, 10), 9.4);
  assert.equal(dragRelease(4, -1, 10), 6);
  assert.equal(dragRelease(0.2, 1, 10), 0);
});

test('credit lines', () => {
  const photo = (card) => ({ wallpaper: { source: 'photo', card } });
  const cases = [
    [photo({ author: 'Ann', source: 'unsplash' }), 'Photo by Ann on Unsplash'],
    [photo({ author: 'deleted', source: 'wallhaven' }), 'Photo from Wallhaven'],
    [{ wallpaper: { source: 'browser', card: { author: '' } } }, 'Photo from Wallhaven'],
    [{ wallpaper: { source: 'browser', card: null } }, 'Wallpaper Browser pick'],
    [{ wallpaper: { source: 'solid' } }, 'Solid colour'],
    [{ wallpaper: { source: 'engine' } }, 'Wallpaper Engine'],
    [{ wallpaper: { source: 'gradient' } }, ''],
  ];
  for (const [look, want] of cases) assert.equal(presetCredit(look), want, JSON.stringify(look));
  assert.deepEqual(galleryCredit({ source: 'photo', card: { author: 'Ann', pageUrl: 'p', source: 'unsplash' } }), {
    author: 'Ann',
    authorUrl: 'p',
    service: 'Unsplash',
    serviceUrl: 'p',
  });
  assert.deepEqual(galleryCredit({ source: 'art' }), { label: 'gradient' });
  assert.deepEqual(galleryCredit({ source: 'other' }), { label: '' });
});

test('the settings line of a look', () => {
  const cases = [
    [{ builtin: true }, 'built-in'],
    [{ live: '/v.mp4', lighting: { effect: 'Solid Color' } }, 'yours · animated · solid lighting'],
    [{ builtin: true, lighting: { effect: 'Wave' }, shell: { widgets: [{ enabled: true }, { enabled: false }] } }, 'built-in · moving lighting · 1 widgets'],
  ];
  for (const [look, want] of cases) assert.equal(lookLine(look), want);
});

test('export names and the new look from the current theme', () => {
  assert.equal(lookFileName('Deep  Sea'), 'deep-sea.vyrelook.json');
  assert.equal(lookFileName(' Night\tOwl'), '-night-owl.vyrelook.json');
  const cases = [
    [{ kind: 'image', path: '/w/a.jpg' }, 'image', '/w/a.jpg'],
    [{ kind: 'image', path: '' }, 'browser', ''],
    [{ kind: 'solid', path: '/gen.png' }, 'solid', ''],
    [{ kind: 'gradient' }, 'gradient', ''],
    [{ kind: 'none' }, 'browser', ''],
  ];
  for (const [own, source, path] of cases) {
    const look = newLookFromTheme({ ...theme, wallpaper: own });
    assert.deepEqual([look.wallpaper.source, look.wallpaper.path], [source, path], JSON.stringify(own));
    assert.deepEqual([look.id, look.name, look.builtin, look.wallpaper.card, look.wallpaper.keywords], ['', 'My look', false, null, '']);
  }
  const look = newLookFromTheme(theme);
  look.theme.accent = '#000000';
  assert.equal(theme.accent, '#2ec4b6', 'the theme is copied');
});

test('the editor copies a look and names its heading', () => {
  const ocean = { id: 'ocean', name: 'Ocean', builtin: true, theme: { ...theme } };
  const copy = editorCopy(ocean);
  assert.equal(copy.name, 'Ocean (copy)');
  assert.equal(editorHeading(copy), 'New look from Ocean');
  copy.theme.accent = '#ffffff';
  assert.equal(ocean.theme.accent, '#2ec4b6');
  assert.equal(editorHeading({ id: 'l-1', name: 'Mine' }), 'Edit Mine');
  assert.equal(editorHeading({ id: '', name: 'My look' }), 'New look');
  const edited = withTheme({ name: 'Mine', theme: { name: 'old', accent: '#000000' } }, { accent: '#ffffff' });
  assert.deepEqual(edited.theme, { name: 'Mine', accent: '#ffffff' });
});

test('editor filter and palette rules', () => {
  assert.deepEqual(chooseFilter({}, 'fade-dark'), { kind: 'fade-dark', strength: 0.6 });
  assert.deepEqual(chooseFilter({ filter: { kind: 'tint', strength: 0.3 } }, 'blur'), { kind: 'blur', strength: 0.3 });
  assert.equal(palettePicture({ wallpaper: { source: 'solid', path: '' } }), '');
  assert.equal(palettePicture({ wallpaper: { source: 'browser', path: '/x', card: { thumb: '/t.jpg' } } }), '/t.jpg');
  assert.equal(palettePicture({ wallpaper: { source: 'image', path: '/x.png' } }), '/x.png');
});

test('liquid glass everywhere leaves tints and glows alone', () => {
  const surfaces = { bar: { style: 'glass', tint: '#123456', opacity: 0.8, blur: 18, glow: true }, dock: { style: 'solid', tint: '', opacity: 1, blur: 0, glow: false } };
  const all = surfacesWith(surfaces, k_liquid_everywhere);
  assert.deepEqual(all.bar, { style: 'liquid', tint: '#123456', opacity: 0.6, blur: 22, glow: true });
  assert.deepEqual(all.dock, { style: 'liquid', tint: '', opacity: 0.6, blur: 22, glow: false });
  assert.equal(liquidEverywhere(all), true);
  assert.equal(liquidEverywhere(surfaces), false);
});
