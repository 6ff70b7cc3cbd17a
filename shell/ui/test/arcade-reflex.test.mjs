import assert from 'node:assert/strict';
import { test } from 'node:test';
import * as echo from '../src/views/settings/arcade/rules/echo.js';
import * as moles from '../src/views/settings/arcade/rules/moles.js';
import * as run from '../src/views/settings/arcade/rules/run.js';
import * as skyhop from '../src/views/settings/arcade/rules/skyhop.js';
import * as stack from '../src/views/settings/arcade/rules/stack.js';

const near = (a, b, eps = 1e-9) => Math.abs(a - b) < eps;

test('stack: the perfect window, cuts, regrowth and the speed', () => {
  const cases = [
    // offset from the top block, result, width after
    [5, 'perfect', 200], [-5, 'perfect', 200], [6, 'cut', 194], [-6, 'cut', 194], [200, 'miss', null],
  ];
  for (const [offset, what, w] of cases) {
    const g = stack.newGame(() => 0);
    g.moving.x = 80 + offset;
    assert.equal(stack.drop(g), what, String(offset));
    if (w !== null) assert.equal(g.tower[1].w, w);
    if (what === 'perfect') assert.equal(g.tower[1].x, 80);
  }
  // The third perfect in a row grows a 190-wide block to 198, evenly.
  const g = stack.newGame(() => 0);
  g.tower = [{ x: 80, w: 190 }];
  for (let k = 0; k < 3; k += 1) {
    g.moving.x = g.tower[g.tower.length - 1].x + 1;
    stack.drop(g);
  }
  assert.deepEqual(g.tower.map((b) => b.w), [190, 190, 190, 198]);
  assert.equal(g.tower[3].x, 76);
  assert.equal(g.height, 3);
  // Never beyond 200.
  g.moving.x = g.tower[3].x;
  stack.drop(g);
  assert.equal(g.tower[4].w, 200);
  assert.deepEqual([1, 10, 40, 50].map(stack.speedOf), [136, 190, 330, 330]);
  // It enters from the left on an odd count, from the right on an even one, and turns at 40 out.
  const e = stack.newGame(() => 0);
  assert.deepEqual([e.moving.x, e.moving.dir], [-40, 1]);
  e.moving.x = 80;
  stack.drop(e);
  assert.deepEqual([e.moving.x, e.moving.dir], [200, -1]);
  stack.move(e, 2);
  assert.deepEqual([e.moving.x, e.moving.dir], [-40, 1]);
  const hue = stack.newGame(() => 0.5);
  assert.equal(hue.hue, 180);
  assert.equal(stack.hueOf(hue, 21), (180 + 189) % 360);
});

test('sky hop: platform kinds by height, landing, crumbling and the wrap', () => {
  const seq = (...values) => () => values.shift();
  const cases = [
    // top, draws, kinds
    [-1000, [0.5, 0.1], ['solid']],
    [-2000, [0.5, 0.01, 0.5, 0.9], ['moving']],
    [-2000, [0.5, 0.2, 0.06], ['solid']],
    [-3000, [0.5, 0.5, 0.9, 0.5, 0.5], ['crumble', 'solid']],
    [-3000, [0.5, 0.5, 0.5, 0.01], ['solid']],
  ];
  for (const [y, draws, kinds] of cases) assert.deepEqual(skyhop.makePlatform(y, seq(...draws)).map((p) => p.kind), kinds, `${y} ${draws}`);
  assert.equal(skyhop.makePlatform(-1000, seq(0.5, 0.01))[0].spring, true);
  const crumbled = skyhop.makePlatform(-3000, seq(0.5, 0.5, 0.9, 0, 0.5));
  assert.equal(crumbled[0].y - crumbled[1].y, 14);
  // Landing: falling, crossing the top, within 7.8 of the ends.
  const g = skyhop.newGame(() => 0.5);
  g.platforms = [{ x: 100, y: 300, kind: 'solid', spring: false }];
  g.viewTop = 0;
  g.top = 0;
  Object.assign(g, { x: 100 - 7.8, y: 300 - 13 - 1, vy: 200, vx: 0 });
  assert.equal(skyhop.step(g, 1 / 180, { move: 0, pointer: null }, () => 0.5), 'bounce');
  assert.equal(g.vy, -575);
  Object.assign(g, { x: 100 - 8, y: 300 - 13 - 1, vy: 200, vx: 0 });
  assert.equal(skyhop.step(g, 1 / 180, { move: 0, pointer: null }, () => 0.5), '');
  g.platforms = [{ x: 100, y: 300, kind: 'solid', spring: true }];
  Object.assign(g, { x: 131 + 16, y: 300 - 13 - 1, vy: 200, vx: 0 });
  assert.equal(skyhop.step(g, 1 / 180, { move: 0, pointer: null }, () => 0.5), 'spring');
  assert.equal(g.vy, -930);
  g.platforms = [{ x: 100, y: 300, kind: 'crumble' }];
  Object.assign(g, { x: 131, y: 300 - 13 - 1, vy: 200, vx: 0 });
  assert.equal(skyhop.step(g, 1 / 180, { move: 0, pointer: null }, () => 0.5), 'crumble');
  assert.ok(g.vy > 0, 'a crumbling platform never bounces');
  // Leaving the left edge brings the hopper in on the right.
  Object.assign(g, { x: -12.9, vx: -330, vy: -100 });
  skyhop.step(g, 1 / 180, { move: -1, pointer: null }, () => 0.5);
  assert.ok(g.x > 360, String(g.x));
  // The shorter way round: a pointer far to the right of a hopper at the left aims left.
  assert.ok(skyhop.aimSpeed({ x: 20 }, { move: 0, pointer: 340 }) < 0);
  assert.equal(skyhop.aimSpeed({ x: 100 }, { move: 0, pointer: 200 }), 380);
  assert.equal(skyhop.aimSpeed({ x: 100 }, { move: 1, pointer: 0 }), 330);
});

