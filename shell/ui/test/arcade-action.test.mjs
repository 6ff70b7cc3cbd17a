import assert from 'node:assert/strict';
import { test } from 'node:test';
import * as blocks from '../src/views/settings/arcade/rules/blocks.js';
import * as bricks from '../src/views/settings/arcade/rules/bricks.js';
import * as flight from '../src/views/settings/arcade/rules/flight.js';
import * as invaders from '../src/views/settings/arcade/rules/invaders.js';
import * as meteors from '../src/views/settings/arcade/rules/meteors.js';
import * as pong from '../src/views/settings/arcade/rules/pong.js';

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

test('night flight: speed, gap and towers', () => {
  const cases = [
    // score, world speed, gap
    [0, 150, 124], [10, 172, 113], [29, 213.8, 92.1], [30, 215, 92], [60, 215, 92],
  ];
  for (const [score, speed, gap] of cases) {
    assert.ok(near(flight.worldSpeed(score), speed), `speed ${score}`);
    assert.ok(near(flight.gapSize(score), gap), `gap ${score}`);
  }
  // The gap centre moves by up to 95 and stays on the field.
  assert.ok(near(flight.nextCentre(160, 124, () => 1), 236));
  assert.ok(near(flight.nextCentre(250, 124, () => 1), 298 - 62));
  assert.ok(near(flight.nextCentre(60, 124, () => 0), 36 + 62));
  const g = flight.newGame(576);
  g.y = 100;
  flight.step(g, 1 / 120, () => 0.5);
  assert.equal(g.towers.length, 1);
  assert.ok(near(g.towers[0].x, 586));
  // The next tower waits until the last is 200 from the right edge, then comes 200 behind it.
  g.towers[0].x = 377;
  flight.step(g, 1 / 120, () => 0.5);
  assert.equal(g.towers.length, 2);
  assert.ok(near(g.towers[1].x, 586));
  // Passing a tower scores; touching one crashes.
  const p = flight.newGame(576);
  p.y = 180;
  p.towers = [{ x: p.birdX - 11 - 54 - 0.1 + 1.25, top: 100, bottom: 260, scored: false }];
  assert.equal(flight.step(p, 1 / 120, () => 0.5), 'score');
  const c = flight.newGame(576);
  c.towers = [{ x: c.birdX + 5, top: c.y + 20, bottom: c.y + 150, scored: false }];
  c.y = c.towers[0].top + 5;
  assert.equal(flight.step(c, 1 / 120, () => 0.5), 'crash');
  assert.equal(c.state, 'falling');
  assert.ok(c.vy <= -160);
  // The top stops the bird; the ground crashes it.
  const t = flight.newGame(576);
  t.y = 11.5;
  t.vy = -300;
  flight.step(t, 1 / 120, () => 0.5);
  assert.deepEqual([t.y, t.vy], [11, 0]);
  t.y = 322.9;
  t.vy = 100;
  assert.equal(flight.step(t, 1 / 120, () => 0.5), 'crash');
});

test('meteors: sizes, points, splits and difficulty', () => {
  const cases = [
    // random value, difficulty, size
    [0.41, 0, 'small'], [0.42, 0, 'medium'], [0.3, 1, 'medium'], [0.29, 1, 'small'], [0.79, 0.5, 'medium'], [0.8, 0, 'large'],
  ];
  for (const [value, n, size] of cases) assert.equal(meteors.sizeFor(value, n), size, `${value} ${n}`);
  assert.deepEqual([0, 75, 150, 300].map(meteors.difficulty), [0, 0.5, 1, 1]);
  assert.deepEqual([0, 19.9, 20, 61].map(meteors.waveOf), [1, 1, 2, 4]);
  assert.ok(near(meteors.spawnGap(1, () => 0), 0.55 * 0.38));
  const g = meteors.newGame();
  const big = meteors.makeRock('large', 200, 100, 0, 60, () => 0.5);
  g.rocks.push(big);
  for (let k = 0; k < 3; k += 1) assert.equal(meteors.hitRock(g, big, () => 0.5), 0);
  assert.equal(meteors.hitRock(g, big, () => 0.5), 40, 'a large rock takes four hits');
  assert.deepEqual(g.rocks.map((r) => [r.size, r.x]), [['medium', 200 - 0.4 * 23], ['medium', 200 + 0.4 * 23]]);
  assert.ok(g.rocks[0].vx < 0 && g.rocks[1].vx > 0);
  const small = g.rocks[0];
  small.size = 'small';
  small.hits = 1;
  assert.equal(meteors.hitRock(g, small, () => 0.5), 10);
  assert.equal(g.rocks.length, 1, 'a small rock does not split');
  assert.equal(g.score, 50);
});

