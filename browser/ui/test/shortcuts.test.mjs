import assert from 'node:assert/strict';
import { test } from 'node:test';
import { alsoUsedBy, k_shortcut_labels, keyBoxPress } from '../src/lib/shortcuts.js';
import { k_default_shortcuts } from '../src/lib/settings.js';

test('the editor lists every action of the default table, in its order', () => {
  assert.deepEqual(k_shortcut_labels.map(([a]) => a), Object.keys(k_default_shortcuts));
});

test('a key pressed in a key box cancels, clears, sets the keys or is ignored', () => {
  const cases = [
    [{ code: 'Escape' }, { kind: 'cancel' }],
    [{ code: 'Escape', ctrlKey: true }, { kind: 'cancel' }],
    [{ code: 'Backspace' }, { kind: 'clear' }],
    [{ code: 'Delete' }, { kind: 'clear' }],
    [{ code: 'Backspace', ctrlKey: true }, { kind: 'set', keys: 'Ctrl+Backspace' }],
    [{ code: 'KeyN', ctrlKey: true, shiftKey: true }, { kind: 'set', keys: 'Ctrl+Shift+N' }],
    [{ code: 'ArrowLeft', altKey: true }, { kind: 'set', keys: 'Alt+Left' }],
    [{ code: 'F7' }, { kind: 'set', keys: 'F7' }],
    [{ code: 'F12', shiftKey: true }, { kind: 'set', keys: 'Shift+F12' }],
    [{ code: 'KeyK' }, { kind: 'ignore' }],
    [{ code: 'Enter' }, { kind: 'ignore' }],
    [{ code: 'Numpad4' }, { kind: 'ignore' }],
    [{ code: 'ControlLeft', ctrlKey: true }, { kind: 'ignore' }],
    [{ code: 'NumpadDecimal', ctrlKey: true }, { kind: 'ignore' }],
  ];
  for (const [e, want] of cases) assert.deepEqual(keyBoxPress(e), want, JSON.stringify(e));
});

test('a row names the first other action, in the stored order, whose keys are exactly the same', () => {
  const table = { ...k_default_shortcuts, history: 'Ctrl+T', downloads: 'Ctrl+T', bookmarks: 'ctrl+t', zoomIn: 'Ctrl+T, Ctrl+N' };
  const cases = [
    ['newTab', null],
    ['history', 'New tab'],
    ['downloads', 'New tab'],
    ['bookmarks', null],
    ['zoomIn', null],
    ['pinTab', null],
    ['closeTab', null],
  ];
  for (const [action, want] of cases) assert.equal(alsoUsedBy(table, action), want, action);
  // Two actions without keys do not clash.
  assert.equal(alsoUsedBy({ a: '', b: '' }, 'b'), null);
  // An action the editor does not know is named as it is stored.
  assert.equal(alsoUsedBy({ custom: 'F9', reload: 'F9' }, 'reload'), 'custom');
});
