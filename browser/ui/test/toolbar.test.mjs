import assert from 'node:assert/strict';
import { test } from 'node:test';
import { defaultSettings, mergeSettings } from '../src/lib/settings.js';
import { reloadButton, shownAddress, siteSecurity, toolbarItems, toolbarPlacement, withHint, zoomChip } from '../src/lib/toolbar.js';

const settings = (change = {}) => mergeSettings(change, defaultSettings(() => 0.5));

test('the toolbar draws the shown items in their stored order, always with the address bar and the menu', () => {
  const cases = [
    ['defaults', settings().toolbar.items, ['back', 'forward', 'reload', 'address', 'shield', 'downloads', 'menu']],
    [
      'reordered, with optional buttons on',
      [
        { id: 'menu', show: true },
        { id: 'home', show: true },
        { id: 'address', show: true },
        { id: 'newtab', show: true },
        { id: 'back', show: false },
        { id: 'settings', show: true },
      ],
      ['menu', 'home', 'address', 'newtab', 'settings'],
    ],
    ['address and menu switched off stay', [{ id: 'address', show: false }, { id: 'reload', show: true }, { id: 'menu', show: false }], ['address', 'reload', 'menu']],
    ['lost from the list, they come back at the end', [{ id: 'history', show: true }], ['history', 'address', 'menu']],
    ['unknown and repeated ids are dropped', [{ id: 'back', show: true }, { id: 'rocket', show: true }, { id: 'back', show: true }, null], ['back', 'address', 'menu']],
    ['a show that is not true counts as off', [{ id: 'home', show: 'yes' }, { id: 'forward' }], ['address', 'menu']],
    ['no list at all', undefined, ['address', 'menu']],
  ];
  for (const [name, items, want] of cases) assert.deepEqual(toolbarItems(items), want, name);
  // A stored New tab button survives the merge with the defaults.
  const stored = settings({ toolbar: { items: [{ id: 'newtab', show: true }] } });
  assert.deepEqual(toolbarItems(stored.toolbar.items), ['newtab', 'address', 'menu']);
});

test('tooltips carry the first combination of the action; Reload becomes Stop while the page loads', () => {
  const s = settings({ shortcuts: { back: ' Alt+Left , Backspace', home: '' } });
  assert.equal(withHint(s, 'Back', 'back'), 'Back (Alt+Left)');
  assert.equal(withHint(s, 'Home', 'home'), 'Home');
  assert.equal(withHint(s, 'New tab', 'newTab'), 'New tab (Ctrl+T)');
  const cases = [
    ['internal page', null, { action: 'reload', title: 'Reload (Ctrl+R)', disabled: true }],
    ['loaded web page', { loading: false }, { action: 'reload', title: 'Reload (Ctrl+R)', disabled: false }],
    ['loading web page', { loading: true }, { action: 'stop', title: 'Stop', disabled: false }],
  ];
  for (const [name, web, want] of cases) assert.deepEqual(reloadButton(s, web), want, name);
});

test('the site button follows the scheme, the zoom chip the zoom', () => {
  const security = [
    ['https://shop.example/', 'secure', 'Connection is secure'],
    ['http://shop.example/', 'open', 'Not secure'],
    ['file:///tmp/a%20b.html', 'info', 'Not secure'],
    ['HTTPS://shop.example/', 'info', 'Not secure'],
    ['', 'info', 'Not secure'],
  ];
  for (const [url, kind, title] of security) assert.deepEqual(siteSecurity(url), { kind, title }, url);
  const zooms = [
    [1, ''],
    [1.01, ''],
    [0.995, ''],
    [1.1, '110%'],
    [0.9, '90%'],
    [1.25, '125%'],
    [0.333, '33%'],
    [undefined, ''],
    [Number.NaN, ''],
  ];
  for (const [zoom, want] of zooms) assert.equal(zoomChip(zoom), want, String(zoom));
});

test('the bar goes to the bottom only outside the island layout; compact follows its switch', () => {
  const cases = [
    [{}, { position: 'top', compact: false, island: false }],
    [{ toolbar: { position: 'bottom', compact: true } }, { position: 'bottom', compact: true, island: false }],
    [{ toolbar: { position: 'bottom' }, tabs: { layout: 'left' } }, { position: 'bottom', compact: false, island: false }],
    [{ toolbar: { position: 'bottom' }, tabs: { layout: 'island' } }, { position: 'top', compact: false, island: true }],
    [{ toolbar: { position: 'sideways' } }, { position: 'top', compact: false, island: false }],
  ];
  for (const [change, want] of cases) assert.deepEqual(toolbarPlacement(settings(change)), want, JSON.stringify(change));
});

test('the address bar shows the site name, the host or the whole address by its setting', () => {
  const view = (addressView) => settings({ toolbar: { addressView } });
  const tab = (url) => ({ url });
  const cases = [
    ['name', 'https://www.shop.example.co.uk/cart?x=1', 'example'],
    ['host', 'https://www.shop.example.co.uk/cart?x=1', 'www.shop.example.co.uk'],
    ['full', 'https://www.shop.example.co.uk/cart?x=1', 'https://www.shop.example.co.uk/cart?x=1'],
    ['name', 'http://127.0.0.1:8080/x', '127.0.0.1'],
    ['name', 'http://localhost:8080/x', 'localhost'],
    ['name', 'file:///tmp/a%20b.html', 'file:///tmp/a%20b.html'],
    ['host', 'file:///tmp/a%20b.html', 'file:///tmp/a%20b.html'],
    ['name', 'vyre://settings#privacy', 'vyre://settings#privacy'],
    ['host', 'vyre://history', 'vyre://history'],
    ['name', 'vyre://newtab', ''],
    ['full', 'about:blank', ''],
  ];
  for (const [mode, url, want] of cases) assert.equal(shownAddress(view(mode), tab(url)), want, `${mode} ${url}`);
  assert.equal(shownAddress(view('name'), undefined), '');
});
