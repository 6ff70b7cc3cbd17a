import assert from 'node:assert/strict';
import { test } from 'node:test';
import { clockText, greeting } from '../src/lib/greeting.js';

const at = (h, m = 0, s = 0) => new Date(2026, 0, 5, h, m, s);

test('the greeting follows the hour and adds the name', () => {
  const cases = [
    [at(0), 'Good night.'],
    [at(4, 59), 'Good night.'],
    [at(5, 0), 'Good morning.'],
    [at(11, 59), 'Good morning.'],
    [at(12), 'Good afternoon.'],
    [at(17, 59), 'Good afternoon.'],
    [at(18), 'Good evening.'],
    [at(23, 59), 'Good evening.'],
  ];
  for (const [date, want] of cases) assert.equal(greeting(date), want, String(date));
  assert.equal(greeting(at(9), 'Ada'), 'Good morning, Ada.');
  assert.equal(greeting(at(9), '   '), 'Good morning.');
});

test('the clock in 24 and 12 hours, with and without seconds', () => {
  assert.equal(clockText(at(9, 5, 7)), '09:05');
  assert.equal(clockText(at(9, 5, 7), { seconds: true }), '09:05:07');
  assert.equal(clockText(at(0, 5), { h24: false }), '12:05 AM');
  assert.equal(clockText(at(13, 5, 9), { h24: false, seconds: true }), '1:05:09 PM');
});
