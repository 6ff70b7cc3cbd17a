import assert from 'node:assert/strict';
import { test } from 'node:test';
import { newTabBackground, sessionOf, tabTitle } from '../src/lib/tabs.js';

test('tab titles: the page title, an internal page by name, else the host or the address', () => {
  assert.equal(tabTitle({ url: 'https://a.example/x', title: 'A page' }), 'A page');
  assert.equal(tabTitle({ url: 'vyre://newtab', title: '' }), 'New tab');
  assert.equal(tabTitle({ url: 'vyre://', title: '' }), 'New tab');
  assert.equal(tabTitle({ url: 'vyre://settings', title: '' }), 'Settings');
  assert.equal(tabTitle({ url: 'https://www.a.example/x', title: '' }), 'www.a.example');
  assert.equal(tabTitle({ url: 'file:///tmp/a%20b.html', title: '' }), 'file:///tmp/a%20b.html');
});

test('the saved tab list keeps the strip order and the active index', () => {
  const tabs = [
    { id: 4, url: 'vyre://newtab', title: '' },
    { id: 9, url: 'https://a.example/', title: 'A' },
  ];
  assert.deepEqual(sessionOf(tabs, 9), {
    tabs: [
      { url: 'vyre://newtab', title: '', favicon: '', pinned: false },
      { url: 'https://a.example/', title: 'A', favicon: '', pinned: false },
    ],
    active: 1,
  });
  assert.equal(sessionOf(tabs, 77).active, 0);
  assert.deepEqual(sessionOf([], 1), { tabs: [], active: 0 });
});

test('the new-tab background by kind; a picture goes through the local-file protocol', () => {
  assert.equal(newTabBackground({ kind: 'gradient', from: '#000000', to: '#ffffff', angle: 90 }), 'linear-gradient(90deg, #000000, #ffffff)');
  assert.equal(newTabBackground({ kind: 'vyreshell' }), 'linear-gradient(135deg, #1793d1, #8b5cf6)');
  assert.equal(newTabBackground({ kind: 'color', color: '#16131f' }), '#16131f');
  assert.equal(newTabBackground({ kind: 'none' }), '');
  assert.equal(newTabBackground({ kind: 'image', image: '/home/me/a b.jpg' }), 'center / cover no-repeat url("asset://localhost/%2Fhome%2Fme%2Fa%20b.jpg")');
  assert.equal(newTabBackground({ kind: 'image', image: '' }), '');
});

test('a tab update copies the state but keeps a blank address, an empty title and internal pages', async () => {
  const { mergeTabUpdate } = await import('../src/lib/tabs.js');
  const web = { id: 1, url: 'https://a.example/x', title: 'A', favicon: 'https://a.example/i.png' };
  assert.deepEqual(mergeTabUpdate(web, { id: 1, url: 'about:blank', title: '', favicon: '', loading: true }),
    { ...web, loading: true });
  assert.deepEqual(mergeTabUpdate(web, { url: 'https://a.example/y', title: 'Y', favicon: '', crashed: true }),
    { ...web, url: 'https://a.example/y', title: 'Y', crashed: true });
  assert.equal(mergeTabUpdate(web, { url: 'https://b.example/', favicon: '' }).favicon, '');
  const own = { id: 2, url: 'vyre://settings', title: '', favicon: '' };
  assert.deepEqual(mergeTabUpdate(own, { url: 'https://b.example/', title: 'B', zoom: 2 }), { ...own, zoom: 2 });
});