test('meteors: a rock that slips past costs nothing; a shield takes exactly one hit', () => {
  const g = meteors.newGame();
  g.nextRock = 99;
  g.rocks.push(meteors.makeRock('small', 40, 399.5, 0, 80, () => 0.5));
  meteors.step(g, 1 / 60, { move: 0, target: null }, () => 0.5);
  assert.deepEqual([g.rocks.length, g.lives], [0, 3]);
  meteors.catchPower(g, 'shield');
  assert.equal(meteors.shipHit(g), 'shield');
  assert.deepEqual([g.lives, g.safe], [3, 0.6]);
  g.rapid = 5;
  assert.equal(meteors.shipHit(g), 'hit');
  assert.deepEqual([g.lives, g.safe, g.rapid], [2, 1.8, 0]);
  // Inside the safe time a rock on the ship is not checked.
  g.rocks.push(meteors.makeRock('large', g.ship.x, meteors.k_shipY, 0, 0, () => 0.5));
  meteors.step(g, 1 / 120, { move: 0, target: null }, () => 0.5);
  assert.equal(g.lives, 2);
  g.lives = 1;
  g.safe = 0;
  assert.equal(meteors.shipHit(g), 'over');
  // The ship fires by itself, three shots with spread fire.
  const f = meteors.newGame();
  f.nextRock = 99;
  f.spread = 8;
  meteors.step(f, 1 / 120, { move: 0, target: null }, () => 0.5);
  assert.deepEqual(f.shots.map((s) => s.vx), [-110, 0, 110]);
});

const emptyWell = () => Array.from({ length: 20 }, () => new Array(10).fill(0));

test('blocks: spawn places, gravity by level, the lock delay and its resets', () => {
  const g = blocks.newGame(() => 0);
  assert.equal(g.queue.length, 4);
  const first = g.piece;
  assert.equal(first.x, Math.floor((10 - first.m.length) / 2));
  assert.equal(first.y, first.type === 'I' ? -1 : 0);
  const cases = [[1, 800], [2, 672], [5, 800 * 0.84 ** 4], [30, 55]];
  for (const [level, ms] of cases) assert.ok(near(blocks.gravityMs(level), ms), String(level));
  // One bag holds all seven.
  assert.deepEqual(blocks.shuffledBag(Math.random).sort(), ['I', 'J', 'L', 'O', 'S', 'T', 'Z']);
  // Resting on the floor locks after 450 ms; moving restarts that at most 12 times.
  const r = blocks.newGame(() => 0);
  r.piece = { type: 'O', m: [[1, 1], [1, 1]], x: 0, y: 18 };
  blocks.advance(r, 449, () => 0);
  assert.equal(r.well[19][0], 0);
  for (let k = 0; k < 12; k += 1) {
    blocks.shift(r, k % 2 ? -1 : 1);
    blocks.advance(r, 400, () => 0);
  }
  assert.equal(r.well[19][0] || r.well[19][1], 0, 'still moving after twelve resets');
  blocks.shift(r, 1);
  blocks.advance(r, 450, () => 0);
  assert.ok(r.well[19].some(Boolean), 'the thirteenth move no longer resets');
});

test('blocks: O never turns, kicks in their order, a turn that fits nowhere is refused', () => {
  const g = blocks.newGame(() => 0);
  g.piece = { type: 'O', m: [[1, 1], [1, 1]], x: 4, y: 5 };
  assert.equal(blocks.turn(g, true), false);
  // A T against the left wall turns with the first offset that fits.
  g.piece = { type: 'T', m: blocks.turnMatrix(blocks.k_pieces.T.m, false), x: -1, y: 5 };
  assert.equal(blocks.turn(g, true), true);
  assert.equal(g.piece.x, 0, 'kicked one column right');
  // In a shaft one column wide no offset fits.
  const t = blocks.newGame(() => 0);
  t.well = emptyWell().map((row) => row.map((_, c) => (c === 4 ? 0 : 'Z')));
  t.piece = { type: 'I', m: blocks.turnMatrix(blocks.k_pieces.I.m, true), x: 2, y: 4 };
  const before = JSON.stringify(t.piece);
  assert.equal(blocks.turn(t, true), false);
  assert.equal(JSON.stringify(t.piece), before);
  assert.deepEqual(blocks.turnMatrix([[1, 0], [0, 0]], true), [[0, 1], [0, 0]]);
});

