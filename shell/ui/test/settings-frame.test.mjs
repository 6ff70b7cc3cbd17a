// The settings frame's arithmetic: stars, greeting, keyboard row, the RGB switch, meters, the
// version line's unlock clicks, Escape, and sections left out when their module is missing.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { parseHTML } from 'linkedom';
import {
  createClickCounter,
  escapeHides,
  greeting,
  greetingName,
  keyboardFirstRow,
  meters,
  rgbPress,
  rgbSwitch,
  shortEdition,
  starField,
  statusView,
} from '../src/views/settings/frameModel.js';
import { homeCards, importSummary, exportSummary } from '../src/views/settings/homeModel.js';
import { loadPage, loadSection } from '../src/views/settings/sections.js';
import { bridge, setBridge } from '../src/lib/bridge.js';

test('stars: count, cycle, place, delay and length', () => {
  const cases = [
    [{}, 7, 7],
    [{ starsAmount: 0, starsSpeed: 0 }, 7, 7],
    [{ starsAmount: 50 }, 30, 7],
    [{ starsAmount: -3 }, 1, 7],
    [{ starsAmount: 4.6, starsSpeed: 2 }, 5, 3.5],
    [{ starsSpeed: 10 }, 7, 7 / 3],
    [{ starsSpeed: 0.1 }, 7, 28],
  ];
  for (const [home, n, cycle] of cases) {
    const field = starField(home);
    assert.equal(field.stars.length, n, JSON.stringify(home));
    assert.ok(Math.abs(field.cycle - cycle) < 1e-9, JSON.stringify(home));
  }
  const { stars } = starField({ starsAmount: 10 });
  assert.ok(Math.abs(stars[0].x - (4 + 0.13 * 92)) < 1e-9);
  assert.equal(stars[0].delay, 0);
  assert.ok(Math.abs(stars[3].delay - (0.3 * 7 + ((3 * 0.37) % 1) * 0.7 * 0.8)) < 1e-9);
  assert.deepEqual(stars.slice(0, 3).map((s) => s.length), [60, 101, 92]);
});

test('greeting by hour, with the profile name or the system title', () => {
  const cases = [
    [0, 'Good night'],
    [4, 'Good night'],
    [5, 'Good morning'],
    [11, 'Good morning'],
    [12, 'Good afternoon'],
    [17, 'Good afternoon'],
    [18, 'Good evening'],
    [23, 'Good evening'],
  ];
  for (const [hour, want] of cases) assert.equal(greeting(hour, ''), want, String(hour));
  assert.equal(greeting(9, 'Ada'), 'Good morning, Ada');
  assert.equal(greetingName({ exists: true, name: 'Ada' }, 'ada@box'), 'Ada');
  assert.equal(greetingName({ exists: false, name: 'Ada' }, 'ada@box'), 'ada');
  assert.equal(greetingName(null, undefined), '');
});

test('the first keyboard row', () => {
  const cases = [
    [{ hotkey: 'Right Shift' }, 'Settings (tap again to close)'],
    [{ hotkey: 'right ctrl', tapOpens: 'settings' }, 'Settings (tap again to close)'],
    [{ hotkey: 'Either Shift', tapOpens: 'launcher' }, 'launcher (configurable)'],
    [{ hotkey: 'Alt+Space' }, 'launcher (configurable)'],
    [{ hotkey: 'Shifty' }, 'launcher (configurable)'],
    [{ hotkey: 'Win+D' }, 'launcher (configurable)'],
  ];
  for (const [launcher, meaning] of cases) assert.deepEqual(keyboardFirstRow(launcher), [launcher.hotkey, meaning]);
});

function memoryStore(initial = {}) {
  const data = new Map(Object.entries(initial));
  return { data, read: (k) => data.get(k) ?? null, write: (k, v) => data.set(k, v) };
}