// Steps a run for `secs` in sub-steps of 1/120 s.
const runFor = (g, secs, random = () => 0.99) => {
  for (let t = 0; t < secs - 1e-9; t += 1 / 120) run.step(g, 1 / 120, random);
};

test('night run: speed, the jump buffer and the edge grace', () => {
  assert.deepEqual([0, 10000, 40000].map(run.speedAt), [250, 340, 530]);
  assert.deepEqual([0, 11.9, 12, 3600].map(run.metres), [0, 0, 1, 300]);
  const jumped = (pressBefore) => {
    const g = run.newRun(533);
    run.pressJump(g);
    // Fall back down until the press time before landing.
    while (!(g.vy > 0 && g.y + g.vy * pressBefore >= 246)) run.step(g, 1 / 120, () => 0.99);
    run.pressJump(g);
    let landedJump = false;
    for (let k = 0; k < 60 && !landedJump; k += 1) {
      run.step(g, 1 / 120, () => 0.99);
      if (g.vy < -500) landedJump = true;
    }
    return landedJump;
  };
  assert.equal(jumped(0.1), true, 'pressed 0.1 s before landing: made on landing');
  assert.equal(jumped(0.2), false, 'pressed 0.2 s before: forgotten');
  // Off an edge: a jump 0.05 s later still works, 0.1 s later does not.
  const edge = (after) => {
    const g = run.newRun(533);
    g.obstacles = [{ kind: 'gap', x: 84 + 0.5, w: 150 }];
    g.nextAt = 1e9;
    while (g.onRoof) run.step(g, 1 / 120);
    runFor(g, after);
    run.pressJump(g);
    return g.vy === -610;
  };
  assert.equal(edge(0.05), true);
  assert.equal(edge(0.1), false);
  // Releasing early cuts the rise to 290.
  const s = run.newRun(533);
  run.pressJump(s);
  run.releaseJump(s);
  assert.equal(s.vy, -290);
});

test('night run: obstacles by distance, hits and gaps', () => {
  const seq = (...v) => () => v.shift();
  assert.equal(run.makeObstacle(0, 60, 300, seq(0.1, 0.5, 0.5)).kind, 'vent', 'no gaps up to 60 m');
  assert.equal(run.makeObstacle(0, 61, 300, seq(0.1, 0.5)).kind, 'gap');
  assert.equal(run.makeObstacle(0, 260, 300, seq(0.1, 0.1, 0.5)).kind, 'gap', 'no drones up to 260 m');
  assert.equal(run.makeObstacle(0, 261, 300, seq(0.1)).kind, 'drone');
  const gap = run.makeObstacle(0, 100, 300, seq(0.1, 1));
  assert.ok(near(gap.w, 0.36 * 300));
  const vent = run.makeObstacle(0, 151, 300, seq(0.9, 1, 0));
  assert.deepEqual([vent.kind, vent.bottom - vent.top, vent.w], ['vent', 52, 18]);
  // The first obstacle at 520; the next after its width plus speed × 0.72 to 1.25 plus 70.
  const g = run.newRun(533);
  run.step(g, 1 / 120, () => 0);
  assert.equal(g.obstacles[0].x, 520);
  assert.ok(near(g.nextAt, 520 + 18 + run.speedAt(g.distance) * 0.72 + 70));
  // Running into a vent hops back and ends on the roof.
  const h = run.newRun(533);
  h.obstacles = [{ kind: 'vent', x: 84 + 14 + 1, w: 20, top: 216, bottom: 246 }];
  h.nextAt = 1e9;
  let what = '';
  for (let k = 0; k < 240 && what !== 'over'; k += 1) {
    const w = run.step(h, 1 / 120, () => 0.99);
    if (w === 'hit') assert.equal(h.vy, -260);
    what = w || what;
  }
  assert.equal(what, 'over');
  // Ducking passes under a drone.
  const d = run.newRun(533);
  d.obstacles = [{ kind: 'drone', x: 84 + 14 + 1, w: 34, top: 207, bottom: 221 }];
  d.nextAt = 1e9;
  d.ducking = true;
  runFor(d, 0.5);
  assert.equal(d.state, 'run');
});

