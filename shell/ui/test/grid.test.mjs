import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  fadeGuides,
  gridDots,
  guideMarks,
  guideStyle,
  marginFrame,
  nextGridState,
  otherOutlines,
  pillBox,
  themeColour,
} from '../src/lib/grid.js';

const shown = { show: true, grid: 16, work: [0, 0, 64, 32], margin: 16, others: [], moving: [200, 200, 10, 10], guides: [], free: false, radius: 11.2 };

test('a hidden state keeps the last picture marked hidden, or nothing', () => {
  const cases = [
    ['nothing yet, hidden', null, { show: false }, null],
    ['shown replaces', { ...shown, grid: 8 }, shown, shown],
    ['hidden keeps the picture', shown, { show: false, grid: 0 }, { ...shown, show: false }],
    ['not an object changes nothing', shown, 'x', shown],
  ];
  for (const [name, prev, payload, want] of cases) assert.deepEqual(nextGridState(prev, payload), want, name);
});

test('grid dots cover the work area, both ends included, clear of every widget', () => {
  const at = (s) => gridDots(s, 1).map((d) => `${d.x},${d.y}`);
  assert.equal(at(shown).length, 5 * 3);
  assert.ok(at(shown).includes('64,32'));
  assert.deepEqual(at({ ...shown, grid: 0 }), []);
  assert.deepEqual(at({ ...shown, free: true }), []);
  // 6 pixels from a widget's edge is too near; 7 is not.
  const blocked = at({ ...shown, moving: [22, 0, 4, 4], others: [[0, 26, 10, 1]] });
  for (const p of ['16,0', '32,0', '0,32', '16,32']) assert.ok(!blocked.includes(p), p);
  for (const p of ['48,0', '32,16', '32,32']) assert.ok(blocked.includes(p), p);
});

test('dots fade with distance from the dragged widget and faint ones keep to every fourth line', () => {
  const wide = { ...shown, grid: 16, work: [0, 0, 4000, 160], moving: [0, 0, 0, 0] };
  const dots = new Map(gridDots(wide, 1).map((d) => [`${d.x},${d.y}`, d.alpha]));
  assert.ok(Math.abs(dots.get('16,16') - (0.07 + 0.42 * Math.exp(-(512 / (2 * 320 ** 2)))))< 1e-12);
  const far = [3200, 16];
  assert.ok(!dots.has(`${far[0] + 16},${far[1]}`), 'a faint dot off the fourth lines is left out');
  assert.ok(dots.has(`${far[0]},${far[1]}`), 'every fourth column keeps its faint dots');
  assert.ok(dots.has(`${far[0] + 16},64`), 'every fourth row keeps its faint dots');
  // The spread grows with the pixel ratio, so the same dot is brighter at 2.
  const sharp = new Map(gridDots(wide, 2).map((d) => [`${d.x},${d.y}`, d.alpha]));
  assert.ok(sharp.get('640,16') > dots.get('640,16'));
});

test('the margin frame, widget outlines and their corner radius', () => {
  assert.deepEqual(marginFrame({ work: [10, 20, 300, 200], margin: 16 }), { x: 26, y: 36, w: 268, h: 168 });
  const cases = [
    [11.2, [0, 0, 200, 100], 11.2],
    [80, [0, 0, 200, 100], 50],
    [80, [0, 0, 30, 100], 15],
    [null, [0, 0, 200, 100], 0],
  ];
  for (const [radius, other, r] of cases) assert.equal(otherOutlines({ radius, others: [other] })[0].r, r, String(radius));
});

test('guide lines by kind', () => {
  const cases = [
    ['screen', 1, { width: 1, dash: [6, 5] }],
    ['centre', 2, { width: 3, dash: [12, 10] }],
    ['edge', 2, { width: 3, dash: [] }],
    ['gap', 1.5, { width: 2.25, dash: [] }],
    ['size', 1, { width: 1.5, dash: [] }],
  ];
  for (const [kind, dpr, want] of cases) assert.deepEqual(guideStyle(kind, dpr), want, kind);
});

test('a guide fades in over 120 ms from the first state that holds it and is forgotten once gone', () => {
  const seen = new Map();
  const a = { kind: 'edge', x1: 5, y1: 0, x2: 5, y2: 90 };
  const b = { kind: 'gap', x1: 0, y1: 9, x2: 16, y2: 9 };
  const steps = [
    [0, [a], [0], true],
    [60, [a, b], [0.5, 0], true],
    [120, [a, b], [1, 0.5], true],
    [180, [b], [1], false],
    [200, [a, b], [0, 1], true], // a came back: it fades in again
  ];
  for (const [now, guides, want, fading] of steps) {
    const r = fadeGuides(seen, guides, now);
    assert.deepEqual(r.shown.map((s) => s.opacity), want, String(now));
    assert.equal(r.fading, fading, String(now));
  }
});

test('gap and size guides carry end ticks and a label beside their middle', () => {
  assert.equal(guideMarks({ kind: 'edge', x1: 0, y1: 0, x2: 0, y2: 9 }, 1), null);
  assert.equal(guideMarks({ kind: 'screen', x1: 0, y1: 0, x2: 0, y2: 9 }, 1), null);
  const gap = guideMarks({ kind: 'gap', x1: 100, y1: 50, x2: 132, y2: 50 }, 2);
  assert.equal(gap.text, '16'); // logical pixels
  assert.deepEqual(gap.ticks, [
    [100, 40, 100, 60],
    [132, 40, 132, 60],
  ]);
  assert.deepEqual(pillBox(gap.pill, 14), { x: 116 - 17, y: 66, w: 34, h: 32 });
  const size = guideMarks({ kind: 'size', x1: 308, y1: 100, x2: 308, y2: 250 }, 1);
  assert.equal(size.text, '=');
  assert.deepEqual(size.ticks, [
    [303, 100, 313, 100],
    [303, 250, 313, 250],
  ]);
  assert.deepEqual(pillBox(size.pill, 8), { x: 316, y: 167, w: 18, h: 16 });
});

test('theme colours fall back when the variable is unset', () => {
  const styles = { getPropertyValue: (n) => ({ '--accent': ' #ff0000 ' })[n] ?? '' };
  assert.equal(themeColour(styles, '--accent', '#7aa2f7'), '#ff0000');
  assert.equal(themeColour(styles, '--ink-rgb', '255, 255, 255'), '255, 255, 255');
  assert.equal(themeColour(null, '--accent', '#7aa2f7'), '#7aa2f7');
});