test('the RGB switch: lit, off, disabled, and what a press applies', () => {
  const on = { rgbLast: 'Rainbow', rgbParams: { speed: '3' }, theme: { accent: '#12abef' } };
  const off = { rgbLast: 'Solid Color', rgbParams: { color: '#000000' }, theme: { accent: '#12abef' } };
  assert.deepEqual(rgbSwitch(on, true), { disabled: false, lit: true });
  assert.deepEqual(rgbSwitch({ ...off, rgbParams: { color: '#000000'.toUpperCase() } }, true), { disabled: false, lit: false });
  assert.deepEqual(rgbSwitch(on, false), { disabled: true, lit: false });

  const store = memoryStore();
  assert.deepEqual(rgbPress(on, store), { name: 'Solid Color', params: { color: '#000000', breathe: 'false' } });
  assert.deepEqual(JSON.parse(store.data.get('vyre.lightsBefore')), { effect: 'Rainbow', params: { speed: '3' } });
  assert.deepEqual(rgbPress(off, store), { name: 'Rainbow', params: { speed: '3' } });

  const accent = { name: 'Solid Color', params: { color: '#12abef', breathe: 'false' } };
  const stored = [
    ['absent', undefined],
    ['unreadable', '{nope'],
    ['black', JSON.stringify({ effect: 'Solid Color', params: { color: '#000000' } })],
    ['no effect', JSON.stringify({ params: {} })],
    ['not an object', '"Rainbow"'],
  ];
  for (const [name, text] of stored) {
    const s = memoryStore(text === undefined ? {} : { 'vyre.lightsBefore': text });
    assert.deepEqual(rgbPress(off, s), accent, name);
  }
});

test('meters and the status line', () => {
  assert.equal(meters(null), null);
  assert.deepEqual(meters({ cpu: 0.2, ramUsed: 6.44 * 1024 ** 3, ramTotal: 16 * 1024 ** 3 }), [
    { label: 'CPU', width: '2%', text: '0%' },
    { label: 'RAM', width: `${(6.44 / 16) * 100}%`, text: '6.4G' },
  ]);
  assert.equal(meters({ cpu: 140, ramUsed: 1, ramTotal: 0 })[0].width, '100%');
  assert.equal(meters({ cpu: 140, ramUsed: 1, ramTotal: 0 })[1].width, '2%');
  assert.deepEqual(statusView('saving'), { kind: 'saving', text: 'Saving…' });
  assert.deepEqual(statusView('saved'), { kind: 'saved', text: 'Saved' });
  assert.deepEqual(statusView('error: Disk full.'), { kind: 'error', text: 'error: Disk full.' });
  assert.equal(statusView('idle'), null);
  assert.equal(shortEdition('Windows 11 Pro'), 'Win 11 Pro');
  assert.equal(shortEdition(undefined), '');
});

test('unlock clicks on a manual clock: five within two seconds flip, older clicks drop out', () => {
  let now = 0;
  const counter = createClickCounter(() => now);
  const at = (t) => {
    now = t;
    return counter.click();
  };
  assert.deepEqual(at(0), { flip: false, more: null });
  assert.deepEqual(at(100), { flip: false, more: null });
  assert.deepEqual(at(200), { flip: false, more: '2 more…' });
  assert.deepEqual(at(300), { flip: false, more: '1 more…' });
  assert.deepEqual(at(400), { flip: true });
  assert.deepEqual(at(500), { flip: false, more: null }, 'the count starts again');
  // Four clicks, a pause of more than two seconds, one click: one click.
  for (const t of [10000, 10100, 10200, 10300]) at(t);
  assert.deepEqual(at(12400), { flip: false, more: null });
  assert.deepEqual(at(12500), { flip: false, more: null });
  assert.deepEqual(at(12600), { flip: false, more: '2 more…' });
  // Five spread over more than two seconds never flip.
  const slow = createClickCounter(() => now);
  const results = [20000, 20600, 21200, 21800, 22400].map((t) => ((now = t), slow.click()));
  assert.ok(results.every((r) => !r.flip));
});

