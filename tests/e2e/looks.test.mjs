// The looks pages end to end: the looks window imports, exports, deletes and duplicates a look
// in its editor; the presets carousel moves with the arrows and closes with Escape; the settings
// Looks tab stars a look and finds a city over a loopback geocoder; the control centre lists
// the quick looks; the theme buttons carry a theme out and back; the shell's cursors go on with
// their previews and off. With VYRE_SCREENSHOT_DIR set, pictures of the looks window, the
// presets, the Looks tab and the cursor previews.
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import {
  dataFolder,
  evaluate,
  fillInput,
  sim,
  waitFor,
  openSeededShell,
  screenshot,
} from './harness.mjs';

const k_wait = { timeout: 60000 };

// Clicks the first element under `scope` matching `selector` whose text is `text` (or any text).
const click = (page, selector, text) => evaluate(page, `(() => {
  const all = [...document.querySelectorAll(${JSON.stringify(selector)})];
  const el = ${text === undefined ? 'all[0]' : `all.find((e) => e.textContent.trim() === ${JSON.stringify(text)})`};
  if (!el || el.disabled) return false;
  el.click();
  return true;
})()`);

const noticeText = (page, selector) => evaluate(page, `document.querySelector(${JSON.stringify(selector)})?.textContent ?? ''`);

async function press(page, key, code, keyCode) {
  for (const type of ['keyDown', 'keyUp']) await page.Input.dispatchKeyEvent({ type, key, code, windowsVirtualKeyCode: keyCode });
}

// A key that closes the page's window: the connection may go with the window before the key's
// answer comes, so whether it closed is read from the stand-in's windows instead.
async function pressClosing(page, key, code, keyCode) {
  for (const type of ['keyDown', 'keyUp']) {
    await page.Input.dispatchKeyEvent({ type, key, code, windowsVirtualKeyCode: keyCode }).catch(() => {});
  }
}

const cardCount = (page) => evaluate(page, `document.querySelectorAll('.lk-card').length`);

