import assert from 'node:assert/strict';
import { test } from 'node:test';
import { beatsBest, formatAmount, tenthsClockText } from '../src/views/settings/arcade/numbers.js';
import { advanceFrame } from '../src/views/settings/arcade/stepper.js';
import { k_games, tileLine } from '../src/views/settings/arcade/games.js';

test('formatAmount over every suffix step and both ends', () => {
  const suffixes = ['K', 'M', 'B', 'T', 'Qa', 'Qi', 'Sx', 'Sp', 'Oc', 'No', 'Dc', 'Ud', 'Dd', 'Td', 'Qad', 'Qid', 'Sxd', 'Spd', 'Ocd', 'Nod', 'Vg'];
  suffixes.forEach((suffix, i) => {
    assert.equal(formatAmount(1.5 * 1000 ** (i + 1)), `1.50${suffix}`);
    assert.equal(formatAmount(12.34 * 1000 ** (i + 1)), `12.3${suffix}`);
    assert.equal(formatAmount(999 * 1000 ** (i + 1)), `999${suffix}`);
  });
  const cases = [
    [0, '0'], [9.5, '9.5'], [9, '9'], [12.7, '12'], [999.9, '999'], [1000, '1.00K'], [1500, '1.50K'], [12345, '12.3K'],
    [1e66, '1.00e66'], [2.5e70, '2.50e70'], [Infinity, '∞'], [NaN, '∞'],
    // The decimals follow the rounded value, at each boundary of the digits rule.
    [9.94, '9.9'], [9.96, '10'], [9.99, '10'], [9994, '9.99K'], [9996, '10.0K'], [9999, '10.0K'], [10000, '10.0K'],
    [99940, '99.9K'], [99950, '100K'], [99999, '100K'], [100000, '100K'], [999999, '999K'], [9999999, '10.0M'],
    [99999999, '100M'], [9.9999e65, '999Vg'],
  ];
  for (const [n, text] of cases) assert.equal(formatAmount(n), text, String(n));
});

test('a best-score offer wins only above 0 and strictly better', () => {
  const cases = [
    // stored, offered, lower is better, new best
    [0, 5, false, true], [5, 5, false, false], [5, 4, false, false], [5, 6, false, true], [3, 0, false, false],
    [0, 0, false, false], [40, 30, true, true], [40, 40, true, false], [40, 50, true, false], [0, 50, true, true],
    [0, -1, true, false],
  ];
  for (const [stored, n, lower, want] of cases) assert.equal(beatsBest(stored, n, lower), want, `${stored} ${n} ${lower}`);
});

test('a frame counts at most 0.05 s, cut into sub-steps no longer than the limit', () => {
  const cases = [
    // elapsed, sub-step limit, steps, advanced
    [1 / 60, 1 / 120, 2, 1 / 60], [0.2, 1 / 120, 6, 0.05], [0.05, 1 / 240, 12, 0.05], [0, 1 / 120, 0, 0], [-1, 1 / 120, 0, 0],
    [0.004, 1 / 120, 1, 0.004], [0.03, 0, 1, 0.03],
  ];
  for (const [elapsed, subStep, steps, advanced] of cases) {
    const seen = [];
    const done = advanceFrame(elapsed, (h) => seen.push(h), { subStep });
    assert.equal(seen.length, steps, `${elapsed}`);
    assert.ok(Math.abs(done - advanced) < 1e-12);
    for (const h of seen) assert.ok(subStep === 0 || h <= subStep + 1e-12);
    assert.ok(Math.abs(seen.reduce((a, b) => a + b, 0) - advanced) < 1e-12);
  }
});

