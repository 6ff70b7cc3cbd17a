import assert from 'node:assert/strict';
import { test } from 'node:test';
import { ringColour, ringSpokes, seekRange } from '../src/lib/spokes.js';

test('spokes mirror bands 0 to 15 clockwise from the top', () => {
  const bands = Array.from({ length: 32 }, (_, i) => (i < 16 ? i / 15 : 1));
  const s = ringSpokes(bands, 300);
  assert.equal(s.length, 64);
  // The first points straight up from the inner radius, 4 px long at band 0's 0.
  assert.deepEqual([s[0].x1, s[0].y1].map(Math.round), [150, 150 - 108]);
  assert.equal(Math.round(s[0].y1 - s[0].y2), 4);
  assert.equal(s[0].alpha, 0.35);
  // Spoke 16 points right (clockwise on screen), spokes 31 and 32 share band 15.
  assert.ok(s[16].x2 > s[16].x1 && Math.abs(s[16].y2 - s[16].y1) < 1e-9);
  for (const [a, b] of [[31, 32], [0, 63], [2, 61]]) {
    const len = (x) => Math.hypot(x.x2 - x.x1, x.y2 - x.y1);
    assert.ok(Math.abs(len(s[a]) - len(s[b])) < 1e-9, `${a} and ${b}`);
  }
  assert.ok(Math.abs(Math.hypot(s[31].x2 - s[31].x1, s[31].y2 - s[31].y1) - (4 + 36)) < 1e-9);
  assert.equal(s[31].alpha, 1);
  // Bands 16 to 31 are never drawn; missing or broken values draw as 0.
  for (const spoke of ringSpokes([NaN], 300)) assert.equal(spoke.alpha, 0.35);
  assert.equal(ringSpokes(undefined, 300).length, 64);
});

test('ring colour and seek range', () => {
  assert.equal(ringColour('  #ff0000 '), '#ff0000');
  assert.equal(ringColour(''), '#1793d1');
  assert.equal(ringColour(undefined), '#1793d1');
  assert.deepEqual(seekRange({ position: 30, duration: 200 }), { max: 200, value: 30, disabled: false });
  assert.deepEqual(seekRange({ position: 250, duration: 200 }), { max: 200, value: 200, disabled: false });
  assert.deepEqual(seekRange({ position: 12, duration: 0 }), { max: 1, value: 12, disabled: true });
  assert.deepEqual(seekRange(undefined), { max: 1, value: 0, disabled: true });
});
