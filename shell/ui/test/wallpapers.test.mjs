// The wallpaper pages' rules: texts they compute, what counts as kept, the taste order of
// Wallpaper Engine projects, look labels, backdrop thumbnails and the newest-answer guard.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import {
  cardSaved,
  chipKeyword,
  everyText,
  lookLabel,
  latestOnly,
  matchText,
  paletteSteps,
  randomOther,
  tasteOrder,
  unsplashKeyRow,
  videoSaved,
  videoTitle,
  backdropThumb,
  gradientPreview,
} from '../src/lib/wallpapers.js';

test('the rotation interval reads in minutes below an hour, else in hours', () => {
  const cases = [
    [5, '5 min'],
    [45, '45 min'],
    [55, '55 min'],
    [60, '1 h'],
    [65, '1.1 h'],
    [90, '1.5 h'],
    [120, '2 h'],
    [125, '2.1 h'],
    [720, '12 h'],
  ];
  for (const [minutes, want] of cases) assert.equal(everyText(minutes), want, String(minutes));
});

test('match, chips and the key row', () => {
  for (const [score, want] of [
    [0.874, '87% match'],
    [0.875, '88% match'],
    [1, '100% match'],
    [0, '0% match'],
    [undefined, '0% match'],
  ]) {
    assert.equal(matchText(score), want, String(score));
  }
  assert.equal(chipKeyword('', 'space'), 'space');
  assert.equal(chipKeyword('space', 'space'), '');
  assert.equal(chipKeyword('city', 'space'), 'space');

  const cases = [
    [false, '', 'Save', 'Access key', '.'],
    [false, 'abc', 'Save', 'Access key', '.'],
    [true, '', 'Remove', '•••••••• (stored)', ' (a key is saved).'],
    [true, 'abc', 'Save', '•••••••• (stored)', ' (a key is saved).'],
  ];
  for (const [stored, typed, button, placeholder, end] of cases) {
    const row = unsplashKeyRow(stored, typed);
    assert.equal(row.button, button, `${stored}/${typed}`);
    assert.equal(row.placeholder, placeholder);
    assert.equal(
      row.desc,
      `Optional: adds Unsplash photos to the results. The key is free and stored encrypted on this PC${end}`,
    );
  }
});

test('a card is kept by its source and id together; a video by id and source', () => {
  const favourites = [{ id: 'wallhaven-abc' }, { id: 'unsplash-x1' }];
  assert.equal(cardSaved(favourites, { source: 'wallhaven', id: 'abc' }), true);
  assert.equal(cardSaved(favourites, { source: 'unsplash', id: 'abc' }), false);
  assert.equal(cardSaved(undefined, { source: 'wallhaven', id: 'abc' }), false);

  const saved = [{ id: '7', source: 'pexels' }];
  assert.equal(videoSaved(saved, { id: '7', source: 'pexels' }), true);
  assert.equal(videoSaved(saved, { id: '7', source: 'pixabay' }), false);
  assert.equal(videoSaved(null, { id: '7', source: 'pexels' }), false);
});

test('a video title falls back to its first three tags, then "Untitled"', () => {
  assert.equal(videoTitle({ title: 'Rain', tags: ['a'] }), 'Rain');
  assert.equal(videoTitle({ title: '', tags: ['rain', 'city', 'night', 'neon'] }), 'rain, city, night');
  assert.equal(videoTitle({ tags: [] }), 'Untitled');
  assert.equal(videoTitle({}), 'Untitled');
});

test('taste order: recommended words of three letters or more count each time, ties by title', () => {
  const projects = [
    { id: 'a', title: 'Zen garden', tags: [] },
    { id: 'b', title: 'Neon city', tags: ['Neon', 'night'] },
    { id: 'c', title: 'Abstract', tags: ['sky,blue'] },
    { id: 'd', title: 'Alps', tags: ['up'] },
  ];
  const order = tasteOrder(projects, ['neon rain', 'Blue up', 'xx']);
  assert.deepEqual(
    order.map(({ project, score }) => [project.id, score]),
    [
      ['b', 2],
      ['c', 1],
      ['d', 0],
      ['a', 0],
    ],
  );
  assert.deepEqual(
    tasteOrder(projects, []).map(({ project }) => project.id),
    ['c', 'd', 'b', 'a'],
  );
  assert.deepEqual(tasteOrder(null, ['neon']), []);
});