test('the looks window imports, exports, deletes and duplicates Ocean in the editor', async (t) => {
  const s = await openSeededShell(t);
  await s.call(s.login, 'openLooks()');
  const looks = await s.open('looks');
  await waitFor(async () => (await cardCount(looks)) >= 26, { ...k_wait, what: 'the built-in looks' });
  const before = await cardCount(looks);
  await screenshot(looks, 'looks-window.png');

  // Import through the scripted open dialog.
  const file = join(s.dialogs, 'mine.vyrelook.json');
  writeFileSync(file, JSON.stringify({ name: 'Harbour Night', theme: { accent: '#2ec4b6', background: '#0b1314', foreground: '#d9f2ef' }, wallpaper: { source: 'solid' } }));
  s.answer({ open: [file] });
  assert.ok(await click(looks, '.lk-head-actions button', 'Import…'));
  await waitFor(async () => (await noticeText(looks, '.lk-panel > .notice')) === 'Imported “Harbour Night”.', { ...k_wait, what: 'the import notice' });
  await waitFor(async () => (await cardCount(looks)) === before + 1, { ...k_wait, what: 'the imported card' });

  // A file that is no look says why and adds nothing.
  const bad = join(s.dialogs, 'bad.json');
  writeFileSync(bad, '[1, 2]');
  s.answer({ open: [bad] });
  assert.ok(await click(looks, '.lk-head-actions button', 'Import…'));
  await waitFor(async () => (await noticeText(looks, '.lk-panel > .notice')).startsWith('Could not import: '), { ...k_wait, what: 'the import failure' });
  assert.equal(await cardCount(looks), before + 1);

  // Export proposes the name made from the look's and writes the file the dialog answers.
  const out = join(s.dialogs, 'exported.vyrelook.json');
  s.answer({ save: out });
  assert.ok(await evaluate(looks, `(() => {
    const card = [...document.querySelectorAll('.lk-card')].find((c) => c.querySelector('h3').textContent === 'Harbour Night');
    [...card.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Export').click();
    return true;
  })()`));
  await waitFor(async () => (await noticeText(looks, '.lk-panel > .notice')) === `Saved ${out}`, { ...k_wait, what: 'the export notice' });
  assert.equal(JSON.parse(readFileSync(out, 'utf8')).name, 'Harbour Night');
  const asked = readFileSync(join(s.dialogs, 'asked.jsonl'), 'utf8').trim().split('\n').map((l) => JSON.parse(l));
  assert.ok(JSON.stringify(asked.at(-1)).includes('harbour-night.vyrelook.json'), JSON.stringify(asked.at(-1)));

  // Delete takes the own look away at once.
  assert.ok(await evaluate(looks, `(() => {
    const card = [...document.querySelectorAll('.lk-card')].find((c) => c.querySelector('h3').textContent === 'Harbour Night');
    card.querySelector('button[title="Delete this look"]').click();
    return true;
  })()`));
  await waitFor(async () => (await cardCount(looks)) === before, { ...k_wait, what: 'the card deleted' });

  // Duplicating the built-in Ocean opens the editor on a copy; saving makes an own look.
  assert.ok(await evaluate(looks, `(() => {
    const card = document.querySelector('.lk-card[data-look=ocean]');
    [...card.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Duplicate').click();
    return true;
  })()`));
  await waitFor(() => evaluate(looks, `document.querySelector('.lk-editor h3')?.textContent === 'New look from Ocean'`), { ...k_wait, what: 'the editor' });
  assert.equal(await evaluate(looks, `document.querySelector('.lk-editor .lk-name').value`), 'Ocean (copy)');
  await screenshot(looks, 'looks-editor.png');
  assert.ok(await click(looks, '.lk-editor .modal-actions button', 'Save'));
  await waitFor(() => evaluate(looks, `!document.querySelector('.lk-editor')`), { ...k_wait, what: 'the editor closed' });
  await waitFor(async () => (await cardCount(looks)) === before + 1, { ...k_wait, what: 'the copy' });
  const copy = await evaluate(looks, `(() => {
    const card = [...document.querySelectorAll('.lk-card')].find((c) => c.querySelector('h3').textContent === 'Ocean (copy)');
    return card ? { id: card.dataset.look, builtin: !!card.querySelector('.lk-chip') && card.querySelector('.lk-chip').textContent === 'built-in' } : null;
  })()`);
  assert.ok(copy && copy.id !== 'ocean' && !copy.builtin, JSON.stringify(copy));
  assert.ok(await evaluate(looks, `!!document.querySelector('.lk-card[data-look=ocean]')`), 'the built-in look stays');
});

test('the presets move with the arrows and close with Escape', async (t) => {
  const s = await openSeededShell(t);
  await s.call(s.login, 'openPresets()');
  const presets = await s.open('presets');
  const counter = () => evaluate(presets, `document.querySelector('.pr-count')?.textContent ?? ''`);
  await waitFor(async () => /^\d+ \/ \d+$/.test(await counter()), { ...k_wait, what: 'the carousel' });
  const [at, count] = (await counter()).split(' / ').map(Number);
  await screenshot(presets, 'presets.png');
  await evaluate(presets, `document.querySelector('.presets').focus(), true`);
  await press(presets, 'ArrowRight', 'ArrowRight', 39);
  await waitFor(async () => (await counter()) === `${Math.min(at + 1, count)} / ${count}`, { ...k_wait, what: 'one card on' });
  await press(presets, 'ArrowLeft', 'ArrowLeft', 37);
  await press(presets, 'ArrowLeft', 'ArrowLeft', 37);
  await waitFor(async () => (await counter()) === `${Math.max(at - 1, 1)} / ${count}`, { ...k_wait, what: 'two cards back' });
  await press(presets, 'End', 'End', 35);
  await waitFor(async () => (await counter()) === `${count} / ${count}`, { ...k_wait, what: 'the last card' });
  const name = await evaluate(presets, `document.querySelector('.pr-info h2').textContent`);
  assert.ok(name.length > 0);
  await pressClosing(presets, 'Escape', 'Escape', 27);
  await waitFor(() => !JSON.parse(sim(s.root, 'get', 'windows')).some((w) => w.title === 'Vyreshell Presets' && w.visible), {
    ...k_wait,
    what: 'the presets window closed',
  });
});

