// The start menu's sums, rows and rules.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { calc, sumText } from '../src/views/calc.js';
import { clockText, escapeStep, gamesOf, greeting, searchesFiles, startRows, todoChip } from '../src/views/startModel.js';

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