test('blocks: drops and lines score by the level; hold once per piece', () => {
  const g = blocks.newGame(() => 0);
  g.level = 2;
  g.lines = 10;
  g.well = emptyWell().map((row, r) => (r >= 16 ? row.map((_, c) => (c === 0 ? 0 : 'Z')) : row));
  g.piece = { type: 'I', m: blocks.turnMatrix(blocks.k_pieces.I.m, true), x: -2, y: 0 };
  const rows = blocks.hardDrop(g, () => 0);
  assert.equal(rows, 16);
  assert.equal(g.score, 32 + 1600, 'four rows at level 2 score 1600');
  assert.deepEqual([g.lines, g.level], [14, 2]);
  assert.ok(g.clearing);
  blocks.advance(g, 209, () => 0);
  assert.ok(g.clearing, 'the rows stay for 210 ms');
  blocks.advance(g, 1, () => 0);
  assert.equal(g.clearing, null);
  assert.ok(g.well.every((row) => row.every((v) => !v)));
  const s = blocks.newGame(() => 0);
  const y = s.piece.y;
  assert.equal(blocks.softDrop(s), true);
  assert.deepEqual([s.piece.y, s.score], [y + 1, 1]);
  const h = blocks.newGame(() => 0);
  const held = h.piece.type;
  const next = h.queue[0];
  assert.equal(blocks.hold(h, () => 0), true);
  assert.deepEqual([h.hold, h.piece.type], [held, next]);
  assert.equal(blocks.hold(h, () => 0), false, 'once per piece');
  for (const [n, points] of [[1, 100], [2, 300], [3, 500], [4, 800]]) {
    const k = blocks.newGame(() => 0);
    k.well = emptyWell().map((row, r) => (r >= 20 - n ? row.map((_, c) => (c === 9 ? 0 : 'Z')) : row));
    k.piece = { type: 'I', m: blocks.turnMatrix(blocks.k_pieces.I.m, true), x: 7, y: 16 };
    blocks.lock(k, () => 0);
    assert.deepEqual([k.score, k.lines], [points, n], `${n} rows`);
  }
});

test('pong: levels, serves, returns and the speed cap', () => {
  assert.deepEqual(['easy', 'hard', 'x', null].map(pong.levelOf), ['easy', 'hard', 'normal', 'normal']);
  assert.deepEqual(pong.k_levels, { easy: { speed: 230, error: 34 }, normal: { speed: 320, error: 20 }, hard: { speed: 440, error: 9 } });
  const g = pong.newMatch(() => 0.2);
  assert.equal(g.ball.towards, 'you');
  const still = { move: 0, pointer: null };
  // The serve waits 0.9 s, then leaves at 270.
  for (let t = 0; t < 0.89; t += 0.01) pong.step(g, 0.01, still, 'normal', () => 0.5);
  assert.equal(g.ball.vx, 0);
  pong.step(g, 0.02, still, 'normal', () => 0.5);
  assert.ok(near(g.ball.vx, -270) && near(g.ball.vy, 0));
  // After the player scores, the next serve goes towards the computer.
  g.ball = { x: 501, y: 160, vx: 300, vy: 0 };
  assert.equal(pong.step(g, 1 / 240, still, 'normal', () => 0.5), 'you');
  assert.deepEqual([g.you, g.ball.towards], [1, 'cpu']);
  // A return at the paddle's end leaves at 1.05 radians, 6% faster, capped at 700.
  const r = pong.newMatch(() => 0.5);
  r.serveIn = 0;
  r.player = 100;
  r.ball = { x: 24, y: 131 + 31, vx: -400, vy: 0 };
  assert.equal(pong.step(r, 1 / 240, { move: 0, pointer: 131 }, 'normal', () => 0.5), 'hit');
  assert.ok(near(Math.atan2(r.ball.vy, r.ball.vx), 1.05, 1e-6));
  assert.ok(near(Math.hypot(r.ball.vx, r.ball.vy), 424));
  r.ball = { x: 24, y: 162, vx: -690, vy: 0 };
  pong.step(r, 1 / 240, { move: 0, pointer: 162 }, 'normal', () => 0.5);
  assert.ok(near(Math.hypot(r.ball.vx, r.ball.vy), 700));
  // The computer's aim grows less accurate as a rally lengthens.
  const e = pong.newMatch(() => 0.5);
  e.ball = { x: 30, y: 160, vx: -300, vy: 0 };
  e.hits = 0;
  pong.returnBall(e, 129, 1, () => 1, 20);
  assert.ok(near(e.aim, 20 * 1.04));
  e.hits = 10;
  pong.returnBall(e, 129, 1, () => 1, 20);
  assert.ok(near(e.aim, 20 * 1.44));
  // Seven points end the match.
  const m = pong.newMatch(() => 0.5);
  m.cpu = 6;
  m.serveIn = 0;
  m.ball = { x: -21, y: 160, vx: -300, vy: 0 };
  assert.equal(pong.step(m, 1 / 240, still, 'normal', () => 0.5), 'cpu');
  assert.equal(m.over, true);
});

