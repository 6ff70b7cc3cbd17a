import assert from 'node:assert/strict';
import { test } from 'node:test';
import { defaultSettings } from '../src/lib/settings.js';
import {
  clampStep,
  colourValue,
  customSearchNote,
  editCustomColour,
  followNote,
  fontOptions,
  homeValue,
  moveItem,
  openTabPages,
  showItem,
  startupPage,
  themeBeneath,
  themeCards,
  wallpaperNote,
  weatherNote,
  withValue,
} from '../src/lib/settingsView.js';

const ids = (items) => items.map((it) => it.id).join(' ');

test('a value set deep in the record copies the way there and shares everything else', () => {
  const s = defaultSettings(() => 0.5);
  const next = withValue(s, ['newtab', 'background', 'dim'], 0.5);
  assert.equal(next.newtab.background.dim, 0.5);
  assert.equal(s.newtab.background.dim, 0.25);
  assert.equal(next.newtab.dials, s.newtab.dials);
  assert.equal(next.privacy, s.privacy);
  assert.deepEqual(withValue({}, ['a', 'b'], 1), { a: { b: 1 } });
});

test('toolbar buttons move within the list and the address bar and menu stay shown', () => {
  const items = defaultSettings().toolbar.items;
  const cases = [
    [0, 1, 'forward back reload home address shield downloads bookmarks history newtab settings menu'],
    [11, 10, 'back forward reload home address shield downloads bookmarks history newtab menu settings'],
    [1, 0, 'forward back reload home address shield downloads bookmarks history newtab settings menu'],
    [4, 0, 'address back forward reload home shield downloads bookmarks history newtab settings menu'],
    [0, -1, ids(items)],
    [11, 12, ids(items)],
    [0, 99, 'forward reload home address shield downloads bookmarks history newtab settings menu back'],
    [12, 0, ids(items)],
  ];
  for (const [from, to, want] of cases) assert.equal(ids(moveItem(items, from, to)), want, `${from} → ${to}`);
  assert.equal(moveItem(items, 0, 0), items);

  const shown = (list, id) => list.find((it) => it.id === id).show;
  assert.equal(shown(showItem(items, 'home', true), 'home'), true);
  assert.equal(shown(showItem(items, 'back', false), 'back'), false);
  assert.equal(shown(showItem(items, 'address', false), 'address'), true);
  assert.equal(shown(showItem(items, 'menu', false), 'menu'), true);
});

test('slider values are kept within their range and on their step', () => {
  const cases = [
    [[125, 120, 360, 10], 130],
    [[124, 120, 360, 10], 120],
    [[400, 120, 360, 10], 360],
    [[-5, 120, 360, 10], 120],
    [['abc', 120, 360, 10], 120],
    [[0.1 + 0.05, 0, 0.8, 0.05], 0.15],
    [[0.83, 0, 0.8, 0.05], 0.8],
    [[362, 0, 360, 5], 360],
    [[7.4, 0, 30, 1], 7],
    [[24, 0, 24, 1], 24],
  ];
  for (const [args, want] of cases) assert.equal(clampStep(...args), want, JSON.stringify(args));
});

test('a colour field takes only "#" and six hex digits, stored in lower case', () => {
  const cases = [
    ['#FF5500', '#ff5500'],
    [' #a1B2c3 ', '#a1b2c3'],
    ['ff5500', null],
    ['#abc', null],
    ['#ff55001', null],
    ['#gg5500', null],
    ['', null],
  ];
  for (const [text, want] of cases) assert.equal(colourValue(text), want, text);
});

test('theme cards name their tone and mark the chosen look by name', () => {
  const cards = themeCards({ name: 'Nord' });
  assert.equal(cards.length, 13);
  assert.deepEqual(cards.filter((c) => c.chosen).map((c) => c.look.name), ['Nord']);
  const tone = (name) => cards.find((c) => c.look.name === name).tone;
  assert.equal(tone('Vyre Dark'), 'Dark');
  assert.equal(tone('White'), 'Light');
  assert.equal(tone('Arctic'), 'Light');
  assert.equal(tone('Paper'), 'Light');
  assert.equal(tone('Black'), 'Dark');
  assert.equal(tone('Expressive Plum'), 'Dark · expressive');
  assert.deepEqual(themeCards({ name: 'Nord (edited)' }).filter((c) => c.chosen), []);
});

