import assert from 'node:assert/strict';
import { test } from 'node:test';
import { actionFor, comboOf, splitKeys } from '../src/lib/keys.js';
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

// The native key map's test holds the same table: both sides must read a text alike.
test('a comma right after "+" belongs to the combination, every other comma separates', () => {
  const cases = [
    ['Ctrl+,', ['Ctrl+,']],
    ['Ctrl+Shift+,', ['Ctrl+Shift+,']],
    ['Ctrl+T, Ctrl+N', ['Ctrl+T', 'Ctrl+N']],
    ['Ctrl+,, Ctrl+P', ['Ctrl+,', 'Ctrl+P']],
    ['Ctrl+P,Ctrl+,', ['Ctrl+P', 'Ctrl+,']],
    ['Ctrl+,,Ctrl+,', ['Ctrl+,', 'Ctrl+,']],
    [' Ctrl+, ', ['Ctrl+,']],
    [', Ctrl+T,,', ['Ctrl+T']],
    [' , ', []],
    ['', []],
    ['Ctrl+ ,', ['Ctrl+']],
  ];
  for (const [text, want] of cases) assert.deepEqual(splitKeys(text), want, JSON.stringify(text));
  assert.deepEqual(splitKeys(undefined), []);
});

test('the default Settings shortcut is found from its comma key', () => {
  assert.equal(actionFor(k_default_shortcuts, comboOf({ code: 'Comma', ctrlKey: true })), 'settings');
  assert.equal(actionFor({ settings: 'Ctrl+,, Ctrl+P' }, 'Ctrl+P'), 'settings');
});
