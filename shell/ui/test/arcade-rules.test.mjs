import assert from 'node:assert/strict';
import { test } from 'node:test';
import { mulberry32 } from '../src/views/settings/arcade/numbers.js';
import * as snake from '../src/views/settings/arcade/rules/snake.js';
import * as g2048 from '../src/views/settings/arcade/rules/g2048.js';
import * as noughts from '../src/views/settings/arcade/rules/noughts.js';
import * as c4 from '../src/views/settings/arcade/rules/connect4.js';

test('snake: start, step intervals, the turn queue and growth', () => {
  const s = snake.newSnake();
  assert.deepEqual(s.body, [[5, 7], [4, 7], [3, 7]]);
  assert.deepEqual([s.dir, s.apple, s.score], ['right', [12, 7], 0]);
  assert.deepEqual(['slow', 'fast', 'normal', 'other', null].map(snake.speedOf), ['slow', 'fast', 'normal', 'normal', 'normal']);
  // Reverse and same as the last queued are refused; at most three wait.
  const cases = [['left', false], ['right', false], ['up', true], ['down', false], ['up', false], ['left', true], ['down', true], ['right', false]];
  for (const [dir, taken] of cases) assert.equal(snake.queueTurn(s, dir), taken, dir);
  assert.deepEqual(s.queue, ['up', 'left', 'down']);
  assert.equal(snake.queueTurn(s, 'right'), false, 'a fourth turn waits for room');
  // One turn per step.
  const t = snake.newSnake();
  snake.queueTurn(t, 'up');
  snake.queueTurn(t, 'left');
  snake.step(t, Math.random);
  assert.deepEqual(t.body[0], [5, 6]);
  snake.step(t, Math.random);
  assert.deepEqual(t.body[0], [4, 6]);
  // Steps fall due by the clock, the fraction carried over.
  for (const [speed, ms, steps] of [['slow', 299, 1], ['normal', 224, 2], ['fast', 78 * 3 + 1, 3]]) {
    const u = snake.newSnake();
    let n = 0;
    snake.advance(u, ms, speed, Math.random, () => (n += 1));
    assert.equal(n, steps, speed);
  }
  // Eating grows by one and puts the apple on a free cell.
  const e = snake.newSnake();
  e.apple = [6, 7];
  assert.equal(snake.step(e, mulberry32(3)), 'eat');
  assert.equal(e.body.length, 4);
  assert.equal(e.score, 1);
  assert.ok(!e.body.some(([x, y]) => x === e.apple[0] && y === e.apple[1]));
});

test('snake: walls and the body end the game; the leaving tail cell is free unless the head eats there', () => {
  const wall = snake.newSnake();
  wall.body = [[16, 0], [15, 0], [14, 0]];
  assert.equal(snake.step(wall, Math.random), 'crash');
  // A ring of four: the head moves into the tail's cell.
  const ring = () => {
    const s = snake.newSnake();
    s.body = [[5, 5], [5, 6], [6, 6], [6, 5]];
    s.dir = 'right';
    s.apple = [0, 0];
    return s;
  };
  assert.equal(snake.step(ring(), Math.random), 'move');
  const eating = ring();
  eating.apple = [6, 5];
  assert.equal(snake.step(eating, Math.random), 'crash');
});

test('2048: merges once per tile, scores the merged values, adds no tile to a stuck move', () => {
  const cases = [
    [[2, 2, 2, 2], [4, 4, 0, 0], 8], [[4, 4, 8, 0], [8, 8, 0, 0], 8], [[2, 0, 2, 4], [4, 4, 0, 0], 4],
    [[0, 0, 0, 2], [2, 0, 0, 0], 0], [[2, 4, 8, 16], [2, 4, 8, 16], 0], [[8, 8, 8, 0], [16, 8, 0, 0], 16],
  ];
  for (const [line, want, gained] of cases) assert.deepEqual(g2048.slideLine(line), { line: want, gained }, line.join());
  const cells = [2, 2, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4];
  assert.deepEqual(g2048.move(cells, 'right').cells.slice(0, 4), [0, 0, 4, 4]);
  assert.deepEqual(g2048.move(cells, 'down').cells.slice(12), [2, 2, 2, 4]);
  const stuck = [2, 4, 2, 4, 4, 2, 4, 2, 2, 4, 2, 4, 4, 2, 4, 2];
  for (const dir of ['left', 'right', 'up', 'down']) assert.equal(g2048.move(stuck, dir).moved, false);
  assert.equal(g2048.canMove(stuck), false);
  const board = g2048.newBoard(mulberry32(9));
  assert.equal(board.filter(Boolean).length, 2);
  assert.ok(board.filter(Boolean).every((v) => v === 2 || v === 4));
});

test('2048: a save is restored only when it has 16 cells and a tile', () => {
  const good = { cells: [2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2048], score: 9000, kept: true };
  assert.deepEqual(g2048.parseSave(JSON.stringify(good)), good);
  assert.deepEqual(g2048.parseSave(g2048.saveText(good)), good);
  for (const bad of ['{', '[]', JSON.stringify({ cells: new Array(16).fill(0) }), JSON.stringify({ cells: [2, 2] }), JSON.stringify({ cells: [...new Array(15).fill(0), 'x'] })]) {
    assert.equal(g2048.parseSave(bad), null, bad);
  }
  assert.equal(g2048.reached2048(good.cells), true);
});