test('links opened from one tab keep their order after it; pins move tabs; the reopen stack keeps 25', async () => {
  const { insertIndex, togglePin, pushClosed, siteZoomSettings } = await import('../src/lib/tabs.js');
  const { defaultSettings } = await import('../src/lib/settings.js');
  let list = [{ id: 1 }, { id: 2 }];
  for (const id of [3, 4, 5]) {
    const at = insertIndex(list, 1);
    list = [...list.slice(0, at), { id, opener: 1 }, ...list.slice(at)];
  }
  assert.deepEqual(list.map((t) => t.id), [1, 3, 4, 5, 2]);
  assert.equal(insertIndex(list, 9), 5);
  const pinned = togglePin([{ id: 1 }, { id: 2 }, { id: 3 }], 3);
  assert.deepEqual(pinned.map((t) => [t.id, !!t.pinned]), [[3, true], [1, false], [2, false]]);
  assert.deepEqual(togglePin([{ id: 1, pinned: true }, { id: 2 }, { id: 3 }], 1).map((t) => [t.id, !!t.pinned]), [[1, false], [2, false], [3, false]]);
  assert.deepEqual(togglePin([{ id: 1, pinned: true }, { id: 2, pinned: true }, { id: 3 }], 1).map((t) => t.id), [2, 1, 3]);
  let stack = [];
  for (let i = 0; i < 26; i++) stack = pushClosed(stack, `u${i}`);
  assert.equal(stack.length, 25);
  assert.equal(stack[0], 'u1');
  const s = defaultSettings();
  assert.deepEqual(siteZoomSettings(s, 'www.a.example', 1.256).sites['a.example'], { zoom: 1.26 });
  assert.deepEqual(siteZoomSettings({ ...s, sites: { 'a.example': { zoom: 2 } } }, 'a.example', 1).sites['a.example'], {});
});

test('a dragged tab takes the place of the tab it is dropped on; pinned tabs stay first', async () => {
  const { dropTab, moveTab } = await import('../src/lib/tabs.js');
  const ids = (list) => list.map((t) => t.id).join('');
  const plain = [{ id: 1 }, { id: 2 }, { id: 3 }, { id: 4 }];
  const pinned = [{ id: 1, pinned: true }, { id: 2, pinned: true }, { id: 3 }, { id: 4 }];
  const cases = [
    // [list, dragged, target, order after]
    [plain, 1, 3, '2314'],
    [plain, 4, 1, '4123'],
    [plain, 2, 3, '1324'],
    [plain, 3, 3, '1234'],
    [plain, 9, 1, '1234'],
    [plain, 1, 9, '1234'],
    // An unpinned tab dropped among the pinned ones lands right after them, and a pinned one
    // dropped among the others stays at the end of the pinned group.
    [pinned, 4, 1, '1243'],
    [pinned, 1, 4, '2134'],
    [pinned, 2, 1, '2134'],
  ];
  for (const [list, dragged, target, want] of cases) assert.equal(ids(dropTab(list, dragged, target)), want, `${dragged} onto ${target}`);
  assert.equal(ids(moveTab(plain, 2, 99)), '1342');
  assert.equal(ids(moveTab(plain, 3, -5)), '3124');
});

test('the strip layout from the settings, unknown values falling back to the top strip', async () => {
  const { tabLayout, showsTitle } = await import('../src/lib/tabs.js');
  const cases = [
    [{ layout: 'top', width: 300, collapsed: true }, { layout: 'top', vertical: false, collapsed: false, width: 0, className: 'tabs-top close-hover' }],
    [{ layout: 'left', width: 300, closeButton: 'always' }, { layout: 'left', vertical: true, collapsed: false, width: 300, className: 'tabs-left tabs-vertical close-always' }],
    [{ layout: 'right', width: 300, collapsed: true }, { layout: 'right', vertical: true, collapsed: true, width: 56, className: 'tabs-right tabs-vertical tabs-collapsed close-hover' }],
    [{ layout: 'left', width: 9000 }, { width: 360 }],
    [{ layout: 'left', width: 'wide' }, { width: 220 }],
    [{ layout: 'right', width: 143 }, { width: 140 }],
    [{ layout: 'island', collapsed: true }, { layout: 'island', vertical: false, collapsed: false, className: 'tabs-island close-hover' }],
    [{ layout: 'bottom' }, { layout: 'top' }],
    [undefined, { layout: 'top' }],
  ];
  for (const [tabs, want] of cases) {
    const got = tabLayout(tabs);
    for (const [k, v] of Object.entries(want)) assert.equal(got[k], v, `${JSON.stringify(tabs)} ${k}`);
  }
  const tab = { id: 2 };
  const titles = (layout) => [showsTitle(tab, layout, 2), showsTitle(tab, layout, 3), showsTitle({ id: 2, pinned: true }, layout, 2)];
  assert.deepEqual(titles(tabLayout({ layout: 'top' })), [true, true, false]);
  assert.deepEqual(titles(tabLayout({ layout: 'left' })), [true, true, false]);
  assert.deepEqual(titles(tabLayout({ layout: 'left', collapsed: true })), [false, false, false]);
  assert.deepEqual(titles(tabLayout({ layout: 'island' })), [true, false, false]);
});
