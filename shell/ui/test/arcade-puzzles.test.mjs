import assert from 'node:assert/strict';
import { test } from 'node:test';
import { mulberry32 } from '../src/views/settings/arcade/numbers.js';
import * as pairs from '../src/views/settings/arcade/rules/pairs.js';
import * as slide from '../src/views/settings/arcade/rules/slide.js';
import * as lights from '../src/views/settings/arcade/rules/lights.js';
import * as maze from '../src/views/settings/arcade/rules/maze.js';
import * as mines from '../src/views/settings/arcade/rules/mines.js';

test('mines: the first opening is always safe and opens at least the cell', () => {
  for (const size of ['easy', 'medium', 'hard']) {
    for (let seed = 1; seed <= 30; seed += 1) {
      const g = mines.newGame(size);
      const at = (seed * 37) % g.cells.length;
      const what = mines.open(g, at, mulberry32(seed));
      assert.ok(what === 'laid' || what === 'won', `${size} ${seed}`);
      assert.equal(g.cells.filter((c) => c.mine).length, g.mines);
      assert.ok(g.cells[at].open && !g.cells[at].mine);
      for (const j of mines.neighbours(g, at)) assert.equal(g.cells[j].mine, false);
    }
  }
  assert.deepEqual(['hard', 'medium', 'x', null].map(mines.sizeOf), ['hard', 'medium', 'easy', 'easy']);
  // A board too small for a free ring keeps only the cell itself free.
  const tiny = { ...mines.newGame('easy'), cols: 3, rows: 3, mines: 5 };
  tiny.cells = tiny.cells.slice(0, 9);
  mines.layMines(tiny, 4, mulberry32(3));
  assert.equal(tiny.cells[4].mine, false);
  assert.equal(tiny.cells.filter((c) => c.mine).length, 5);
});

// A laid 9 by 9 field with mines at the given cells.
function field(mineCells) {
  const g = mines.newGame('easy');
  g.mines = mineCells.length;
  mineCells.forEach((i) => (g.cells[i].mine = true));
  g.cells.forEach((c, i) => (c.n = mines.neighbours(g, i).filter((j) => g.cells[j].mine).length));
  g.laid = true;
  return g;
}

test('mines: chords, flags, winning and losing', () => {
  // Mines at (0,0) and (2,0); the cell (1,1) shows 2.
  const g = field([0, 2]);
  assert.equal(mines.toggleFlag(mines.newGame('easy'), 0), false, 'flags are ignored before the first opening');
  mines.open(g, 10, Math.random);
  assert.equal(g.cells[10].n, 2);
  mines.toggleFlag(g, 0);
  assert.equal(mines.open(g, 10, Math.random), '', 'too few flags: nothing happens');
  assert.equal(g.cells[1].open, false);
  mines.toggleFlag(g, 2);
  mines.open(g, 10, Math.random);
  assert.equal(g.cells[1].open, true, 'the chord opens the other neighbours');
  assert.equal(mines.minesLeft(g), 0);
  // A wrong flag makes a chord open a mine: lost on that mine, the wrong flag marked.
  const w = field([0, 2]);
  mines.open(w, 10, Math.random);
  mines.toggleFlag(w, 0);
  mines.toggleFlag(w, 1);
  assert.equal(mines.open(w, 10, Math.random), 'lost');
  assert.equal(w.boom, 2);
  assert.equal(mines.wrongFlag(w, w.cells[1]), true);
  assert.equal(w.cells[0].open, false, 'a flagged mine stays flagged');
  // Opening every safe cell wins and flags every mine.
  const v = field([80]);
  assert.equal(mines.open(v, 0, Math.random), 'won');
  assert.equal(v.cells[80].flag, true);
  // A plain mine loses.
  const l = field([40]);
  assert.equal(mines.open(l, 40, Math.random), 'lost');
});

test('pairs: dealing, moves, misses and a third card', () => {
  for (const size of [4, 6]) {
    const g = pairs.deal(size, mulberry32(size));
    assert.equal(g.cards.length, size * size);
    const counts = {};
    for (const c of g.cards) counts[c.face] = (counts[c.face] ?? 0) + 1;
    assert.equal(Object.keys(counts).length, (size * size) / 2);
    assert.ok(Object.values(counts).every((n) => n === 2));
  }
  assert.deepEqual(['6', '4', 'x', null].map(pairs.sizeOf), [6, 4, 4, 4]);
  assert.deepEqual([0, 1, 9, 17].map(pairs.faceHue), [0, 20, 180, 340]);
  const g = pairs.deal(4, mulberry32(5));
  const a = 0;
  const twin = g.cards.findIndex((c, i) => i !== a && c.face === g.cards[a].face);
  const other = g.cards.findIndex((c) => c.face !== g.cards[a].face);
  assert.equal(pairs.turn(g, a), 'first');
  assert.equal(pairs.turn(g, a), '', 'the same card twice counts nothing');
  assert.equal(g.moves, 0);
  assert.equal(pairs.turn(g, other), 'miss');
  assert.equal(g.moves, 1);
  // A third card within the miss's time turns the miss down at once and starts a new pair.
  assert.equal(pairs.turn(g, twin), 'first');
  assert.deepEqual([g.cards[a].up, g.cards[other].up, g.cards[twin].up], [false, false, true]);
  assert.equal(pairs.turn(g, a), 'match');
  assert.deepEqual([g.moves, g.found, g.cards[a].found], [2, 1, true]);
  // Finding them all wins.
  const w = pairs.deal(4, mulberry32(9));
  for (let face = 0; face < 18; face += 1) {
    const at = w.cards.flatMap((c, i) => (c.face === face ? [i] : []));
    if (at.length) {
      pairs.turn(w, at[0]);
      pairs.turn(w, at[1]);
    }
  }
  assert.deepEqual([pairs.won(w), w.moves], [true, 8]);
});