test('editing a colour of a look names it as edited once', () => {
  const once = editCustomColour({ name: 'Nord', accent: '#88c0d0' }, 'accent', '#ff0000');
  assert.deepEqual(once, { name: 'Nord (edited)', accent: '#ff0000' });
  const twice = editCustomColour(once, 'border', '#000000');
  assert.equal(twice.name, 'Nord (edited)');
  assert.equal(twice.border, '#000000');
});

test('the overrides show the theme beneath them: the shell\'s look when following, else the own one', () => {
  const a = { ...defaultSettings().appearance, accentOverride: '#ff5500', radius: 3, font: 'Georgia' };
  const shell = { installed: true, theme: { name: 'Moss', accent: '#33aa55', radius: 14, font: 'Roboto' } };
  const following = themeBeneath(a, shell);
  assert.deepEqual([following.accent, following.radius, following.font], ['#33aa55', 14, 'Roboto']);
  const own = themeBeneath({ ...a, followVyreshell: false, custom: { name: 'Paper', radius: 8, font: 'Segoe UI Variable Text' } }, shell);
  assert.deepEqual([own.radius, own.font], [8, 'Segoe UI Variable Text']);
  assert.deepEqual(fontOptions(following.font)[0], ['', 'From the theme (Roboto)']);
  assert.equal(fontOptions('Inter').length, 10);
});

test('the texts that depend on the shell\'s record', () => {
  assert.equal(followNote({ installed: true, theme: { name: 'Moss' } }), 'Now: Moss. Switch looks in Vyreshell and the browser follows within a second.');
  assert.equal(followNote({ installed: true, theme: null }), 'Vyreshell found, but no theme saved yet.');
  for (const shell of [null, { installed: false, theme: null }]) {
    assert.equal(followNote(shell), "Vyreshell isn't installed on this PC, so a built-in dark theme is used.");
  }

  const noWall = 'No Vyreshell wallpaper image found; a theme gradient is used instead.';
  const wallCases = [
    [{ kind: 'vyreshell' }, null, noWall],
    [{ kind: 'vyreshell' }, { theme: { wallpaper: { kind: 'image', path: '' } } }, noWall],
    [{ kind: 'vyreshell' }, { theme: { wallpaper: { kind: 'image', path: 'C:\\w.jpg' } } }, ''],
    [{ kind: 'color' }, null, ''],
  ];
  for (const [bg, shell, want] of wallCases) assert.equal(wallpaperNote(bg, shell), want, JSON.stringify([bg, shell]));

  const weatherCases = [
    [{ weatherCity: 'Oslo' }, { weatherCity: 'Bergen' }, 'City: Oslo'],
    [{ weatherCity: '' }, { weatherCity: 'Bergen' }, 'City: Bergen (from Vyreshell)'],
    [{ weatherCity: '' }, { weatherCity: '' }, 'City: not set'],
    [{ weatherCity: '' }, null, 'City: not set'],
  ];
  for (const [nt, shell, want] of weatherCases) assert.equal(weatherNote(nt, shell), want);
});

test('a custom search address is told apart by its place for the words', () => {
  const good = 'Use %s where the search words go.';
  const bad = 'Put %s where the search words go. Until it has one, Google is used.';
  const cases = [
    ['https://s.example/?q=%s', good],
    ['https://s.example/?q={searchTerms}', good],
    ['https://s.example/?q=', bad],
    ['', bad],
  ];
  for (const [url, want] of cases) assert.equal(customSearchNote(url), want, url);
});

test('start-up pages and the home page from typed text', () => {
  const cases = [
    ['  example.com ', 'https://example.com'],
    ['http://plain.example', 'http://plain.example'],
    ['vyre://newtab', 'vyre://newtab'],
    ['file:///C:/a.html', 'file:///C:/a.html'],
    ['localhost:8080', 'localhost:8080'],
    ['   ', ''],
    ['', ''],
  ];
  for (const [text, want] of cases) assert.equal(startupPage(text), want, text);

  const tabs = [
    { url: 'https://a.example/' },
    { url: 'vyre://settings#startup' },
    { url: 'about:blank' },
    { url: 'http://b.example/x' },
    { url: 'https://a.example/' },
    { url: 'vyre://newtab' },
  ];
  assert.deepEqual(openTabPages(tabs), ['https://a.example/', 'http://b.example/x']);
  assert.deepEqual(openTabPages([]), []);

  assert.equal(homeValue('  '), 'vyre://newtab');
  assert.equal(homeValue(' https://home.example '), 'https://home.example');
});
