// The settings window's arcade on a real shell: the home's lines from seeded storage, Snake, 2048,
// the tycoon's time away, pausing when the window hides, hiding the arcade, and the scores kept
// over a restart. One shell start serves the tests; the last one restarts it on the same root.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { cleanup, evaluate, freePort, freshRoot, pageByLabel, pressKey, run, startProgram, waitFor } from './harness.mjs';

const k_wait = { timeout: 60000 };
let root;
let shell;
let port;
let login;
let settings;
const clients = [];

async function startShell() {
  port = await freePort();
  shell = startProgram('vyreshell', { root, port });
  login = await pageByLabel(port, 'login', k_wait);
  clients.push(login);
}

const callApi = (client, call) =>
  evaluate(client, `import(document.querySelector('script[type=module]').src).then((m) => m.api.${call})`);

async function openArcade() {
  await callApi(login, 'openSettings("arcade")');
  if (!settings) {
    settings = await pageByLabel(port, 'settings', k_wait);
    clients.push(settings);
  }
  await waitFor(() => evaluate(settings, `document.querySelectorAll('.arcade-tile').length === 24`), { ...k_wait, what: 'the arcade home' });
}

const tileLine = (id) => evaluate(settings, `document.querySelector('[data-game="${id}"] .arcade-badge')?.textContent ?? ''`);
// A pointer press moves the focus onto the tile (out of the frame's search field) before the click.
const pick = (id) => evaluate(settings, `(() => {
  const tile = document.querySelector('[data-game="${id}"]');
  tile.focus();
  tile.click();
  return true;
})()`);
const back = () => evaluate(settings, `document.querySelector('.arcade-back').click(), true`);
const phase = () => evaluate(settings, `document.querySelector('.arcade-board')?.dataset.phase ?? ''`);
const overlay = () => evaluate(settings, `document.querySelector('.arcade-overlay-card')?.textContent ?? ''`);

const press = (key, code, keyCode, options) => pressKey(settings, key, code, keyCode, options);

before(async () => {
  root = freshRoot();
  await startShell();
  // The login window's page shares the settings page's origin and storage.
  const seeded = {
    'vyre.arcade': '1',
    'vyre.arcade.flight': '9',
    'vyre.arcade.bricks': 'abc',
    'vyre.arcade.mines.medium': '75',
    'vyre.arcade.2048.save': JSON.stringify({ cells: [2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4], score: 12, kept: false }),
    'vyre.arcade.tycoon': JSON.stringify({ dust: 0, total: 5, owned: [20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0], last: Date.now() - 2 * 3600 * 1000 }),
  };
  await evaluate(login, `(() => { localStorage.clear(); const s = ${JSON.stringify(seeded)}; for (const k in s) localStorage.setItem(k, s[k]); return true; })()`);
});

after(async () => {
  for (const c of clients) await c.close().catch(() => {});
  shell?.kill('SIGKILL');
  await shell?.exited;
  cleanup(root);
});

test('the home shows the lines of the seeded storage, none for an unreadable value', async () => {
  await openArcade();
  assert.equal(await tileLine('flight'), 'Best 9');
  assert.equal(await tileLine('mines'), 'Medium 1:15');
  assert.equal(await tileLine('bricks'), '');
  assert.equal(await tileLine('snake'), '');
  assert.equal(await tileLine('tycoon'), '5 collected');
});

test('Snake started with Space and left alone ends with "New best!" and stores its score', async () => {
  await pick('snake');
  await waitFor(async () => (await phase()) === 'ready', { ...k_wait, what: 'the ready card' });
  await press(' ', 'Space', 32);
  await waitFor(async () => (await phase()) === 'over', { ...k_wait, what: 'the end of the game' });
  const card = await overlay();
  assert.match(card, /^New best!Score (\d+) · best \1/);
  const score = /Score (\d+)/.exec(card)[1];
  assert.equal(await evaluate(settings, `localStorage.getItem('vyre.arcade.snake')`), score);
  // The back button draws the lines again.
  await back();
  await waitFor(async () => (await tileLine('snake')) === `Best ${score}`, { ...k_wait, what: 'the new line' });
});

test('Bricks starts, steers, pauses on P and resumes', async () => {
  await pick('bricks');
  await waitFor(async () => (await phase()) === 'ready', { ...k_wait, what: 'the ready card' });
  await press(' ', 'Space', 32);
  await waitFor(async () => (await phase()) === 'play', { ...k_wait, what: 'the game under way' });
  await press('ArrowLeft', 'ArrowLeft', 37);
  await press('P', 'KeyP', 80);
  await waitFor(async () => (await phase()) === 'paused', { ...k_wait, what: 'the pause' });
  assert.match(await overlay(), /^Paused/);
  await press('p', 'KeyP', 80);
  await waitFor(async () => (await phase()) === 'play', { ...k_wait, what: 'the game resumed' });
  await back();
});

