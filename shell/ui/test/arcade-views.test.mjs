// The arcade page mounted with a fake storage: what the home and the games show and store.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { after, beforeEach, test } from 'node:test';
import { fileURLToPath, pathToFileURL } from 'node:url';
import * as esbuild from 'esbuild';
import { parseHTML } from 'linkedom';
import { h, render } from 'preact';
import { act } from 'preact/test-utils';
import { settle } from './fakes.mjs';

const { document, window } = parseHTML('<!doctype html><html><head></head><body><div id="root"></div></body></html>');
globalThis.document = document;
globalThis.window = window;
const mount = document.getElementById('root');
const store = new Map();
globalThis.localStorage = {
  getItem: (k) => (store.has(k) ? store.get(k) : null),
  setItem: (k, v) => store.set(k, String(v)),
  removeItem: (k) => store.delete(k),
};
// Frames never come: the canvases are not drawn here, only the elements around them.
globalThis.requestAnimationFrame = () => 0;
globalThis.cancelAnimationFrame = () => {};
// The page's window events (keys, blur, the arcade flag) on one target with Node's events.
const win = new EventTarget();
for (const name of ['addEventListener', 'removeEventListener', 'dispatchEvent']) globalThis[name] = win[name].bind(win);
const keyEvent = (key, extra = {}) => Object.assign(new Event('keydown', { cancelable: true }), { key, repeat: false, ctrlKey: false, metaKey: false, altKey: false, ...extra });

const ui = join(dirname(fileURLToPath(import.meta.url)), '..');
const out = mkdtempSync(join(ui, '.views-test-arcade-'));
after(() => rmSync(out, { recursive: true, force: true }));
await esbuild.build({
  stdin: {
    contents: `export { default } from ${JSON.stringify(join(ui, 'src', 'views', 'settings', 'sections', 'arcade.jsx'))};
      export { useBestScore } from ${JSON.stringify(join(ui, 'src', 'views', 'settings', 'arcade', 'shared.js'))};`,
    resolveDir: ui,
    loader: 'js',
  },
  bundle: true,
  format: 'esm',
  packages: 'external',
  jsx: 'automatic',
  jsxImportSource: 'preact',
  outfile: join(out, 'arcade.mjs'),
  logLevel: 'silent',
});
const { default: Arcade, useBestScore } = await import(pathToFileURL(join(out, 'arcade.mjs')).href);

async function flush() {
  await act(async () => {
    for (let i = 0; i < 6; i += 1) await settle();
  });
}
const text = (el) => el.textContent.replace(/\s+/g, ' ').trim();
const tile = (id) => mount.querySelector(`[data-game="${id}"]`);
const buttonNamed = (label) => [...mount.querySelectorAll('button')].find((b) => text(b) === label);
const key = async (k) => {
  await act(() => {
    win.dispatchEvent(keyEvent(k));
  });
  await flush();
};

beforeEach(async () => {
  store.clear();
  await act(() => render(null, mount));
});

test('the home lists every game with the lines of the stored results', async () => {
  store.set('vyre.arcade', '1');
  store.set('vyre.arcade.snake', '14');
  store.set('vyre.arcade.2048', 'abc');
  store.set('vyre.arcade.mines.hard', '95');
  store.set('vyre.arcade.tycoon', JSON.stringify({ dust: 1, total: 2.5e6 }));
  await act(() => render(h(Arcade, { settings: {}, set() {}, setMany() {}, status: '', go() {} }), mount));
  await flush();
  assert.match(text(mount), /Pick a game\. Scores and progress stay on this PC\./);
  assert.equal(mount.querySelectorAll('.arcade-tile').length, 24);
  const badge = (id) => tile(id).querySelector('.arcade-badge')?.textContent ?? '';
  assert.equal(badge('snake'), 'Best 14');
  assert.equal(badge('g2048'), '');
  assert.equal(badge('mines'), 'Hard 1:35');
  assert.equal(badge('tycoon'), '2.50M collected');
  let told = 0;
  win.addEventListener('vyre-arcade', () => (told += 1));
  await act(() => buttonNamed('Hide Arcade').click());
  assert.equal(store.has('vyre.arcade'), false);
  assert.equal(told, 1);
});

test('a game opens from its tile and its back button redraws the home from storage', async () => {
  await act(() => render(h(Arcade, {}), mount));
  await act(() => tile('snake').click());
  await flush();
  assert.equal(mount.querySelector('.arcade-title').textContent, 'Snake');
  assert.ok(mount.querySelector('.arcade-overlay-card'), 'the ready card');
  assert.match(text(mount.querySelector('.arcade-overlay-card')), /Eat apples and grow\./);
  // A key the game handles has its default prevented; a steering key starts it.
  const e = keyEvent('ArrowUp');
  await act(() => win.dispatchEvent(e));
  assert.equal(e.defaultPrevented, true);
  assert.equal(mount.querySelector('.arcade-board').getAttribute('data-phase'), 'play');
  // Leaving the window pauses it.
  await act(() => win.dispatchEvent(new Event('blur')));
  assert.equal(mount.querySelector('.arcade-board').getAttribute('data-phase'), 'paused');
  store.set('vyre.arcade.snake', '3');
  await act(() => mount.querySelector('.arcade-back').click());
  await flush();
  assert.equal(tile('snake').querySelector('.arcade-badge').textContent, 'Best 3');
  // Keys with Ctrl held are left alone.
  await act(() => tile('snake').click());
  await flush();
  const withCtrl = keyEvent('ArrowUp', { ctrlKey: true });
  await act(() => win.dispatchEvent(withCtrl));
  assert.equal(withCtrl.defaultPrevented, false);
  assert.equal(mount.querySelector('.arcade-board').getAttribute('data-phase'), 'ready');
});