test('Escape hides unless a dialog is open or the focused text box holds text', () => {
  const doc = (dialog, active) => ({ querySelector: () => (dialog ? {} : null), activeElement: active });
  const cases = [
    [doc(false, null), true],
    [doc(true, null), false],
    [doc(false, { tagName: 'INPUT', type: 'text', value: 'abc' }), false],
    [doc(false, { tagName: 'INPUT', type: 'text', value: '' }), true],
    [doc(false, { tagName: 'TEXTAREA', value: 'x' }), false],
    [doc(false, { tagName: 'INPUT', type: 'range', value: '5' }), true],
    [doc(false, { tagName: 'BUTTON', value: 'x' }), true],
  ];
  for (const [d, want] of cases) assert.equal(escapeHides(d), want);

  // On a real document: a game's card lets Escape through, any other dialog keeps it.
  const page = (body) => parseHTML(`<!doctype html><html><body>${body}</body></html>`).document;
  const pages = [
    ['<div class="arcade-overlay"><div class="arcade-overlay-card" role="dialog"><button>Start</button></div></div>', true],
    ['<div class="arcade-overlay-card" role="dialog"></div><div role="dialog">Reset all games?</div>', false],
    ['<div class="confirm"></div><div class="arcade-overlay-card" role="dialog"></div>', false],
    ['<div class="modal-back"></div>', false],
    ['<main></main>', true],
  ];
  for (const [body, want] of pages) assert.equal(escapeHides(page(body)), want, body);
});

test('home cards and the backup summaries', () => {
  const cards = homeCards({ home: {}, launcher: { hotkey: 'Right Shift' }, start: { effect: 'none' } });
  assert.deepEqual(cards.map((c) => c.id), ['home', 'game', 'light', 'battery', 'hide', 'tour', 'stars']);
  assert.equal(cards.find((c) => c.id === 'battery').lit, true, 'on while absent');
  assert.equal(cards.find((c) => c.id === 'stars').sliders, false);
  assert.match(cards[0].desc, /a tap of Right Shift,/);
  assert.match(homeCards({ launcher: { hotkey: ' Right Shift  ' } })[0].desc, /a tap of Right Shift, from/);
  const starsByStart = homeCards({ home: { stars: false }, start: { effect: 'stars' } });
  assert.equal(starsByStart.find((c) => c.id === 'stars').sliders, true);
  assert.equal(
    importSummary({ looks: 3, wallpaper: true }),
    "Imported: settings, 3 looks and the wallpaper. Your previous setup is saved in Vyreshell's state folder as before-import.vyrebackup.json.",
  );
  assert.equal(exportSummary('/d/x.json', { looks: 0, wallpaper: false }), 'Saved /d/x.json: settings, 0 of your looks.');
});

test('a page leaves out a section whose module is missing and reports it once', async () => {
  const sent = [];
  const fetch = (name) => (name === 'startup' ? Promise.resolve({ default: () => null }) : Promise.reject(new Error('missing')));
  // The loader keeps what it found per name, so this page's names are its own.
  const fake = { id: 'windows-test', label: 'Test', sections: ['Window manager test', 'Startup test'] };
  const fetchTest = (name) => fetch(name.replace(/Test$/, ''));
  const before = bridge();
  setBridge({ invoke: (name, args) => (sent.push([name, args]), Promise.resolve(null)) });
  try {
    const first = await loadPage(fake, fetchTest);
    const again = await loadPage(fake, fetchTest);
    assert.deepEqual(first.map((p) => p.title), ['Startup test']);
    assert.deepEqual(again.map((p) => p.title), ['Startup test']);
    assert.deepEqual(sent, [
      ['log_page', { kind: 'info', msg: 'The section "Window manager test" of the Test page is not available yet.' }],
    ]);
    assert.equal(await loadSection('noDefaultTest', () => Promise.resolve({ desc: 'x' })), null);
  } finally {
    setBridge(before);
  }
});
