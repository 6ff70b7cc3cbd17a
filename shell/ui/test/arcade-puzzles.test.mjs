import assert from 'node:assert/strict';
import { test } from 'node:test';
import { mulberry32 } from '../src/views/settings/arcade/numbers.js';
import * as pairs from '../src/views/settings/arcade/rules/pairs.js';
import * as sudoku from '../src/views/settings/arcade/rules/sudoku.js';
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

test('sudoku: generated puzzles have one solution near their target', () => {
  let t = 0;
  const clock = () => (t += 20);
  for (const [level, seed] of [['easy', 1], ['medium', 2], ['hard', 3]]) {
    const g = sudoku.newGame(level, mulberry32(seed), clock);
    const givens = g.puzzle.filter(Boolean).length;
    assert.ok(givens >= sudoku.k_levels[level].givens && givens <= sudoku.k_levels[level].givens + 8, `${level}: ${givens}`);
    assert.equal(sudoku.countSolutions(g.puzzle, 2), 1);
    const found = [];
    sudoku.countSolutions(g.puzzle, 1, null, found);
    assert.deepEqual(found, g.solution);
    g.puzzle.forEach((d, i) => d && assert.equal(d, g.solution[i]));
  }
  assert.equal(sudoku.k_peers[0].length, 20);
  const clash = new Array(81).fill(0);
  clash[0] = 5;
  clash[8] = 5;
  assert.equal(sudoku.countSolutions(clash, 2), 0, 'clashing givens have no solution');
  assert.equal(sudoku.countSolutions(new Array(81).fill(0), 2), 2);
});

test('sudoku: entries, notes, undo, clashes and the save', () => {
  const g = sudoku.newGame('easy', mulberry32(7), () => 0);
  const given = g.puzzle.findIndex(Boolean);
  const empty = g.puzzle.findIndex((d) => !d);
  assert.equal(sudoku.putDigit(g, given, 1), false, 'a given takes no digit');
  const peer = sudoku.k_peers[empty].find((j) => !g.puzzle[j]);
  const d = g.solution[empty];
  sudoku.toggleNote(g, peer, d);
  sudoku.toggleNote(g, empty, 3);
  assert.equal(g.notes[peer], 1 << d);
  sudoku.putDigit(g, empty, d);
  assert.deepEqual([g.vals[empty], g.notes[empty], g.notes[peer]], [d, 0, 0]);
  assert.equal(sudoku.toggleNote(g, empty, 4), false, 'notes only in empty cells');
  sudoku.undo(g);
  assert.deepEqual([g.vals[empty], g.notes[empty], g.notes[peer]], [0, 1 << 3, 1 << d], 'undo brings the notes back');
  sudoku.putDigit(g, empty, d);
  sudoku.putDigit(g, empty, d);
  assert.equal(g.vals[empty], 0, 'the same digit again empties the cell');
  // A digit equal to a peer's clashes.
  const twin = sudoku.k_peers[empty].find((j) => g.puzzle[j]);
  sudoku.putDigit(g, empty, g.puzzle[twin]);
  assert.equal(sudoku.clashes(g, empty), true);
  assert.equal(sudoku.clashes(g, twin), true);
  sudoku.erase(g, empty);
  assert.equal(sudoku.clashes(g, twin), false);
  // Filling every cell with the solution solves it.
  g.puzzle.forEach((v, i) => !v && sudoku.putDigit(g, i, g.solution[i]));
  assert.equal(g.done, true);
  assert.equal([1, 2, 3, 4, 5, 6, 7, 8, 9].map((n) => sudoku.leftToPlace(g, n)).join(), '0,0,0,0,0,0,0,0,0');
  // Undo keeps at most 300 changes.
  const u = sudoku.newGame('easy', mulberry32(8), () => 0);
  const cell = u.puzzle.findIndex((v) => !v);
  for (let k = 0; k < 400; k += 1) sudoku.toggleNote(u, cell, 1);
  assert.equal(u.undo.length, 300);
  // The save round-trips; a broken one counts as absent.
  const back = sudoku.parseSave(sudoku.saveText(u));
  assert.deepEqual([back.lvl, back.notes, back.vals, back.puzzle], [u.lvl, u.notes, u.vals, u.puzzle]);
  for (const bad of ['{', JSON.stringify({ ...JSON.parse(sudoku.saveText(u)), lvl: 'expert' }), JSON.stringify({ ...JSON.parse(sudoku.saveText(u)), notes: [1023, ...u.notes.slice(1)] }), JSON.stringify({ ...JSON.parse(sudoku.saveText(u)), vals: u.vals.slice(1) })]) {
    assert.equal(sudoku.parseSave(bad), null);
  }
});
