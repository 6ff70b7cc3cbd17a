import assert from 'node:assert/strict';
import { test } from 'node:test';
import { defaultSettings, k_default_shortcuts, k_toolbar_ids, mergeSettings, settingsFromFile } from '../src/lib/settings.js';

const fixed = () => 0.5;

test('the defaults are complete and the toolbar shows the usual buttons', () => {
  const d = defaultSettings(fixed);
  assert.equal(d.appearance.custom.name, 'Vyre Dark');
  assert.deepEqual(d.toolbar.items.map((i) => i.id), k_toolbar_ids);
  assert.deepEqual(d.toolbar.items.filter((i) => !i.show).map((i) => i.id), ['home', 'bookmarks', 'history', 'newtab', 'settings']);
  assert.equal(d.newtab.dials.length, 6);
  assert.ok(d.newtab.dials.every((x) => /^[a-z0-9]{7}$/.test(x.id)));
  assert.deepEqual(d.search.keywords.map((k) => k.key), ['yt', 'w', 'gh', 'r', 'maps', 'ddg']);
  assert.equal(d.privacy.blocker, 'balanced');
  assert.equal(d.tabs.suspendMinutes, 15);
});

test('a stored object keeps its values, loses wrong kinds and gains new defaults', () => {
  const defaults = defaultSettings(fixed);
  const stored = {
    privacy: { dnt: false, blocker: null, extra: 'kept' },
    tabs: { width: '300', layout: 'left' },
    toolbar: { items: [{ id: 'menu', show: true }, { id: 'gone', show: true }, { id: 'back', show: false }] },
    newtab: { dials: [{ id: 'a', title: 'A', url: 'https://a.example' }] },
    sites: { 'a.example': { zoom: 1.1 } },
    shortcuts: { newTab: 'Ctrl+N', custom: 'F9' },
    unknown: { x: 1 },
    home: 5,
  };
  const m = mergeSettings(stored, defaults);
  assert.equal(m.privacy.dnt, false);
  assert.equal(m.privacy.blocker, 'balanced');
  assert.equal(m.privacy.extra, 'kept');
  assert.equal(m.privacy.httpsOnly, false);
  assert.equal(m.tabs.width, 220);
  assert.equal(m.tabs.layout, 'left');
  assert.equal(m.home, 'vyre://newtab');
  assert.deepEqual(m.unknown, { x: 1 });
  assert.deepEqual(m.newtab.dials, stored.newtab.dials);
  assert.deepEqual(m.sites, stored.sites);
  assert.deepEqual(m.toolbar.items.slice(0, 2), [{ id: 'menu', show: true }, { id: 'back', show: false }]);
  assert.deepEqual(m.toolbar.items.map((i) => i.id).sort(), [...k_toolbar_ids].sort());
  assert.ok(m.toolbar.items.slice(2).every((i) => i.show === false));
  assert.equal(m.shortcuts.newTab, 'Ctrl+N');
  assert.equal(m.shortcuts.custom, 'F9');
  assert.equal(m.shortcuts.closeTab, k_default_shortcuts.closeTab);
});

test('nothing stored gives the defaults; a settings file may be bare or wrapped', () => {
  const defaults = defaultSettings(fixed);
  assert.deepEqual(mergeSettings(null, defaults), defaults);
  assert.deepEqual(mergeSettings([1, 2], defaults), defaults);
  const wrapped = settingsFromFile(JSON.stringify({ vyrebrowser: 1, settings: { home: 'https://a.example' } }), defaults);
  const bare = settingsFromFile(JSON.stringify({ home: 'https://a.example' }), defaults);
  assert.equal(wrapped.home, 'https://a.example');
  assert.deepEqual(bare, wrapped);
  assert.throws(() => settingsFromFile('not json', defaults));
});
