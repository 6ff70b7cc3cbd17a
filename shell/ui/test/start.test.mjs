// The start menu's sums, rows and rules.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { calc, sumText } from '../src/views/calc.js';
import {
  backdropScene, clockText, escapeStep, gamesOf, greeting, searchesFiles, showsMediaCard, startRows, todoChip, weatherChip,
} from '../src/views/startModel.js';

test('calc evaluates sums and refuses what is not one', () => {
  const cases = [
    ['2+3*4', 14], ['50%', 0.5], ['1/0', null], ['2+', null], ['0.1+0.2', 0.3], ['2^3^2', 512], ['-(2+3)*2', -10],
    ['6 ÷ 4', 1.5], ['3×3', 9], ['42', null], ['abc+1', null], ['(1+2', null], ['.5*2', 1], ['5.', null], ['+', null],
  ];
  for (const [text, want] of cases) {
    const got = calc(text);
    assert.equal(got === null ? null : Number(sumText(got)), want, text);
  }
  assert.equal(sumText(calc('0.1+0.2')), '0.3');
});

test('rows: the command row alone, the sum first, apps, pages and files', () => {
  const apps = [{ name: 'Orbit Music', appId: 'orbit', group: 'media' }];
  const groups = { groups: [{ id: 'media', name: 'Media', color: '#fff' }] };
  assert.deepEqual(startRows({ query: '>', apps, groups, files: [] }), []);
  assert.deepEqual(startRows({ query: '> notepad', apps, groups, files: [] }).map((r) => r.name), ['Run: notepad']);
  assert.deepEqual(startRows({ query: '   ', apps, groups, files: [] }), []);
  const sum = startRows({ query: '2+3*4', apps, groups, files: [] });
  assert.equal(sum[0].name, '= 14');
  const rows = startRows({ query: 'o', apps, groups, files: [{ name: 'orbit.txt', place: 'Desktop', path: '/d/orbit.txt' }] });
  assert.deepEqual(rows.map((r) => [r.kind, r.name, r.hint]).slice(0, 2), [['app', 'Orbit Music', 'Media'], ['page', 'Optimise', 'Vyreshell settings']]);
  assert.deepEqual(rows.at(-1), { kind: 'file', name: 'orbit.txt', hint: 'Desktop', icon: 'folder', path: '/d/orbit.txt' });
  assert.equal(searchesFiles('a'), false);
  assert.equal(searchesFiles(' ab '), true);
  assert.equal(searchesFiles('>ab'), false);
});

test('greeting, clock, chips, games and Escape', () => {
  const at = (h, m = 5) => new Date(2026, 0, 1, h, m);
  assert.equal(greeting(at(4), 'Ada'), 'Good night, Ada');
  assert.equal(greeting(at(11), ''), 'Good morning');
  assert.equal(greeting(at(17), ''), 'Good afternoon');
  assert.equal(greeting(at(18), ''), 'Good evening');
  assert.equal(clockText(at(0), false), '12:05');
  assert.equal(clockText(at(13), false), '01:05');
  assert.equal(clockText(at(13), true), '13:05');
  assert.equal(todoChip(0), 'To-do list');
  assert.equal(todoChip(1), '1 to-do left');
  assert.equal(todoChip(3), '3 to-dos left');
  assert.deepEqual(gamesOf([{ appId: 'a', group: 'games' }, { appId: 'b', group: 'games' }, { appId: 'c', group: 'dev' }], [{ appId: 'a' }]).map((g) => g.appId), ['b']);
  assert.equal(escapeStep({ confirm: 'sleep', query: 'x' }), 'confirm');
  assert.equal(escapeStep({ confirm: null, query: 'x' }), 'query');
  assert.equal(escapeStep({ confirm: null, query: '' }), 'hide');
});

test('the weather chip, the media card and the backdrop follow what they are given', () => {
  const chips = [
    [{ kind: 'clear', temp: 21.5, unit: '°C' }, '☀22°C'], [{ kind: 'storm', temp: -2.6, unit: '°F' }, 'ϟ-3°F'],
    [{ kind: 'fog', temp: 3, unit: '°C' }, '≋3°C'], [{ kind: 'snow', temp: 0, unit: '°C' }, '❄0°C'],
    [{ kind: 'hail', temp: 5, unit: '°C' }, '☁5°C'], [{ kind: 'rain', temp: '7', unit: '°C' }, '☂7°C'],
    [{ kind: 'clear', temp: null, unit: '°C' }, null], [{ kind: 'clear', unit: '°C' }, null], [null, null], ['x', null],
  ];
  for (const [w, want] of chips) {
    const chip = weatherChip(w);
    assert.equal(chip && chip.glyph + chip.text, want, JSON.stringify(w));
  }
  assert.equal(showsMediaCard({ active: true, title: 'Song' }), true);
  assert.equal(showsMediaCard({ active: true, title: '' }), false);
  assert.equal(showsMediaCard({ active: false, title: 'Song' }), false);
  assert.equal(showsMediaCard(undefined), false);

  assert.equal(backdropScene({ start: { effect: 'none' } }), null);
  // Each scene is told apart by what it draws on a recording context.
  const drawn = (scene) => {
    const ops = [];
    const ctx = new Proxy({}, { get: (_, k) => (typeof k === 'string' && !['fillStyle', 'strokeStyle', 'font', 'lineWidth', 'globalCompositeOperation', 'textBaseline'].includes(k) ? (...a) => ops.push(k) : undefined), set: () => true });
    const palette = { accent: '#1793d1', fg: '#fff', muted: '#888', mono: 'mono', rgba: () => 'x', mix: () => '#000' };
    const running = scene.factory(320, 320, palette, ctx);
    for (let i = 0; i < 10; i += 1) running.frame(ctx, palette, 1 / 30);
    return new Set(ops);
  };
  assert.ok(drawn(backdropScene({ start: { effect: 'rain' } })).has('stroke'));
  assert.ok(drawn(backdropScene({ start: { effect: 'code' } })).has('fillText'));
  const stars = backdropScene({ start: { effect: 'stars' }, home: {} });
  assert.equal(stars.key, 'stars:7:1');
  assert.ok(drawn(stars).has('fillRect') && !drawn(stars).has('fillText'));
  assert.equal(backdropScene({ start: {}, home: { starsAmount: 3, starsSpeed: 2 } }).key, 'stars:3:2');
});
