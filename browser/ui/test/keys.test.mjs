import assert from 'node:assert/strict';
import { test } from 'node:test';
import { actionFor, comboOf } from '../src/lib/keys.js';
import { k_default_shortcuts } from '../src/lib/settings.js';

test('key presses are named from their physical keys', () => {
  const cases = [
    [{ code: 'KeyT', ctrlKey: true }, 'Ctrl+T'],
    [{ code: 'Tab', ctrlKey: true, shiftKey: true }, 'Ctrl+Shift+Tab'],
    [{ code: 'Numpad7', altKey: true }, 'Alt+Num7'],
    [{ code: 'NumpadAdd', ctrlKey: true }, 'Ctrl+='],
    [{ code: 'F11' }, 'F11'],
    [{ code: 'Comma', ctrlKey: true }, 'Ctrl+,'],
    [{ code: 'ShiftLeft', shiftKey: true }, ''],
  ];
  for (const [e, want] of cases) assert.equal(comboOf(e), want, JSON.stringify(e));
});

test('the stored table comes first, in its order, then the fixed combinations', () => {
  const table = { ...k_default_shortcuts, newTab: 'Ctrl+T, Ctrl+N' };
  assert.equal(actionFor(table, 'Ctrl+N'), 'newTab');
  assert.equal(actionFor(table, 'Ctrl+Shift+Tab'), 'prevTab');
  assert.equal(actionFor(table, 'Ctrl+3'), 'tab3');
  assert.equal(actionFor(table, 'Ctrl+9'), 'tabLast');
  assert.equal(actionFor(table, 'F5'), 'reload');
  assert.equal(actionFor(table, 'Ctrl+F'), null);
  assert.equal(actionFor({ a: 'Ctrl+K', b: 'Ctrl+K' }, 'Ctrl+K'), 'a');
  assert.equal(actionFor(table, ''), null);
});
