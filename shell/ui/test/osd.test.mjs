import assert from 'node:assert/strict';
import { test } from 'node:test';
import { createOsdFade, osdContent, osdDuration } from '../src/views/osdModel.js';

test('what a payload shows', () => {
  const cases = [
    [{ kind: 'volume', value: 42.4 }, { icon: 'volume', fill: 0.424, number: '42' }],
    [{ kind: 'volume', value: -1, muted: false }, { icon: 'volume', fill: 0, number: '' }],
    [{ kind: 'volume', value: 0, muted: true }, { icon: 'mute', fill: 0, number: 'muted' }],
    [{ kind: 'volume', value: -1, muted: true }, { icon: 'mute', fill: 0, number: 'muted' }],
    [{ kind: 'brightness', value: 70 }, { icon: 'sun', fill: 0.7, number: '70' }],
    [{ kind: 'brightness', value: null }, { icon: 'sun', fill: 0, number: '' }],
    [{ kind: 'keyboard', value: 150 }, { icon: 'layout', fill: 1, number: '150' }],
    [{ kind: 'display', text: 'Desktop · 2560×1440' }, { icon: 'layout', text: 'Desktop · 2560×1440' }],
    [{ kind: 'saved', text: '<b>x</b>' }, { icon: 'check', text: '<b>x</b>' }],
    [null, { icon: 'layout', fill: 0, number: '' }],
  ];
  for (const [payload, want] of cases) assert.deepEqual(osdContent(payload), want, JSON.stringify(payload));
});

test('display and saved stay 2.6 s, every other kind 1.6 s', () => {
  for (const [kind, ms] of [['display', 2600], ['saved', 2600], ['volume', 1600], ['brightness', 1600], [undefined, 1600]]) {
    assert.equal(osdDuration(kind), ms, String(kind));
  }
});

test('the pill fades out after its time and the page hides its window 300 ms later', (t) => {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  const phases = [];
  let hidden = 0;
  const fade = createOsdFade({ onPhase: (p) => phases.push(p), onHide: () => (hidden += 1) });
  fade.show({ kind: 'saved', text: 'Widgets saved to Ocean' });
  t.mock.timers.tick(2599);
  assert.deepEqual(phases, ['in']);
  t.mock.timers.tick(1);
  assert.deepEqual(phases, ['in', 'out']);
  t.mock.timers.tick(299);
  assert.equal(hidden, 0);
  t.mock.timers.tick(1);
  assert.equal(hidden, 1);
});

test('a payload during the fade-out shows at once and restarts the full time', (t) => {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  const phases = [];
  let hidden = 0;
  const fade = createOsdFade({ onPhase: (p) => phases.push(p), onHide: () => (hidden += 1) });
  fade.show({ kind: 'brightness', value: 40 });
  t.mock.timers.tick(1700);
  fade.show({ kind: 'brightness', value: 50 });
  assert.deepEqual(phases, ['in', 'out', 'in']);
  t.mock.timers.tick(1599);
  assert.equal(hidden, 0);
  assert.equal(phases.length, 3);
  t.mock.timers.tick(1);
  assert.deepEqual(phases, ['in', 'out', 'in', 'out']);
  t.mock.timers.tick(300);
  assert.equal(hidden, 1);
});
