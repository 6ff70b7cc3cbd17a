import assert from 'node:assert/strict';
import { test } from 'node:test';
import * as bricks from '../src/views/settings/arcade/rules/bricks.js';

const near = (a, b, eps = 1e-9) => Math.abs(a - b) < eps;

test('bricks: rows, holes and two-hit rows by level; speeds', () => {
  const cases = [
    // level, rows, bricks, two-hit bricks
    [1, 5, 50, 0], [2, 6, 48, 8], [3, 7, 60, 10], [4, 8, 80, 10], [5, 8, 64, 8], [6, 8, 68, 10],
  ];
  for (const [level, rows, count, twoHit] of cases) {
    const w = bricks.wall(level);
    assert.equal(Math.max(...w.map((b) => b.r)) + 1, rows, `rows ${level}`);
    assert.equal(w.length, count, `count ${level}`);
    assert.equal(w.filter((b) => b.hits === 2).length, twoHit, `two-hit ${level}`);
  }
  const three = bricks.wall(3);
  assert.ok(!three.some((b) => (b.c === 2 || b.c === 7) && b.r >= 2));
  assert.ok(three.some((b) => b.c === 2 && b.r === 1));
  const two = bricks.wall(2);
  assert.ok(!two.some((b) => (b.c + b.r) % 5 === 4));
  const b = two.find((x) => x.c === 2 && x.r === 1);
  assert.ok(near(b.x, 14 + 45.7 * 2) && b.y === 66 && b.w === 40.7 && b.h === 15);
  assert.deepEqual([1, 2, 6, 7, 20].map(bricks.levelSpeed), [250, 272, 360, 380, 380]);
});

test('bricks: the paddle sets the angle from the hit offset and keeps the speed', () => {
  const cases = [
    // ball x against a paddle at 240 of width 76, the angle from vertical
    [240, 0], [278, 1.05], [202, -1.05], [259, 0.525], [283, 1.05],
  ];
  for (const [x, angle] of cases) {
    const ball = { x, y: 333, vx: 30, vy: 200 };
    assert.equal(bricks.paddleBounce(ball, { x: 240, w: 76 }), true, String(x));
    assert.ok(near(Math.atan2(ball.vx, -ball.vy), angle), `${x}: ${Math.atan2(ball.vx, -ball.vy)}`);
    assert.ok(near(Math.hypot(ball.vx, ball.vy), Math.hypot(30, 200)));
    assert.equal(ball.y, 331);
  }
  for (const ball of [{ x: 284, y: 333, vx: 0, vy: 200 }, { x: 240, y: 333, vx: 0, vy: -200 }, { x: 240, y: 349, vx: 0, vy: 200 }]) {
    assert.equal(bricks.paddleBounce({ ...ball }, { x: 240, w: 76 }), false, JSON.stringify(ball));
  }
  const brick = { x: 100, y: 100, w: 40, h: 15 };
  assert.deepEqual([{ x: 120, y: 96 }, { x: 96, y: 108 }, { x: 97, y: 98 }, { x: 98, y: 96 }].map((b) => bricks.bounceAxis(b, brick)), ['y', 'x', 'x', 'y']);
});

test('bricks: capsules, lives and the next level', () => {
  const g = bricks.newGame();
  bricks.catchCapsule(g, 'multi');
  assert.equal(g.balls.length, 1, 'a multi capsule does nothing while the ball waits');
  bricks.launch(g, () => 0.5);
  assert.ok(near(g.balls[0].vy, -250) && near(g.balls[0].vx, 0));
  bricks.catchCapsule(g, 'multi');
  assert.equal(g.balls.length, 3);
  bricks.catchCapsule(g, 'multi');
  assert.equal(g.balls.length, 9, 'at most nine balls');
  for (let i = 0; i < 4; i += 1) bricks.catchCapsule(g, 'life');
  assert.equal(g.lives, 5);
  bricks.catchCapsule(g, 'wide');
  bricks.catchCapsule(g, 'slow');
  assert.deepEqual([g.wide, g.slow], [12, 8]);
  // Losing every ball costs a life and ends the effects.
  g.balls = [{ x: 100, y: 390, vx: 0, vy: 100, waiting: false }];
  const events = bricks.step(g, 1 / 240, { move: 0, pointer: null }, () => 0.99);
  assert.ok(events.some((e) => e.kind === 'lost'));
  assert.deepEqual([g.lives, g.wide, g.slow, bricks.waiting(g)], [4, 0, 0, true]);
  // Clearing the wall: level 2, 100 points, a fresh wall with a waiting ball.
  const h = bricks.newGame();
  h.bricks = [{ c: 0, r: 0, x: 200, y: 200, w: 40.7, h: 15, hits: 1 }];
  h.balls = [{ x: 220, y: 219, vx: 0, vy: -200, waiting: false }];
  bricks.step(h, 1 / 240, { move: 0, pointer: null }, () => 0.99);
  assert.deepEqual([h.level, h.score, h.bricks.length, h.banner, bricks.waiting(h)], [2, 10 + 100, 48, 1.6, true]);
  // A capsule drawn with chance 0.13 from the kinds in turn.
  const k = bricks.newGame();
  k.bricks = [{ c: 0, r: 0, x: 200, y: 200, w: 40.7, h: 15, hits: 1 }, { c: 1, r: 0, x: 10, y: 10, w: 40.7, h: 15, hits: 1 }];
  k.balls = [{ x: 220, y: 219, vx: 0, vy: -200, waiting: false }];
  const draws = [0.1, 5.5 / 6];
  bricks.step(k, 1 / 240, { move: 0, pointer: null }, () => draws.shift());
  assert.deepEqual(k.capsules.map((c) => c.kind), ['life']);
  assert.ok(near(Math.hypot(k.balls[0].vx, k.balls[0].vy), 200 * 1.012));
});