// Whether the board can reach the solved one, by a search over the 3 by 3 positions.
function reachable(tiles) {
  const goal = slide.solvedBoard(3).join();
  const seen = new Set([tiles.join()]);
  let frontier = [tiles];
  while (frontier.length) {
    const next = [];
    for (const t of frontier) {
      if (t.join() === goal) return true;
      for (const key of ['left', 'right', 'up', 'down']) {
        const i = slide.keyTile(t, 3, key);
        if (i < 0) continue;
        const u = t.slice();
        slide.press(u, 3, i);
        const k = u.join();
        if (!seen.has(k)) {
          seen.add(k);
          next.push(u);
        }
      }
    }
    frontier = next;
  }
  return false;
}

test('slide: shuffles are always solvable and never solved', () => {
  for (let seed = 1; seed <= 40; seed += 1) {
    for (const n of [3, 4]) {
      const t = slide.shuffleBoard(n, mulberry32(seed));
      assert.equal(slide.solvable(t, n), true);
      assert.equal(slide.isSolved(t), false);
      assert.deepEqual([...t].sort((a, b) => a - b), [...Array(n * n).keys()]);
    }
  }
  for (let seed = 1; seed <= 6; seed += 1) assert.ok(reachable(slide.shuffleBoard(3, mulberry32(seed))));
  // The parity rule against a search: 1 2 3 / 4 5 6 / 8 7 _ cannot be solved.
  assert.equal(slide.solvable([1, 2, 3, 4, 5, 6, 8, 7, 0], 3), false);
  assert.equal(reachable([1, 2, 3, 4, 5, 6, 8, 7, 0]), false);
  assert.equal(slide.solvable([1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 14, 0], 4), false);
  assert.equal(slide.solvable([1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0, 15], 4), true);
  // A whole row slides; a tile out of line does nothing.
  const t = [1, 2, 3, 4, 5, 6, 0, 7, 8];
  assert.equal(slide.press(t, 3, 8), 2);
  assert.deepEqual(t, [1, 2, 3, 4, 5, 6, 7, 8, 0]);
  assert.equal(slide.press(t, 3, 0), 0);
  assert.equal(slide.press(t, 3, 2), 2);
  assert.deepEqual(t, [1, 2, 0, 4, 5, 3, 7, 8, 6]);
  assert.deepEqual(['left', 'right', 'up', 'down'].map((k) => slide.keyTile(t, 3, k)), [-1, 1, 5, -1]);
  assert.deepEqual(['4', '3', 'x'].map(slide.sizeOf), [4, 3, 3]);
});

test('lights: taps per level, a lit board, par within the taps, the kept progress', () => {
  const cases = [[1, 3], [2, 3], [3, 4], [10, 7], [20, 12], [21, 13], [60, 13]];
  for (const [L, k] of cases) assert.equal(lights.tapsOf(L), k, String(L));
  for (let L = 1; L <= 40; L += 1) {
    const { board, tapped } = lights.buildLevel(L);
    assert.equal(tapped.length, lights.tapsOf(L));
    assert.equal(new Set(tapped).size, tapped.length);
    assert.equal(lights.dark(board), false);
    const p = lights.par(board);
    assert.ok(p >= 1 && p <= tapped.length, `level ${L}: par ${p}`);
  }
  // The same on every machine: the seed is a 32-bit product.
  assert.equal(lights.levelSeed(1), (2654435761 ^ 5370206) >>> 0);
  assert.deepEqual(lights.buildLevel(7), lights.buildLevel(7));
  // Par is the least: a board from one tap has par 1.
  const one = new Array(25).fill(0);
  lights.tap(one, 12);
  assert.equal(lights.par(one), 1);
  assert.deepEqual(lights.parseProgress('{"top":5,"at":9}'), { top: 5, at: 5 });
  assert.deepEqual(lights.parseProgress('{"top":0,"at":0}'), { top: 1, at: 1 });
  assert.deepEqual(lights.parseProgress('nope'), { top: 1, at: 1 });
  assert.deepEqual(lights.afterSolve({ top: 3, at: 3 }, 3), { top: 4, at: 3 });
  assert.deepEqual(lights.afterSolve({ top: 3, at: 2 }, 2), { top: 3, at: 2 });
});

test('maze: every cell reached by one path, and runs to the next junction', () => {
  for (const [id, { cols, rows }] of Object.entries(maze.k_sizes)) {
    for (let seed = 1; seed <= 5; seed += 1) {
      const m = maze.carve(cols, rows, mulberry32(seed));
      assert.equal(maze.reachable(m), cols * rows, `${id} ${seed}`);
      assert.equal(maze.openWalls(m), cols * rows - 1, 'a tree: one path between any two cells');
    }
  }
  assert.deepEqual(['s', 'l', 'x'].map(maze.sizeOf), ['s', 'l', 'm']);
  // A hand-made 3 by 2 maze: 0 → 1 → 2 ↓ 5, and 1 ↓ 4 ← 3.
  //   bits: up 1, right 2, down 4, left 8
  const m = { cols: 3, rows: 2, cells: [2, 8 | 2 | 4, 8 | 4, 2, 1 | 8, 1] };
  assert.equal(maze.stepFrom(m, 0, 'down'), -1, 'a wall');
  assert.deepEqual(maze.runFrom(m, 0, 'right'), [1], 'stops at the junction');
  assert.deepEqual(maze.runFrom(m, 1, 'right'), [2, 5], 'round the bend to the flag');
  assert.deepEqual(maze.runFrom(m, 3, 'right'), [4, 1], 'from a dead end to the next junction');
});