// A geocoder on 127.0.0.1 that knows one city.
async function startGeocoder(t) {
  const asked = [];
  const server = createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    asked.push(url.pathname + url.search);
    res.setHeader('content-type', 'application/json');
    if (url.pathname === '/v1/search' && url.searchParams.get('name') === 'Oslo') {
      res.end(JSON.stringify({ results: [{ name: 'Oslo', country: 'Norway', latitude: 59.91, longitude: 10.75 }] }));
    } else res.end('{}');
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  t.after(() => new Promise((r) => server.close(r)));
  return { url: `http://127.0.0.1:${server.address().port}`, asked };
}

const configOf = (root) => JSON.parse(readFileSync(join(dataFolder(root), 'config.json'), 'utf8'));

test('the Looks tab stars a look without applying it and finds a city', async (t) => {
  const geo = await startGeocoder(t);
  const s = await openSeededShell(t, { env: { VYRE_GEOCODING_URL: geo.url }, settings: { autoLook: { enabled: true, sun: true } } });
  await s.call(s.login, `openSettings('looks')`);
  const page = await s.open('settings');
  await waitFor(() => evaluate(page, `document.querySelectorAll('.st-lk').length >= 26`), { ...k_wait, what: 'the looks grid' });
  await screenshot(page, 'settings-looks.png');
  const themeBefore = await s.call(page, 'getSettings()').then((x) => x.theme.name);

  assert.ok(await evaluate(page, `(document.querySelector('.st-lk[data-look=ocean] .st-lk-star').click(), true)`));
  await waitFor(() => configOf(s.root).starredLooks?.includes('ocean'), { ...k_wait, what: 'the star in config.json' });
  assert.equal(configOf(s.root).theme?.name ?? themeBefore, themeBefore, 'starring applies nothing');
  assert.equal(await evaluate(page, `document.querySelector('.st-lk[data-look=ocean] .st-lk-star').getAttribute('aria-pressed')`), 'true');
  assert.ok(await evaluate(page, `(document.querySelector('.st-lk[data-look=ocean] .st-lk-star').click(), true)`));
  await waitFor(() => !configOf(s.root).starredLooks?.includes('ocean'), { ...k_wait, what: 'the star taken off' });

  // The city lookup goes to the loopback geocoder and the row says when the sun rises and sets.
  await waitFor(() => evaluate(page, `!!document.querySelector('.st-city input')`), { ...k_wait, what: 'the city field' });
  assert.ok(await fillInput(page, '.st-city input', 'Oslo'));
  assert.ok(await evaluate(page, `(document.querySelector('.st-city').requestSubmit(), true)`));
  await waitFor(() => evaluate(page, `[...document.querySelectorAll('.st-daynight .row')].some((r) => /^Found Oslo/.test(r.querySelector('small')?.textContent ?? ''))`),
    { ...k_wait, what: 'the found city' });
  assert.ok(geo.asked.some((a) => a.startsWith('/v1/search?') && a.includes('name=Oslo')), JSON.stringify(geo.asked));
  assert.equal(configOf(s.root).autoLook.place.startsWith('Oslo'), true);

  // The found place shows as soon as it is stored; the lookup answers once the look it brings
  // is on, and the button takes a new city only then, as a user sees it.
  await waitFor(() => evaluate(page, `document.querySelector('.st-city button')?.textContent === 'Update'`),
    { ...k_wait, what: 'the lookup to finish' });
  // An unknown city shows the lookup's own text.
  assert.ok(await fillInput(page, '.st-city input', 'Nowhere'));
  assert.ok(await evaluate(page, `(document.querySelector('.st-city').requestSubmit(), true)`));
  await waitFor(async () => (await noticeText(page, '.st-daynight .notice.error')) === 'City not found. Try the nearest big town.',
    { ...k_wait, what: 'the unknown city' });
});