test('a palette applies its six colours and the name', () => {
  const palette = {
    suggested: {
      accent: '#111111',
      background: '#222222',
      surface: '#333333',
      foreground: '#444444',
      muted: '#555555',
      border: '#666666',
    },
  };
  assert.deepEqual(paletteSteps(palette), [
    [['theme', 'accent'], '#111111'],
    [['theme', 'background'], '#222222'],
    [['theme', 'surface'], '#333333'],
    [['theme', 'foreground'], '#444444'],
    [['theme', 'muted'], '#555555'],
    [['theme', 'border'], '#666666'],
    [['theme', 'name'], 'From wallpaper'],
  ]);
});

test('look labels, backdrop thumbnails and the preview angle', () => {
  for (const [look, want] of [
    ['liquid-glass', 'Liquid glass'],
    ['sakura', 'Sakura'],
    ['night-sky-blue', 'Night sky blue'],
    ['', ''],
    [undefined, ''],
  ]) {
    assert.equal(lookLabel(look), want, String(look));
  }
  assert.equal(backdropThumb('photo-1 a', 250), 'https://images.unsplash.com/photo-1%20a?w=250&h=150&fit=crop&q=60');
  // The built-in looks' own backdrop ids, as the native table gives them to the page.
  const table = readFileSync(new URL('../../looks/builtin_table.cpp', import.meta.url), 'utf8');
  const ids = [...table.slice(table.indexOf('k_backdrops[]')).matchAll(/"(photo-[^"]+)"/g)].map((m) => m[1]);
  assert.ok(ids.length >= 20, 'the backdrop table is found');
  for (const id of ids) {
    assert.match(backdropThumb(id, 320), /^https:\/\/images\.unsplash\.com\/photo-\d+-[0-9a-f]+\?w=320&h=192&fit=crop&q=60$/, id);
  }
  assert.equal(gradientPreview('#000000', '#ffffff', 135), 'linear-gradient(225deg, #000000, #ffffff)');
});

test('"Random" never picks the current image, whatever the case of its path', () => {
  const images = [{ path: 'C:\\W\\a.jpg' }, { path: 'C:\\W\\b.jpg' }, { path: 'C:\\W\\c.jpg' }];
  for (const r of [0, 0.49, 0.5, 0.999]) {
    const pick = randomOther(images, 'c:\\w\\B.JPG', () => r);
    assert.notEqual(pick.path.toLowerCase(), 'c:\\w\\b.jpg', String(r));
  }
  assert.equal(randomOther(images, '', () => 0.999).path, 'C:\\W\\c.jpg');
  assert.equal(randomOther([{ path: 'C:\\W\\A.jpg' }], 'c:\\w\\a.jpg'), null);
  assert.equal(randomOther([], 'x'), null);
});

test('only the newest request lands: older answers and failures settle into nothing', async () => {
  const guard = latestOnly();
  const seen = [];
  let resolveOld;
  let rejectOlder;
  guard.latest(new Promise((_, reject) => (rejectOlder = reject))).then(
    (v) => seen.push(['older', v]),
    (e) => seen.push(['older failed', e]),
  );
  guard.latest(new Promise((resolve) => (resolveOld = resolve))).then((v) => seen.push(['old', v]));
  const newest = guard.latest(Promise.resolve('new')).then((v) => seen.push(['new', v]));
  await newest;
  resolveOld('old');
  rejectOlder('gone');
  await new Promise((r) => setTimeout(r, 0));
  assert.deepEqual(seen, [['new', 'new']]);

  const dropped = latestOnly();
  let later;
  dropped.latest(new Promise((resolve) => (later = resolve))).then((v) => seen.push(['dropped', v]));
  dropped.drop();
  later('late');
  await new Promise((r) => setTimeout(r, 0));
  assert.deepEqual(seen, [['new', 'new']]);
});