test('2048 restores its save, and a merging move stores the save and the best', async () => {
  const cells = [2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8];
  store.set('vyre.arcade.2048.save', JSON.stringify({ cells, score: 40, kept: false }));
  store.set('vyre.arcade.2048', '30');
  await act(() => render(h(Arcade, {}), mount));
  await act(() => tile('g2048').click());
  await flush();
  const shown = () => [...mount.querySelectorAll('.arcade-cell')].map((c) => Number(c.getAttribute('data-value')));
  assert.deepEqual(shown(), cells);
  await key('ArrowLeft');
  const after = shown();
  assert.equal(after[0], 4);
  assert.equal(after.filter(Boolean).length, 3, 'one new tile');
  const save = JSON.parse(store.get('vyre.arcade.2048.save'));
  assert.deepEqual(save.cells, after);
  assert.equal(save.score, 44);
  assert.equal(store.get('vyre.arcade.2048'), '44');
});

test('the tycoon pays the time away and says so', async () => {
  const owned = new Array(12).fill(0);
  owned[0] = 10;
  store.set('vyre.arcade.tycoon', JSON.stringify({ dust: 0, total: 0, owned, last: Date.now() - 3 * 3600 * 1000 }));
  await act(() => render(h(Arcade, {}), mount));
  await act(() => tile('tycoon').click());
  await flush();
  const note = text(mount.querySelector('.tycoon-away'));
  assert.match(note, /^While you were away \(3h 0m\) your collectors gathered 10\.8K stardust\./);
  await act(() => buttonNamed('Nice').click());
  assert.equal(mount.querySelector('.tycoon-away'), null);
  // Buying a Telescope writes at once.
  await act(() => mount.querySelector('[data-collector="0"]').click());
  assert.equal(JSON.parse(store.get('vyre.arcade.tycoon')).owned[0], 11);
  await act(() => render(null, mount));
});

test('noughts places a cross by its digit key and shows the stored record', async () => {
  store.set('vyre.arcade.noughts', JSON.stringify({ win: 2, loss: 0, draw: 1 }));
  await act(() => render(h(Arcade, {}), mount));
  await act(() => tile('noughts').click());
  await flush();
  assert.match(text(mount), /Your turn/);
  await key('5');
  assert.equal(mount.querySelectorAll('[aria-label="Cross"]').length, 1);
  assert.match(text(mount.querySelector('.arcade-status')), /Thinking…/);
  const stat = [...mount.querySelectorAll('.arcade-stat')].map(text);
  assert.deepEqual(stat, ['Won2', 'Lost0', 'Drawn1']);
});

test('useBestScore stores only a new best and reads an unreadable value as 0', async () => {
  let hook = null;
  function Probe({ k, lower }) {
    hook = useBestScore(k, lower);
    return null;
  }
  const cases = [
    // stored, lower is better, offers in turn with their answers, stored after
    [null, false, [[0, false], [5, true], [5, false], [4, false], [9, true]], '9'],
    ['abc', false, [[3, true]], '3'],
    ['40', true, [[40, false], [50, false], [30, true]], '30'],
    ['0', true, [[0, false], [12, true]], '12'],
  ];
  for (const [stored, lower, offers, after] of cases) {
    store.clear();
    if (stored !== null) store.set('vyre.arcade.probe', stored);
    await act(() => render(h(Probe, { k: 'vyre.arcade.probe', lower }), mount));
    assert.equal(hook[0], Number(stored) || 0);
    for (const [n, answer] of offers) {
      let got;
      await act(() => {
        got = hook[1](n);
      });
      assert.equal(got, answer, `${stored}: ${n}`);
    }
    assert.equal(store.get('vyre.arcade.probe'), after);
    assert.equal(hook[0], Number(after));
    await act(() => render(null, mount));
  }
});

test('each game is a chunk of its own, named by its module', async () => {
  const result = await esbuild.build({
    entryPoints: [join(ui, 'src', 'views', 'settings', 'sections', 'arcade.jsx')],
    bundle: true,
    write: false,
    splitting: true,
    format: 'esm',
    outdir: join(out, 'split'),
    entryNames: '[name]-[hash]',
    chunkNames: '[name]-[hash]',
    jsx: 'automatic',
    jsxImportSource: 'preact',
    nodePaths: [join(ui, 'node_modules')],
    logLevel: 'silent',
  });
  const names = result.outputFiles.map((f) => f.path.split('/').pop());
  const { k_games } = await import(pathToFileURL(join(ui, 'src', 'views', 'settings', 'arcade', 'games.js')).href);
  for (const g of k_games) assert.ok(names.some((n) => n.startsWith(`${g.module}-`)), `${g.module} in ${names}`);
  // The section itself holds none of the games' texts.
  const section = result.outputFiles.find((f) => f.path.split('/').pop().startsWith('arcade-'));
  assert.ok(!section.text.includes("Eat apples and grow. Don't hit the walls or yourself."));
});
