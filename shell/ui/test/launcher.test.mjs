// The launcher's rows, tabs, keys, pins and menu placement.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  emptyText, k_actions, keyAction, markedPieces, menuPlace, movePin, rowsOf, step, tabsOf, togglePin,
} from '../src/views/launcherModel.js';

const groups = {
  groups: [{ id: 'games', name: 'Games', color: '#f28c38' }, { id: 'dev', name: 'Dev', color: '#88c0d0' },
    { id: 'chat', name: 'Chat', color: '#5fb37b' }],
  assign: {},
};
const apps = [
  { name: 'Kestrel Code', appId: 'kestrel', group: 'dev' },
  { name: 'Orbit Music', appId: 'orbit', group: 'media' },
  { name: 'Solitaire', appId: 'sol', group: 'games' },
];

test('rows: tabs, hints, actions and the command row', () => {
  const all = rowsOf({ apps, groups, tab: 'all', query: '', pins: [] });
  assert.deepEqual(all.slice(0, 3).map((r) => [r.name, r.hint]), [['Kestrel Code', 'Dev'], ['Orbit Music', 'media'], ['Solitaire', 'Games']]);
  assert.equal(all.length, 3 + k_actions.length);
  assert.deepEqual(rowsOf({ apps, groups, tab: 'dev', query: '', pins: [] }).map((r) => [r.name, r.hint]), [['Kestrel Code', '']]);
  assert.deepEqual(rowsOf({ apps, groups, tab: 'pinned', query: '', pins: [{ name: 'S', appId: 'sol' }] }).map((r) => r.id), ['sol']);
  const ranked = rowsOf({ apps, groups, tab: 'all', query: 'orb', pins: [] });
  assert.equal(ranked[0].name, 'Orbit Music');
  assert.deepEqual(ranked[0].positions, [0, 1, 2]);
  for (const q of ['>', '>   ']) assert.deepEqual(rowsOf({ apps, groups, tab: 'all', query: q, pins: [] }), []);
  const cmd = rowsOf({ apps, groups, tab: 'all', query: '>  notepad a.txt ', pins: [] });
  assert.deepEqual(cmd.map((r) => [r.name, r.hint, r.command]), [['Run: notepad a.txt', 'command', 'notepad a.txt']]);
  assert.equal(emptyText('pinned', ''), 'Nothing pinned yet: right-click an app or press Ctrl+P');
  assert.equal(emptyText('pinned', 'x'), 'no matches');
  assert.equal(emptyText('all', ''), 'no matches');
});

test('tabs list the groups some app carries, in file order', () => {
  assert.deepEqual(tabsOf(apps, groups).map((t) => t.id), ['all', 'pinned', 'games', 'dev']);
  assert.deepEqual(tabsOf([], null).map((t) => t.label), ['All', 'Pinned']);
});

test('keys, wrapping, pins and the menu place', () => {
  const cases = [
    [{ key: 'Escape' }, { kind: 'escape' }],
    [{ key: 'Enter' }, { kind: 'run' }],
    [{ key: 'P', ctrlKey: true }, { kind: 'pin' }],
    [{ key: 'p' }, null],
    [{ key: 'ArrowLeft', ctrlKey: true }, { kind: 'tab', by: -1 }],
    [{ key: 'Tab', shiftKey: true }, { kind: 'row', by: -1 }],
    [{ key: 'Tab' }, { kind: 'row', by: 1 }],
    [{ key: 'n', ctrlKey: true }, { kind: 'row', by: 1 }],
    [{ key: 'K', ctrlKey: true }, { kind: 'row', by: -1 }],
  ];
  for (const [e, want] of cases) assert.deepEqual(keyAction(e), want, JSON.stringify(e));
  assert.equal(step(0, -1, 3), 2);
  assert.equal(step(2, 1, 3), 0);
  assert.equal(step(0, 1, 0), 0);
  const pins = [{ name: 'A', appId: 'a' }];
  assert.deepEqual(togglePin(pins, { name: 'B', appId: 'b' }), [...pins, { name: 'B', appId: 'b' }]);
  assert.deepEqual(togglePin(pins, { name: 'A2', appId: 'a' }), []);
  const three = ['a', 'b', 'c'].map((appId) => ({ name: appId, appId }));
  assert.deepEqual(movePin(three, 0, 2).map((p) => p.appId), ['b', 'c', 'a']);
  assert.equal(movePin(three, 1, 1), three);
  assert.deepEqual(menuPlace(700, 100, 720, 520), { left: 500, top: 100 });
  assert.deepEqual(menuPlace(10, 500, 720, 520), { left: 10, top: 240 });
  assert.deepEqual(markedPieces('Orbit', [0, 1]), [{ text: 'Or', mark: true }, { text: 'bit', mark: false }]);
});
