import assert from 'node:assert/strict';
import { test } from 'node:test';
import { listsLine, rulesLine } from '../src/lib/blocker.js';
import { shieldState } from '../src/lib/popup.js';
import { defaultSettings } from '../src/lib/settings.js';
import { buildSuggestions, firstEntry, moveSelection, suggestHeight } from '../src/lib/suggest.js';

const s = defaultSettings();
s.search.keywords = [{ key: 'yt', name: 'YouTube', url: 'youtube.com/results?q={searchTerms}' }];

test('the first row is what the typed text itself opens', () => {
  const cases = [
    ['yt cats', { kind: 'keyword', title: 'Search YouTube for “cats”', url: 'https://youtube.com/results?q=cats' }],
    ['news.example:8080', { kind: 'go', title: 'news.example:8080', sub: 'Go to site', url: 'https://news.example:8080' }],
    ['? node.js', { kind: 'search', title: 'node.js', sub: 'Search Google', url: 'https://www.google.com/search?q=node.js' }],
    ['two words', { kind: 'search', title: 'two words', sub: 'Search Google', url: 'https://www.google.com/search?q=two%20words' }],
    ['?', null],
  ];
  for (const [text, want] of cases) assert.deepEqual(firstEntry(s, text), want, text);
});

test('bookmarks, then visited pages not yet listed, at most eight rows', () => {
  const bookmarks = [
    { title: 'News', url: 'https://news.example/' },
    { title: 'Other', url: 'https://other.example/' },
    { title: 'news 2', url: 'https://b.example/' },
    { title: 'x', url: 'https://news.example/x' },
    { title: 'NEWS 4', url: 'https://c.example/' },
  ];
  const history = [
    { title: '', url: 'https://news.example/' },
    ...Array.from({ length: 6 }, (_, i) => ({ title: `Story ${i}`, url: `https://news.example/s${i}` })),
  ];
  const items = buildSuggestions(s, '  News ', bookmarks, history);
  assert.equal(items.length, 8);
  assert.deepEqual(items.map((x) => x.kind), ['search', 'bookmark', 'bookmark', 'bookmark', 'history', 'history', 'history', 'history']);
  assert.deepEqual(items.slice(1, 4).map((x) => x.url), ['https://news.example/', 'https://b.example/', 'https://news.example/x']);
  assert.equal(items[4].url, 'https://news.example/s0', 'the bookmarked address is not listed twice');
  // A failed history answer counts as none; an untitled visit shows its address.
  assert.deepEqual(buildSuggestions(s, 'zzz', [], null).map((x) => x.kind), ['search']);
  assert.deepEqual(buildSuggestions(s, 'q', [], [{ title: '', url: 'https://q.example/' }])[1], { kind: 'history', title: 'https://q.example/', url: 'https://q.example/' });
  assert.deepEqual(buildSuggestions(s, '   ', bookmarks, history), []);
  assert.equal(suggestHeight(items), 332);
});

test('the selection wraps at both ends', () => {
  assert.deepEqual([moveSelection(0, 1, 3), moveSelection(2, 1, 3), moveSelection(0, -1, 3), moveSelection(0, 1, 0)], [1, 0, 2, 0]);
});

test('the shield counts blocked requests of a web page unless the blocker is off there', () => {
  const tab = (blocked, url = 'https://www.news.example/a') => ({ id: 1, url, blocked, created: true });
  const off = { ...s, sites: { 'news.example': { blocker: false } } };
  const none = { ...s, privacy: { ...s.privacy, blocker: 'off' } };
  const cases = [
    [s, tab(0), { on: true, title: '0 ads and trackers blocked on this page', badge: '' }],
    [s, tab(7), { on: true, title: '7 ads and trackers blocked on this page', badge: '7' }],
    [s, tab(100), { on: true, title: '100 ads and trackers blocked on this page', badge: '99+' }],
    [s, null, { on: true, title: '0 ads and trackers blocked on this page', badge: '' }],
    [off, tab(3), { on: false, title: 'Blocker is off here', badge: '' }],
    [none, tab(3), { on: false, title: 'Blocker is off here', badge: '' }],
  ];
  for (const [settings, t, want] of cases) assert.deepEqual(shieldState(settings, t), want, JSON.stringify([settings.privacy.blocker, t]));
});

test('the blocker lines: grouped rule count, the lists date or none yet', () => {
  assert.equal(rulesLine(12345, 'en-US'), '12,345 blocking rules active.');
  assert.equal(listsLine(null), 'Not downloaded yet.');
  assert.equal(listsLine(0), 'Not downloaded yet.');
  assert.equal(listsLine(Date.UTC(2026, 0, 2, 3, 4), 'en-US'), `Updated ${new Date(Date.UTC(2026, 0, 2, 3, 4)).toLocaleString('en-US')}`);
});
