import assert from 'node:assert/strict';
import { test } from 'node:test';
import { volumeWheel, wheelAnswered, wheelNotch, wheelSampled } from '../src/views/bar/volumeWheel.js';

// Each script: the steps in order, and the levels the notches ask for. A step is a notch
// ('up'/'down' with the level the bar shows), an answer ('ok'/'refused'), or a sample ('sample').
const scripts = [
  ['four fast notches before any answer or sample',
    [['down', 0.85], ['down', 0.85], ['down', 0.85], ['down', 0.85]], [0.8, 0.75, 0.7, 0.65]],
  ['a stale sample arrives between answered and unanswered notches',
    [['down', 0.8], 'ok', ['down', 0.8], 'sample', ['down', 0.8], 'ok', 'ok'], [0.75, 0.7, 0.65]],
  ['slow notches, each answered and sampled', [['down', 0.8], 'ok', 'sample', ['down', 0.75], 'ok', 'sample', ['down', 0.7]],
    [0.75, 0.7, 0.65]],
  // A sample after every answer is the truth, however the volume got there.
  ['the volume changed elsewhere after the notches', [['up', 0.5], 'ok', 'sample', ['up', 0.2]], [0.55, 0.25]],
  ['a refused notch counts from the sample again', [['up', 0.5], 'refused', ['up', 0.5]], [0.55, 0.55]],
  ['the ends hold', [['up', 0.98], ['up', 0.98], ['down', 0.02], 'ok', 'ok', 'ok', 'sample', ['down', 0.02], ['down', 0.02]],
    [1, 1, 0.95, 0, 0]],
];

test('every wheel notch moves the volume five points from where the notches before it left it', () => {
  for (const [what, steps, want] of scripts) {
    const wheel = volumeWheel();
    const asked = [];
    for (const step of steps) {
      if (step === 'ok' || step === 'refused') wheelAnswered(wheel, step === 'ok');
      else if (step === 'sample') wheelSampled(wheel);
      else asked.push(wheelNotch(wheel, step[1], step[0] === 'up'));
    }
    assert.deepEqual(asked, want, what);
  }
});
