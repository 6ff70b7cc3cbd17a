// The settings window's page table: aliases, visibility of the arcade, direction, search, the
// place a search lands on, and the module names sections load by.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { test } from 'node:test';
import {
  direction,
  findPlace,
  k_aliases,
  k_pages,
  noMatchText,
  resolvePage,
  searchPages,
  sectionModuleName,
  visiblePages,
} from '../src/views/settings/pages.js';
import { pageParts } from '../src/views/settings/sections.js';

test('every alias and id resolves; unknown ids and a locked arcade give Home', () => {
  const expected = {
    ap: 'style', 'ap:themes': 'style', theme: 'style', 'ap:wallpaper': 'wallpaper', 'ap:looks': 'looks',
    'ap:cursors': 'sounds', cursors: 'sounds', 'ap:lighting': 'lighting', 'ap:bar': 'bar', shell: 'bar',
    'ap:widgets': 'widgets', desktop_widgets: 'widgets', desktop: 'apps', browser: 'vyrebrowser',
    optimiser: 'optimise', sysinfo: 'about', whatsnew: 'updates',
  };
  assert.deepEqual({ ...k_aliases }, expected);
  for (const [alias, id] of Object.entries(expected)) assert.equal(resolvePage(alias, false), id, alias);
  for (const p of k_pages.filter((p) => !p.hidden)) assert.equal(resolvePage(p.id, false), p.id);
  for (const bad of ['nope', '', null, undefined, 42, 'HOME', 'toString', '__proto__']) {
    assert.equal(resolvePage(bad, true), 'home', String(bad));
  }
  assert.equal(resolvePage('arcade', false), 'home');
  assert.equal(resolvePage('arcade', true), 'arcade');
});

test('the page list: eighteen pages in groups, the arcade only when unlocked', () => {
  assert.equal(k_pages.length, 18);
  assert.deepEqual([...new Set(k_pages.map((p) => p.group))], ['', 'Personalise', 'System', 'You']);
  assert.ok(!visiblePages(false).some((p) => p.id === 'arcade'));
  assert.equal(visiblePages(true).at(-1).id, 'arcade');
});

test('direction follows the page list', () => {
  const cases = [
    ['home', 'bar', 'down'],
    ['bar', 'bar', 'down'],
    ['bar', 'style', 'up'],
    ['arcade', 'home', 'up'],
  ];
  for (const [from, to, want] of cases) assert.equal(direction(from, to), want, `${from} → ${to}`);
});

const shown = (hits) => hits.map((h) => (h.section ? `${h.page}/${h.section}` : h.page));

test('search: section hits before the page hit, words anywhere, the cap, the hidden arcade', () => {
  const cases = [
    ['seconds', false, ['bar']],
    ['float', false, ['windows']],
    ['tiling gaps', false, ['windows']],
    ['  ', false, []],
    ['', false, []],
    ['zzzz', false, []],
    ['snake', false, []],
    ['snake', true, ['arcade']],
    ['STARTUP', false, ['windows/Startup', 'windows']],
  ];
  for (const [query, arcade, want] of cases) assert.deepEqual(shown(searchPages(query, arcade)), want, query);
  assert.deepEqual(shown(searchPages('motion', false)).slice(0, 1), ['style/Motion']);
  // "e" is in nearly everything: only the first eight hits are kept, in page order.
  const many = searchPages('e', true);
  assert.equal(many.length, 8);
  assert.deepEqual(shown(many).slice(0, 3), ['home/Keyboard', 'home/Safety', 'home/Move to another PC']);
  assert.equal(noMatchText('zzzz'), 'Nothing matches “zzzz”');
});

test('a search text lands on the section of that title, else the first place holding every word', () => {
  const places = [
    { kind: 'section', text: 'Top bar' },
    { kind: 'row', text: 'Show seconds' },
    { kind: 'section', text: 'Bar modules' },
    { kind: 'row', text: 'Seconds and bar' },
  ];
  const cases = [
    ['bar modules', 2],
    ['Top Bar', 0],
    ['seconds', 1],
    ['bar seconds', 3],
    ['nothing', -1],
    ['', -1],
  ];
  for (const [target, want] of cases) assert.equal(findPlace(places, target), want, target);
});

test('section module names and the parts of a page', () => {
  const cases = [
    ['Window manager', 'windowManager'],
    ['Tidy desktop into folders', 'tidyDesktopIntoFolders'],
    ['App groups', 'appGroups'],
    ['Running apps', 'runningApps'],
    ['Terms & Conditions', 'termsConditions'],
    ['Import / export', 'importExport'],
    ['1 · Security scan', '1SecurityScan'],
    ['Move to another PC', 'moveToAnotherPC'],
  ];
  for (const [title, want] of cases) assert.equal(sectionModuleName(title), want);
  const names = (id) => pageParts(k_pages.find((p) => p.id === id)).map((p) => `${p.name}${p.required ? '' : '?'}`);
  assert.deepEqual(names('home'), ['home?', 'keyboard', 'safety', 'moveToAnotherPC']);
  assert.deepEqual(names('dock'), ['dock']);
  assert.deepEqual(names('about'), ['about']);
  assert.deepEqual(names('updates'), ['updates']);
});

test('every part a page needs has its module, so no page falls back to the missing line', () => {
  const missing = k_pages.flatMap((p) =>
    pageParts(p)
      .filter((part) => part.required && !existsSync(new URL(`../src/views/settings/sections/${part.name}.jsx`, import.meta.url)))
      .map((part) => `${p.id}/${part.name}`),
  );
  assert.deepEqual(missing, []);
});