test('the control centre lists the starred quick looks', async (t) => {
  const s = await openSeededShell(t, { settings: { starredLooks: ['mist', 'ocean'] } });
  await s.call(s.login, 'toggleControl()');
  const cc = await s.open('control');
  await waitFor(() => evaluate(cc, `document.querySelectorAll('.cc-look').length === 2`), { ...k_wait, what: 'the quick looks' });
  const names = await evaluate(cc, `[...document.querySelectorAll('.cc-look .cc-look-name')].map((e) => e.textContent)`);
  assert.equal(names.length, 2);
  assert.equal(await evaluate(cc, `!!document.querySelector('.cc-hint')`), false, 'no hint once looks are starred');
});

test('the theme buttons carry a theme out to a file and back', async (t) => {
  const s = await openSeededShell(t);
  await s.call(s.login, `openSettings('ap:themes')`);
  const page = await s.open('settings');
  await waitFor(() => evaluate(page, `[...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Export current theme…')`),
    { ...k_wait, what: 'the theme buttons' });
  const file = join(s.dialogs, 'out.vyretheme.json');
  s.answer({ save: file });
  assert.ok(await click(page, 'button', 'Export current theme…'));
  await waitFor(() => existsSync(file), { ...k_wait, what: 'the theme file' });
  const exported = JSON.parse(readFileSync(file, 'utf8'));
  assert.equal(Object.keys(exported)[0], 'vyreshellTheme');
  const before = await s.call(page, 'getSettings()').then((x) => x.theme);
  assert.equal(exported.accent, before.accent);

  // The same file with another accent comes back as the theme, the wallpaper kept.
  writeFileSync(file, JSON.stringify({ ...exported, name: 'Round Trip', accent: '#ff5370', wallpaper: { kind: 'solid', color: '#010203' } }, null, 2));
  s.answer({ open: [file] });
  assert.ok(await click(page, 'button', 'Import theme…'));
  await waitFor(() => configOf(s.root).theme.accent === '#ff5370', { ...k_wait, what: 'the imported accent saved' });
  assert.notEqual(before.accent, '#ff5370');
  assert.equal(configOf(s.root).theme.name, 'Round Trip');
  assert.deepEqual(configOf(s.root).theme.wallpaper, before.wallpaper);
  assert.ok((await noticeText(page, '.notice.ok')).startsWith('Imported "Round Trip"'));
});

test('the shell cursors go on with 17 previews and off again', async (t) => {
  const s = await openSeededShell(t);
  await s.call(s.login, `openSettings('cursors')`);
  const page = await s.open('settings');
  const strip = () => evaluate(page, `document.querySelectorAll('.st-cursor-strip img').length`);
  await waitFor(async () => (await strip()) === 17, { ...k_wait, what: 'the 17 previews' });
  assert.ok(await evaluate(page, `[...document.querySelectorAll('.st-cursor-strip img')].every((i) => i.src.startsWith('data:image/png;base64,'))`));
  await evaluate(page, `document.querySelector('.st-cursor-strip').scrollIntoView({ block: 'center' }), true`);
  await screenshot(page, 'settings-cursors.png');
  const cursorSwitch = `[...document.querySelectorAll('.st-windows-itself .row')].find((r) => r.querySelector('.row-label span').textContent === 'Vyreshell cursors').querySelector('[role=switch]')`;
  await waitFor(() => evaluate(page, `!${cursorSwitch}.disabled`), { ...k_wait, what: 'the cursor switch' });
  assert.equal(await evaluate(page, `${cursorSwitch}.getAttribute('aria-checked')`), 'false');
  assert.ok(await evaluate(page, `(${cursorSwitch}.click(), true)`));
  await waitFor(async () => (await noticeText(page, '.st-windows-itself .notice')) === 'Vyreshell cursors are on, in your theme colours.',
    { ...k_wait, what: 'the cursors on' }).catch(async (e) => {
    throw new Error(`${e.message}: ${await noticeText(page, '.st-windows-itself .notice')}`);
  });
  assert.equal(await s.call(page, 'cursorsState()'), true);
  assert.ok(await evaluate(page, `(${cursorSwitch}.click(), true)`));
  await waitFor(async () => (await noticeText(page, '.st-windows-itself .notice')) === "Windows' own cursors are back.",
    { ...k_wait, what: 'the cursors off' });
  assert.equal(await s.call(page, 'cursorsState()'), false);
});