test('echo: timings and rounds', () => {
  const cases = [
    // length, lit time, first pads, input opens
    [1, 538, [550], 550 + 538 + 40],
    [3, 494, [550, 550 + 494 + 247, 550 + 2 * (494 + 247)], 550 + 2 * 741 + 494 + 40],
    [15, 240, [550, 910], 550 + 14 * 360 + 240 + 40],
  ];
  for (const [length, t, on, inputAt] of cases) {
    const s = echo.schedule(length);
    assert.equal(s.t, t);
    assert.deepEqual(s.on.slice(0, on.length), on);
    assert.equal(s.inputAt, inputAt);
  }
  const g = echo.newGame(() => 0.6);
  assert.deepEqual(g.seq, [2]);
  echo.advance(g, 549, () => 0);
  assert.equal(echo.litPad(g), -1);
  echo.advance(g, 1, () => 0);
  assert.equal(echo.litPad(g), 2);
  assert.equal(echo.press(g, 2), '', 'no input while showing');
  echo.advance(g, 538 + 40, () => 0);
  assert.equal(g.state, 'input');
  assert.equal(echo.press(g, 2), 'round');
  assert.deepEqual([g.rounds, echo.statusText(g)], [1, 'Nice!']);
  echo.advance(g, 750, () => 0.1);
  assert.deepEqual([g.seq, g.state], [[2, 0], 'showing']);
  // Resuming shows the whole sequence from its start.
  echo.advance(g, 900, () => 0);
  echo.replay(g);
  assert.equal(g.clock, 0);
  // A wrong first press of round 1 ends with 0 rounds.
  const w = echo.newGame(() => 0);
  echo.advance(w, 2000, () => 0);
  assert.equal(echo.press(w, 3), 'wrong');
  assert.deepEqual([w.rounds, echo.statusText(w)], [0, 'Not that one']);
  echo.advance(w, 999, () => 0);
  assert.equal(w.state, 'lost');
  echo.advance(w, 1, () => 0);
  assert.equal(w.state, 'over');
});

test('moles: timings and scores', () => {
  const cases = [
    // kind, difficulty, time up
    ['mole', 0, 1.3], ['bomb', 0, 1.95], ['gold', 0, 1.04], ['mole', 1, 0.62], ['bomb', 0.5, 0.96 * 1.5],
  ];
  for (const [kind, p, t] of cases) assert.ok(near(moles.upTime(kind, p), t), `${kind} ${p}`);
  assert.deepEqual([[0.11, 0], [0.12, 0], [0.25, 1], [0.26, 1], [0.94, 0], [0.93, 0]].map(([v, p]) => moles.kindFor(v, p)), ['bomb', 'mole', 'bomb', 'mole', 'gold', 'mole']);
  assert.ok(near(moles.popGap(1, () => 1), 0.36 * 1.2));
  const g = moles.newGame();
  moles.step(g, 0.39, () => 0.5);
  assert.ok(g.burrows.every((b) => !b), 'nothing before 0.4 s');
  moles.step(g, 0.02, () => 0.5);
  assert.equal(g.burrows.filter(Boolean).length, 1);
  // Whacks: a mole 1, gold 3, a bomb takes 3 but never below 0; a sinking critter cannot be hit.
  const w = moles.newGame();
  w.burrows[0] = { kind: 'mole', state: 'up', t: 1 };
  w.burrows[1] = { kind: 'gold', state: 'up', t: 1 };
  w.burrows[2] = { kind: 'bomb', state: 'up', t: 1 };
  w.score = 0;
  assert.equal(moles.whack(w, 0), 1);
  assert.equal(moles.whack(w, 0), null, 'cannot be whacked again while it goes down');
  w.score = 2;
  assert.equal(moles.whack(w, 2), -3);
  assert.equal(w.score, 0);
  assert.equal(moles.whack(w, 1), 3);
  assert.equal(w.score, 3);
  // An unwhacked critter sinks for 0.22 s and leaves the burrow empty.
  const s = moles.newGame();
  s.nextPop = 99;
  s.burrows[4] = { kind: 'mole', state: 'up', t: 0.1 };
  moles.step(s, 0.1, () => 0.5);
  assert.equal(s.burrows[4].state, 'sinking');
  assert.equal(moles.whack(s, 4), null);
  moles.step(s, 0.22, () => 0.5);
  assert.equal(s.burrows[4], null);
  // At 30 s the round ends.
  const e = moles.newGame();
  for (let k = 0; k < 700; k += 1) moles.step(e, 0.05, Math.random);
  assert.equal(e.over, true);
  assert.equal(e.clock, 30);
});
