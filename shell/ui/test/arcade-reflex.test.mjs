import assert from 'node:assert/strict';
import { test } from 'node:test';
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