test('every tile line from seeded storage, choices included', () => {
  const store = {
    'vyre.arcade.snake': '12', 'vyre.arcade.2048': 'abc', 'vyre.arcade.tycoon': JSON.stringify({ dust: 1, total: 15300 }),
    'vyre.arcade.bricks': '0', 'vyre.arcade.flight': '7', 'vyre.arcade.pong.wins': '3', 'vyre.arcade.c4': JSON.stringify({ win: 2.7, loss: 1 }),
    'vyre.arcade.words': '{broken', 'vyre.arcade.noughts': JSON.stringify({ win: 4 }), 'vyre.arcade.run': '310', 'vyre.arcade.echo': '1',
    'vyre.arcade.moles': '25', 'vyre.arcade.lights': JSON.stringify({ top: 1, at: 1 }),
    'vyre.arcade.mines.size': 'medium', 'vyre.arcade.mines.hard': '200', 'vyre.arcade.mines.easy': '65',
    'vyre.arcade.pairs.size': '6', 'vyre.arcade.pairs.4': '14', 'vyre.arcade.slide.3': '40', 'vyre.arcade.slide.4': '120',
    'vyre.arcade.maze.m': '65.3', 'vyre.arcade.maze.s': '5.2', 'vyre.arcade.sudoku.easy': '245', 'vyre.arcade.sudoku.medium': 'x',
  };
  const read = (k) => (Object.hasOwn(store, k) ? store[k] : null);
  const want = {
    snake: 'Best 12', g2048: '', tycoon: '15.3K collected', bricks: '', flight: 'Best 7', meteors: '', blocks: '', pong: '3 wins',
    invaders: '', stack: '', skyhop: '', c4: '2 wins', words: '', typerain: '', mines: 'Hard 3:20', pairs: '4×4 in 14 moves',
    slide: '3×3 in 40 moves', lights: '', noughts: '4 wins', run: 'Best 310 m', echo: 'Best 1 round', moles: 'Best 25',
    maze: 'M in 1:05.3', sudoku: 'Easy in 4:05',
  };
  assert.deepEqual(k_games.map((g) => g.id), Object.keys(want));
  for (const g of k_games) assert.equal(tileLine(g.id, read), want[g.id], g.id);
  // The choice order: stored size first, then the fixed order.
  const more = {
    ...store, 'vyre.arcade.mines.medium': '90', 'vyre.arcade.slide.size': '4', 'vyre.arcade.lights': JSON.stringify({ top: 6, at: 2 }),
    'vyre.arcade.echo': '8', 'vyre.arcade.maze.l': '125', 'vyre.arcade.sudoku.hard': '3700', 'vyre.arcade.tycoon': JSON.stringify({ total: 0.5 }),
    'vyre.arcade.words': JSON.stringify({ played: 3, won: 2 }), 'vyre.arcade.mines.size': 'bogus',
  };
  const read2 = (k) => (Object.hasOwn(more, k) ? more[k] : null);
  const want2 = { mines: 'Easy 1:05', slide: '4×4 in 120 moves', lights: '5 solved', echo: 'Best 8 rounds', maze: 'L in 2:05.0', sudoku: 'Hard in 61:40', tycoon: '', words: '2 solved' };
  for (const [id, line] of Object.entries(want2)) assert.equal(tileLine(id, read2), line, id);
  assert.equal(tenthsClockText(5.25), '0:05.3');
});

test('steering keys press and release their side, in either case, and leave other keys alone', async () => {
  const { pressSteer, releaseSteer, steerOf } = await import('../src/views/settings/arcade/shared.js');
  const input = { current: { left: false, right: false } };
  for (const [key, side] of [['ArrowLeft', 'left'], ['a', 'left'], ['A', 'left'], ['ArrowRight', 'right'], ['d', 'right'], ['D', 'right']]) {
    assert.equal(pressSteer(input, { key }), true, key);
    assert.equal(input.current[side], true, key);
    assert.equal(steerOf(input.current), side === 'left' ? -1 : 1, key);
    assert.equal(releaseSteer(input, { key }), true, key);
    assert.equal(steerOf(input.current), 0, key);
  }
  input.current.left = true;
  input.current.right = true;
  assert.equal(steerOf(input.current), 0);
  for (const key of [' ', 'w', 'ArrowUp', 'Enter']) assert.equal(pressSteer({ current: {} }, { key }), false, key);
});

test('marks age by a frame counted at most as long as a stalled frame', async () => {
  const { ageMarks, k_maxFrame } = await import('../src/views/settings/arcade/stepper.js');
  const marks = [{ t: 0.01 }, { t: 0.3 }, { t: k_maxFrame }];
  const left = ageMarks(marks, 5);
  assert.deepEqual(left.map((m) => Math.round(m.t * 1000)), [250]);
  assert.deepEqual(ageMarks([{ t: 0.3 }], 0.02).map((m) => Math.round(m.t * 1000)), [280]);
});
