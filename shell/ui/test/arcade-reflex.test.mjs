import assert from 'node:assert/strict';
import { test } from 'node:test';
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
