import assert from 'node:assert/strict';
import { test } from 'node:test';
import { appMenuItems, applySiteAction, mergePayload, popupRect, revealHeight, sitePanelState, tabMenuItems, zoomDown, zoomUp } from '../src/lib/popup.js';
import { permissionPrompt, rememberDecision } from '../src/lib/prompts.js';
import { defaultSettings } from '../src/lib/settings.js';

const rect = (left, top, width, height) => ({ left, top, width, height, right: left + width, bottom: top + height });
const page = { width: 1320, height: 860 };

test('a popup opens below its anchor, or above it growing upwards when there is more room there', () => {
  const cases = [
    // anchor, options, want
    [rect(1280, 44, 32, 32), { w: 280, h: 560, align: 'right' }, { x: 1032, y: 80, w: 280, h: 560, up: false }],
    [rect(10, 44, 200, 30), { h: 92 }, { x: 10, y: 78, w: 200, h: 92, up: false }],
    // Near the bottom with more room above: above the anchor, 4 px clear of it.
    [rect(600, 800, 40, 30), { w: 240, h: 340 }, { x: 600, y: 456, w: 240, h: 340, up: true }],
    // Taller than the room above too: pinned 4 px from the top.
    [rect(600, 500, 40, 30), { w: 240, h: 560 }, { x: 600, y: 4, w: 240, h: 560, up: true }],
    // Kept 4 px inside both edges, the right limit first.
    [rect(1300, 44, 10, 10), { w: 320, h: 250 }, { x: 996, y: 58, w: 320, h: 250, up: false }],
    [rect(-50, 44, 10, 10), { w: 320 }, { x: 4, y: 58, w: 320, h: 320, up: false }],
  ];
  for (const [anchor, opts, want] of cases) assert.deepEqual(popupRect(anchor, page, opts), want, JSON.stringify(opts));
});

test('the popup asks for its content height plus its border, never more than 640', () => {
  assert.equal(revealHeight(100), 102);
  assert.equal(revealHeight(100.2), 103);
  assert.equal(revealHeight(638), 640);
  assert.equal(revealHeight(2000), 640);
});

test('an update lays its keys over the payload one level deep; with no record nothing changes', () => {
  const r = { kind: 'suggest', seq: 3, payload: { items: [1], sel: 0, up: false } };
  assert.deepEqual(mergePayload(r, { sel: 2 }).payload, { items: [1], sel: 2, up: false });
  assert.equal(mergePayload(null, { sel: 2 }), null);
});

test('the menus follow the active tab and the settings', () => {
  const s = defaultSettings();
  const items = appMenuItems(s, { zoom: 1.25 }, true);
  assert.deepEqual(items.filter((i) => !i.sep).map((i) => i.id), [
    'newTab', 'reopenTab', 'history', 'bookmarks', 'downloads', 'zoomOut', 'zoomIn', 'print', 'devtools',
    'toggleBookmarksBar', 'fullscreen', 'settings', 'quit',
  ]);
  assert.equal(items.find((i) => i.id === 'zoomOut').hint, '125%');
  assert.equal(items.find((i) => i.id === 'newTab').hint, 'Ctrl+T');
  assert.equal(items.find((i) => i.id === 'settings').hint, 'Ctrl+,');
  const typed = appMenuItems({ ...s, shortcuts: { ...s.shortcuts, settings: 'Ctrl+,, Ctrl+P', newTab: ' , Ctrl+N' } }, null, false);
  assert.equal(typed.find((i) => i.id === 'settings').hint, 'Ctrl+,');
  assert.equal(typed.find((i) => i.id === 'newTab').hint, 'Ctrl+N');
  assert.ok(appMenuItems(s, null, false).filter((i) => ['zoomOut', 'zoomIn', 'print', 'devtools'].includes(i.id)).every((i) => i.disabled));
  const tab = { id: 2, url: 'https://a.example/', created: true, pinned: true, muted: false };
  const menu = tabMenuItems(s, tab, 2);
  assert.equal(menu.find((i) => i.id === 'pinTab').label, 'Unpin');
  assert.equal(menu.find((i) => i.id === 'suspendTab').disabled, true);
  assert.equal(tabMenuItems(s, { ...tab, id: 3 }, 2).find((i) => i.id === 'suspendTab').disabled, false);
  assert.equal(tabMenuItems(s, { ...tab, url: 'vyre://newtab' }, 5).find((i) => i.id === 'reload').disabled, true);
});

test('site panel choices change the site entry without "www."', () => {
  let s = defaultSettings();
  const tab = { id: 1, url: 'https://www.a.example/x', blocked: 3, zoom: 1.1 };
  assert.deepEqual(sitePanelState(s, tab), {
    host: 'www.a.example', url: tab.url, secure: true, blocked: 3, siteBlocker: true,
    strength: s.privacy.blocker, perms: {}, zoom: 1.1, tabId: 1, allowHttp: false,
  });
  s = applySiteAction(s, { host: 'www.a.example', action: 'perm', kind: 'camera', value: 'block' });
  s = applySiteAction(s, { host: 'www.a.example', action: 'blocker', on: false });
  assert.deepEqual(s.sites['a.example'], { perms: { camera: 'block' }, blocker: false });
  assert.equal(sitePanelState(s, tab).siteBlocker, false);
  s = applySiteAction(s, { host: 'a.example', action: 'perm', kind: 'camera', value: 'ask' });
  s = applySiteAction(s, { host: 'a.example', action: 'blocker', on: true });
  assert.deepEqual(s.sites['a.example'], { perms: {} });
  assert.deepEqual(applySiteAction(s, { host: 'a.example', action: 'clear' }).sites, {});
  assert.equal(zoomDown(0.3), 0.25);
  assert.equal(zoomUp(1.1), 1.2);
  assert.equal(zoomUp(4.95), 5);
});

test('a prompt shows for its own tab, and a remembered answer is stored for the site', () => {
  const asks = [{ req: 1, tabId: 4, host: 'a.example', kind: 'camera' }, { req: 2, tabId: 5, host: 'www.b.example', kind: 'location' }];
  assert.equal(permissionPrompt(asks, 5).req, 2);
  assert.equal(permissionPrompt(asks, 9), null);
  const s = rememberDecision(defaultSettings(), asks[1], true);
  assert.deepEqual(s.sites['b.example'].perms, { location: 'allow' });
});