test('invaders: step interval, turn and drop, wave start height, shot and bomb limits', () => {
  const cases = [
    // living, wave, interval
    [50, 1, 0.68], [25, 1, 0.37], [1, 1, 0.0724], [50, 2, 0.612], [0, 30, 0.05],
  ];
  for (const [living, wave, s] of cases) assert.ok(near(invaders.stepInterval(living, wave), s, 1e-9), `${living} ${wave}`);
  assert.deepEqual([1, 2, 6, 7, 12].map(invaders.fleetTop), [40, 52, 100, 100, 100]);
  // At the far right the fleet turns and drops 12 before moving left.
  const g = invaders.newGame();
  g.fleet.x = 472 - 8 - (9 * 32 + 24) + 1;
  const x = g.fleet.x;
  invaders.fleetStep(g);
  assert.deepEqual([g.fleet.x, g.fleet.y, g.fleet.dir], [x, 52, -1]);
  invaders.fleetStep(g);
  assert.deepEqual([g.fleet.x, g.fleet.y], [x - 8, 52]);
  // Only two shots in flight, at least 0.22 s apart.
  const f = invaders.newGame();
  assert.equal(invaders.fire(f), true);
  assert.equal(invaders.fire(f), false);
  f.sinceShot = 0.22;
  assert.equal(invaders.fire(f), true);
  f.sinceShot = 1;
  assert.equal(invaders.fire(f), false);
  // Bombs: never more than 2 + wave falling.
  const b = invaders.newGame();
  b.fleet.nextStep = 99;
  for (let k = 0; k < 200; k += 1) invaders.step(b, 1 / 120, { move: 0, target: null, firing: false }, () => 0);
  assert.equal(b.bombs.length <= 3, true);
  assert.ok(b.bombs.length > 0);
  // Bunkers: four of 28 blocks, three hits each; a shot is stopped by one.
  const bunkers = invaders.newBunkers();
  assert.equal(bunkers.length, 4 * 28);
  assert.deepEqual([bunkers[0].x, bunkers[0].y], [62, 288]);
  assert.ok(near(bunkers[28].x, 56 + 320 / 3 + 6));
  const s = invaders.newGame();
  s.fleet.nextStep = 99;
  s.saucerIn = 99;
  s.shots = [{ x: bunkers[0].x + 2, y: 296 }];
  invaders.step(s, 1 / 120, { move: 0, target: null, firing: false }, () => 0.99);
  assert.equal(s.shots.length, 0);
  assert.equal(s.bunkers[0].hits, 2);
});

test('invaders: points by row, the saucer, lives and the next wave', () => {
  const g = invaders.newGame();
  g.fleet.nextStep = 99;
  g.saucerIn = 99;
  const top = g.fleet.aliens.find((a) => a.row === 0 && a.col === 0);
  const box = invaders.alienBox(g, top);
  g.shots = [{ x: box.x + 4, y: box.y + 10 }];
  invaders.step(g, 1 / 120, { move: 0, target: null, firing: false }, () => 0.99);
  assert.equal(g.score, 30);
  g.saucer = { x: 200, vx: 90 };
  g.shots = [{ x: 210, y: 30 }];
  invaders.step(g, 1 / 120, { move: 0, target: null, firing: false }, () => 0.99);
  assert.deepEqual([g.score, g.saucer], [30 + 300, null]);
  g.bombs = [{ x: g.ship.x, y: 344 }];
  invaders.step(g, 1 / 120, { move: 0, target: null, firing: false }, () => 0.99);
  assert.deepEqual([g.lives, g.safe > 1.7], [2, true]);
  g.fleet.aliens = [];
  invaders.step(g, 1 / 120, { move: 0, target: null, firing: false }, () => 0.99);
  assert.deepEqual([g.wave, g.score, g.fleet.aliens.length, g.fleet.y], [2, 330 + 100, 50, 52]);
  // An alien reaching 340 ends the game.
  g.fleet.y = 340 - 4 * 26 - 4 - 16;
  invaders.step(g, 1 / 120, { move: 0, target: null, firing: false }, () => 0.99);
  assert.equal(g.over, true);
});