// Every line of play where the computer moves on hard, from both starts.
function playAll(board, toMove, random, seen) {
  const w = noughts.winner(board);
  if (w || noughts.full(board)) {
    assert.notEqual(w?.who, 'x', `the player won ${board.join('')}`);
    seen.ends += 1;
    return;
  }
  if (toMove === 'o') {
    const i = noughts.hardMove(board, random);
    const next = board.slice();
    next[i] = 'o';
    playAll(next, 'x', random, seen);
    return;
  }
  for (const i of noughts.emptyCells(board)) {
    const next = board.slice();
    next[i] = 'x';
    playAll(next, 'o', random, seen);
  }
}

test('noughts on hard never loses over every line of play, and takes a win it has', () => {
  const random = mulberry32(1);
  const seen = { ends: 0 };
  playAll(new Array(9).fill(''), 'x', random, seen);
  playAll(new Array(9).fill(''), 'o', random, seen);
  assert.ok(seen.ends > 100);
  // o can win at 2 or block at 5; the win is taken, every time.
  const board = ['o', 'o', '', 'x', 'x', '', '', '', ''];
  for (let k = 0; k < 20; k += 1) assert.equal(noughts.hardMove(board, random), 2);
  const scores = noughts.moveScores(board);
  assert.equal(scores[2], 9);
  assert.deepEqual(noughts.moveScores(board), noughts.moveScores(board, 'o', false));
});

test('noughts on easy may miss a win and a block; the record reads unreadable counts as zeros', () => {
  const board = ['o', 'o', '', 'x', 'x', '', '', '', ''];
  // Draws: win chance fails (0.9), block chance fails (0.9), then a random cell (0.99 → the last).
  const draws = [0.9, 0.9, 0.99];
  const random = () => draws.shift();
  assert.equal(noughts.easyMove(board, random), 8);
  assert.equal(noughts.easyMove(board, () => 0.1), 2);
  const blockOnly = ['o', '', '', 'x', 'x', '', '', '', ''];
  assert.equal(noughts.easyMove(blockOnly, () => 0.2), 5);
  assert.deepEqual(noughts.parseRecord('{"win":2.8,"loss":"3","draw":-1}'), { win: 2, loss: 3, draw: 0 });
  assert.deepEqual(noughts.parseRecord('nope'), { win: 0, loss: 0, draw: 0 });
});

const dropAll = (moves) => {
  const g = c4.newGame();
  moves.forEach((col, i) => c4.play(g, col, (i % 2) + 1));
  return g;
};

test('connect four: column order, full columns, the windows and their scores', () => {
  assert.equal(c4.k_windows.length, 69);
  assert.deepEqual(c4.k_order, [3, 2, 4, 1, 5, 0, 6]);
  const g = dropAll([0, 0, 0, 0, 0, 0]);
  assert.equal(c4.canPlay(g, 0), false);
  assert.equal(c4.columnScores(g, 1, 2)[0], null);
  const cases = [
    // discs as [col, row, who], side to move, score
    [[], 1, 0],
    [[[3, 0, 1]], 1, 3 + 0],
    [[[0, 0, 1], [1, 0, 1]], 1, 2],
    [[[0, 0, 1], [1, 0, 1], [2, 0, 1]], 1, 6 + 2],
    [[[0, 0, 2], [1, 0, 2], [2, 0, 2]], 1, -8 - 2],
    [[[3, 0, 1], [3, 1, 1], [3, 2, 1]], 1, 9 + 6 + 2],
    [[[0, 0, 1], [1, 0, 2]], 1, 0],
  ];
  for (const [discs, who, want] of cases) {
    const cells = new Array(42).fill(0);
    for (const [c, r, p] of discs) cells[c * 6 + r] = p;
    assert.equal(c4.evaluate(cells, who), want, JSON.stringify(discs));
  }
});

test('connect four: a won position scores 100000 plus the depth left, and the search takes wins and blocks', () => {
  // The player (1) has three across the bottom: the computer must block at 3.
  const g = dropAll([0, 6, 1, 6, 2]);
  for (const level of ['normal', 'hard']) assert.equal(c4.computerMove(g, level, mulberry32(2)), 3, level);
  // The computer (2) has three up column 6: it wins at once.
  const w = dropAll([0, 6, 1, 6, 0, 6, 5]);
  const scores = c4.columnScores(w, 2, 4);
  assert.equal(scores[6], 100000 + 3);
  assert.equal(c4.computerMove(w, 'hard', mulberry32(4)), 6);
  // Pruning changes no value.
  const mid = dropAll([3, 3, 2, 4, 2, 2, 4]);
  assert.deepEqual(c4.columnScores(mid, 2, 5, true), c4.columnScores(mid, 2, 5, false));
  assert.equal(c4.k_depth.hard, 6);
  // Easy plays at random with chance 0.3 (a legal column every time).
  const full0 = dropAll([0, 0, 0, 0, 0, 0]);
  assert.notEqual(c4.computerMove(full0, 'easy', () => 0.05), 0);
});
