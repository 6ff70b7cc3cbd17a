import assert from 'node:assert/strict';
import { test } from 'node:test';
import { EQ_PRESETS, presetChips, withBand, withSavedPreset } from '../src/lib/equalizer.js';

test('a user preset named like a built-in one takes its chip in place; others follow', () => {
  const chips = presetChips([
    { name: 'Mine', gains: [1] },
    { name: 'Bass', gains: [9, 9] },
  ]);
  assert.deepEqual(chips.map((c) => c.name), [...EQ_PRESETS.map((p) => p.name), 'Mine']);
  assert.deepEqual(chips[1].gains, [9, 9]);
  assert.deepEqual(chips[0].gains, EQ_PRESETS[0].gains);
});

test('saving under an existing name replaces it and moves it to the end', () => {
  const eq = { enabled: false, preset: 'Custom', gains: [1, 2], custom: [{ name: 'A', gains: [0] }, { name: 'B', gains: [0] }] };
  const saved = withSavedPreset(eq, '  A ');
  assert.deepEqual(saved.custom, [{ name: 'B', gains: [0] }, { name: 'A', gains: [1, 2] }]);
  assert.equal(saved.preset, 'A');
  saved.custom[1].gains.push(3);
  assert.deepEqual(eq.gains, [1, 2], 'the preset holds a copy of the gains');
  assert.equal(withSavedPreset(eq, '   '), eq);
});

test('moving a band fills a short list, marks the curve custom and switches it on', () => {
  const eq = { enabled: false, preset: 'Bass', gains: [6], custom: [] };
  assert.deepEqual(withBand(eq, 3, -1.5), { enabled: true, preset: 'Custom', gains: [6, 0, 0, -1.5, 0, 0, 0, 0, 0, 0], custom: [] });
  assert.deepEqual(eq.gains, [6]);
});