test('2048 restores the seeded save and a merging move stores its best', async () => {
  await pick('g2048');
  await waitFor(() => evaluate(settings, `[...document.querySelectorAll('.g2048 .arcade-cell')].map((c) => c.dataset.value).join(',')
    === '2,2,0,0,0,0,0,0,0,0,0,0,0,0,0,4'`), { ...k_wait, what: 'the restored board' });
  await press('ArrowLeft', 'ArrowLeft', 37);
  await waitFor(() => evaluate(settings, `localStorage.getItem('vyre.arcade.2048') === '16'`), { ...k_wait, what: 'the stored best' });
  assert.equal(JSON.parse(await evaluate(settings, `localStorage.getItem('vyre.arcade.2048.save')`)).score, 16);
  await back();
});

test('the tycoon with a seeded Telescope and an old last shows the away note', async () => {
  await pick('tycoon');
  await waitFor(() => evaluate(settings, `!!document.querySelector('.tycoon-away')`), { ...k_wait, what: 'the away note' });
  const note = await evaluate(settings, `document.querySelector('.tycoon-away p').textContent`);
  assert.match(note, /^While you were away \(2h 0m\) your collectors gathered 14\.\dK stardust\.$/);
  await back();
});

test('hiding the window pauses a running game', async () => {
  await pick('snake');
  await waitFor(async () => (await phase()) === 'ready', { ...k_wait, what: 'the ready card' });
  await press('p', 'KeyP', 80);
  await waitFor(async () => (await phase()) === 'play', { ...k_wait, what: 'playing' });
  await callApi(settings, 'settingsHide()');
  await waitFor(async () => (await phase()) === 'paused', { ...k_wait, what: 'paused by hiding' });
  await callApi(login, 'openSettings("arcade")');
  await waitFor(() => evaluate(settings, `document.visibilityState === 'visible'`), { ...k_wait, what: 'shown again' });
  assert.equal(await phase(), 'paused');
  await back();
});

test('Escape over the ready and the paused card hides the window as on any other page', async () => {
  const hidden = () => evaluate(settings, `document.visibilityState === 'hidden'`);
  const showAgain = async () => {
    await callApi(login, 'openSettings("arcade")');
    await waitFor(() => evaluate(settings, `document.visibilityState === 'visible'`), { ...k_wait, what: 'shown again' });
  };
  await pick('bricks');
  await waitFor(async () => (await phase()) === 'ready', { ...k_wait, what: 'the ready card' });
  await press('Escape', 'Escape', 27, { hides: true });
  await waitFor(hidden, { ...k_wait, what: 'hidden by Escape over the ready card' });
  await showAgain();
  assert.equal(await phase(), 'ready');

  await press(' ', 'Space', 32);
  await waitFor(async () => (await phase()) === 'play', { ...k_wait, what: 'the game under way' });
  await press('p', 'KeyP', 80);
  await waitFor(async () => (await phase()) === 'paused', { ...k_wait, what: 'the pause' });
  await press('Escape', 'Escape', 27, { hides: true });
  await waitFor(hidden, { ...k_wait, what: 'hidden by Escape over the paused card' });
  await showAgain();
  assert.equal(await phase(), 'paused', 'the game waits where it was');
  await back();
});

test('"Hide Arcade" removes the page and returns Home; the scores survive a restart', async () => {
  const snake = await evaluate(settings, `localStorage.getItem('vyre.arcade.snake')`);
  await evaluate(settings, `[...document.querySelectorAll('button')].find((b) => b.textContent === 'Hide Arcade').click(), true`);
  await waitFor(() => evaluate(settings, `localStorage.getItem('vyre.arcade') === null && !document.querySelector('.arcade-home')
    && document.querySelector('.st-page')?.dataset.page === 'home' && !document.querySelector('[data-page="arcade"]')`),
    { ...k_wait, what: 'the arcade gone and the home page shown' });
  for (const c of clients.splice(0)) await c.close().catch(() => {});
  settings = null;
  // A second launch asks the running shell to quit, which lets the page profile write its storage.
  run('vyreshell', { root, args: ['--quit'] });
  await shell.exited;
  await startShell();
  assert.equal(await evaluate(login, `localStorage.getItem('vyre.arcade.snake')`), snake);
  assert.equal(await evaluate(login, `localStorage.getItem('vyre.arcade.2048')`), '16');
});
