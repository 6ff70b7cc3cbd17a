// The wallpaper pages end to end, over loopback services: the Wallpaper tab searches photos and
// shows their match, applies one as the stand-in's wallpaper, saves it as a favourite and stores
// and removes the Unsplash key; the folder browser thumbnails lazily and "Random" never picks the
// current picture; the animated-wallpaper browser saves a key, searches the first recommendation
// and applies a video; the settings background shows the look's photo and cross-fades to the
// next; the looks window applies a look and undoes it from its toast, a fading apply shows the
// old picture in the "fade" window until "fade://go", and the presets apply with Enter. With
// VYRE_SCREENSHOT_DIR set, pictures of the Wallpaper tab and the animated-wallpaper browser.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createServer } from 'node:http';
import { createServer as createHttpsServer } from 'node:https';
import { mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import {
  cleanup,
  dataFolder,
  evaluate,
  fillInput,
  CDP,
  sim,
  waitFor,
  openSeededShell,
  screenshot,
  shellEntry as entry,
} from './harness.mjs';

const k_wait = { timeout: 60000 };
const fixture = (name) => readFileSync(new URL(`./fixtures/${name}`, import.meta.url));
const k_accent = '#3b82f6';

// A loopback server answering by path; every request is kept for the test to look at.
async function serve(t, routes, { tls } = {}) {
  const seen = [];
  const handler = (req, res) => {
    const url = new URL(req.url, 'http://x');
    seen.push({ path: url.pathname, query: url.searchParams, headers: req.headers });
    const route = Object.entries(routes).find(([prefix]) => url.pathname.startsWith(prefix));
    if (!route) {
      res.writeHead(404).end();
      return;
    }
    const [status, type, body] = route[1](url, req);
    res.writeHead(status, { 'content-type': type }).end(body);
  };
  const server = tls ? createHttpsServer(tls, handler) : createServer(handler);
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  t.after(() => new Promise((resolve) => server.close(resolve)));
  const { port } = server.address();
  return { base: `${tls ? 'https://localhost' : 'http://127.0.0.1'}:${port}`, seen };
}

const json = (value) => [200, 'application/json', JSON.stringify(value)];
const jpeg = (name) => [200, 'image/jpeg', fixture(name)];

// A certificate for "localhost" made for the run, which the shell trusts through its CA file.
function testCertificate() {
  const dir = mkdtempSync(join(tmpdir(), 'vyre-cert-'));
  execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '1', '-subj', '/CN=localhost',
    '-addext', 'subjectAltName=DNS:localhost', '-keyout', join(dir, 'key.pem'), '-out', join(dir, 'cert.pem')], { stdio: 'ignore' });
  return { dir, key: readFileSync(join(dir, 'key.pem')), cert: readFileSync(join(dir, 'cert.pem')), ca: join(dir, 'cert.pem') };
}

async function openTab(s, tab) {
  await s.call(s.login, `openSettings(${JSON.stringify(tab)})`);
  const page = await s.open('settings');
  await waitFor(() => evaluate(page, `document.querySelector('.st-page')?.dataset.page === ${JSON.stringify(tab)}`), { ...k_wait, what: `the ${tab} tab` });
  return page;
}

// Clicks the first element matching `selector` whose trimmed text is `text` (or any), inside
// the section titled `section` when given.
const click = (page, selector, text, section) => evaluate(page, `(() => {
  const scope = ${section ? `document.querySelector('section[data-title=${JSON.stringify(section)}]')` : 'document'};
  const all = [...(scope?.querySelectorAll(${JSON.stringify(selector)}) ?? [])];
  const el = ${text === undefined ? 'all[0]' : `all.find((e) => e.textContent.trim() === ${JSON.stringify(text)})`};
  if (!el || el.disabled) return false;
  el.scrollIntoView({ block: 'center' });
  el.click();
  return true;
})()`);

const textOf = (page, selector) => evaluate(page, `[...document.querySelectorAll(${JSON.stringify(selector)})].map((e) => e.textContent.trim())`);

async function press(page, key, code, keyCode) {
  for (const type of ['keyDown', 'keyUp']) await page.Input.dispatchKeyEvent({ type, key, code, windowsVirtualKeyCode: keyCode });
}

// The labels of the pages shown now; a page that goes while being read is left out.
async function pageLabels(port) {
  const labels = [];
  for (const target of (await CDP.List({ host: '127.0.0.1', port })).filter((x) => x.type === 'page')) {
    const client = await CDP({ host: '127.0.0.1', port, target }).catch(() => null);
    if (!client) continue;
    try {
      const { result } = await client.Runtime.evaluate({ returnByValue: true, expression: 'globalThis.__vyreLabel' });
      labels.push(result.value);
    } catch {
      // The page went before it could be read.
    } finally {
      await client.close().catch(() => {});
    }
  }
  return labels;
}

// The stand-in's system record of the desktop picture, as the system-parameters call reads it.
const standInWallpaper = (root) => ({
  path: JSON.parse(sim(root, 'reg-get', 'HKEY_CURRENT_USER\\Control Panel\\Desktop', 'Wallpaper')).data ?? '',
});

test('the Wallpaper tab finds photos with their match, applies and saves one, and keeps the key', async (t) => {
  const photos = await serve(t, {
    '/api/v1/search': () => json({
      data: ['abc1', 'abc2'].map((id) => ({
        id, url: `${photos.base}/w/${id}`, path: `${photos.base}/full/${id}.jpg`, resolution: '64x40',
        thumbs: { small: `${photos.base}/th/${id}.jpg` },
      })),
      meta: { last_page: 1 },
    }),
    '/api/v1/w/': () => json({ data: { uploader: { username: 'ann' } } }),
    '/th/': () => jpeg('blue.jpg'),
    '/full/': () => jpeg('blue.jpg'),
  });
  const s = await openSeededShell(t, {
    env: { VYRE_WALLHAVEN_API_URL: photos.base, VYRE_WALLHAVEN_SITE_URL: photos.base },
    settings: { theme: { accent: k_accent } },
  });
  const page = await openTab(s, 'wallpaper');
  await screenshot(page, 'wallpaper-tab.png');

  await waitFor(() => click(page, 'button[data-find]', 'Find 5 wallpapers'), { ...k_wait, what: 'the find button' });
  await waitFor(async () => (await textOf(page, '.wp-match')).length === 2, { ...k_wait, what: 'two result cards' });
  for (const match of await textOf(page, '.wp-match')) assert.match(match, /^\d+% match$/);
  assert.deepEqual(await textOf(page, 'button[data-find]'), ['Refresh (5 new)']);
  await screenshot(page, 'wallpaper-results.png');

  // Apply puts the picture on the stand-in desktop and into the page's theme.
  assert.ok(await evaluate(page, `(() => {
    const card = document.querySelector('[data-card="wallhaven-abc1"]');
    [...card.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Apply').click();
    return true;
  })()`));
  await waitFor(() => standInWallpaper(s.root).path?.includes('wallhaven-abc1'), { ...k_wait, what: 'the stand-in wallpaper' });
  await waitFor(() => s.settingsFile().theme?.wallpaper?.path?.includes('wallhaven-abc1'), { ...k_wait, what: 'the applied path saved' });

  // Save adds the favourite once and the button turns to "Saved".
  assert.ok(await evaluate(page, `(() => {
    const card = document.querySelector('[data-card="wallhaven-abc2"]');
    [...card.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Save').click();
    return true;
  })()`));
  const saveState = () => evaluate(page, `(() => {
    const label = document.querySelector('[data-card="wallhaven-abc2"] .wp-buttons button:last-child').textContent.trim();
    const error = document.querySelector('.wp-browser .notice.error, .wp-browser .notice')?.textContent ?? '';
    return label === 'Saved' || error ? { label, error } : null;
  })()`);
  assert.deepEqual(await waitFor(saveState, { ...k_wait, what: 'the card saved' }), { label: 'Saved', error: '' });
  await waitFor(() => (s.settingsFile().wallpaper?.favourites ?? []).map((f) => f.id).join() === 'wallhaven-abc2', { ...k_wait, what: 'the favourite stored' });
  assert.deepEqual(await evaluate(page, `[...document.querySelectorAll('[data-favourite]')].map((e) => e.dataset.favourite)`), ['wallhaven-abc2']);

  // The key row stores a key, then the empty box removes it.
  assert.ok(await fillInput(page, '.wp-key', 'unsplash-access-key'));
  assert.ok(await click(page, 'button[data-key-button]', 'Save'));
  await waitFor(async () => (await evaluate(page, `document.querySelector('.wp-key').placeholder`)) === '•••••••• (stored)', { ...k_wait, what: 'the key stored' });
  assert.equal(await evaluate(page, `document.querySelector('.wp-key').value`), '');
  assert.ok(await click(page, 'button[data-key-button]', 'Remove'));
  await waitFor(async () => (await evaluate(page, `document.querySelector('.wp-key').placeholder`)) === 'Access key', { ...k_wait, what: 'the key removed' });
  assert.equal(await s.call(page, 'hasUnsplashKey()'), false);
});

test('the folder browser thumbnails a folder lazily and Random never picks the current one', async (t) => {
  const folder = mkdtempSync(join(tmpdir(), 'vyre-walls-'));
  t.after(() => cleanup(folder));
  const names = Array.from({ length: 30 }, (_, i) => `wall-${String(i).padStart(2, '0')}.jpg`);
  for (const [i, name] of names.entries()) writeFileSync(join(folder, name), fixture(['blue.jpg', 'amber.jpg', 'green.jpg'][i % 3]));
  const current = join(folder, names[0]);
  const s = await openSeededShell(t, { settings: { wallpaper: { folder }, theme: { wallpaper: { kind: 'image', path: current } } } });
  await s.call(s.login, `setWallpaperImage(${JSON.stringify(current)})`);
  const page = await openTab(s, 'wallpaper');
  await waitFor(async () => (await evaluate(page, `document.querySelectorAll('.wall-card').length`)) === 30, { ...k_wait, what: 'the folder listed' });

  // Only the cards near the view have pictures; scrolling brings the rest in.
  const pictured = () => evaluate(page, `document.querySelectorAll('.wall-card img').length`);
  await waitFor(async () => (await pictured()) > 0, { ...k_wait, what: 'the first thumbnails' });
  assert.ok((await pictured()) < 30, 'the cards far below have no picture yet');
  const last = await evaluate(page, `(() => {
    const cards = [...document.querySelectorAll('.wall-card')];
    return cards.findLastIndex((c) => c.querySelector('img'));
  })()`);
  for (let i = last + 1; i < 30; i += 1) {
    await evaluate(page, `document.querySelectorAll('.wall-card')[${i}].scrollIntoView({ block: 'center' })`);
    await waitFor(() => evaluate(page, `!!document.querySelectorAll('.wall-card')[${i}].querySelector('img')`), { ...k_wait, what: `the thumbnail of card ${i} once near` });
  }
  assert.equal(await pictured(), 30);

  // With only the current picture shown, Random does nothing; otherwise it picks another one.
  assert.ok(await fillInput(page, '.wall-search', 'wall-00'));
  assert.equal(await evaluate(page, `document.querySelectorAll('.wall-card').length`), 1);
  await click(page, '.wall-picker-head .btn', 'Random');
  assert.ok(await fillInput(page, '.wall-search', ''));
  assert.ok(standInWallpaper(s.root).path.toLowerCase().endsWith('wall-00.jpg'));
  for (let round = 0; round < 3; round += 1) {
    const before = standInWallpaper(s.root).path;
    await waitFor(() => click(page, '.wall-picker-head .btn', 'Random'), { ...k_wait, what: 'Random enabled' });
    await waitFor(() => standInWallpaper(s.root).path !== before, { ...k_wait, what: 'a new wallpaper' });
    await waitFor(async () => (await evaluate(page, `document.querySelectorAll('.wall-card.current').length`)) === 1, { ...k_wait, what: 'the current card marked' });
  }
  await screenshot(page, 'wallpaper-folder.png');
});

test('the control centre\'s compact folder browser shows its whole search placeholder', async (t) => {
  const folder = mkdtempSync(join(tmpdir(), 'vyre-walls-'));
  t.after(() => cleanup(folder));
  writeFileSync(join(folder, 'one.jpg'), fixture('blue.jpg'));
  const s = await openSeededShell(t, { settings: { wallpaper: { folder } } });
  await s.call(s.login, 'toggleControl()');
  const cc = await s.open('control');
  await waitFor(() => evaluate(cc, `!!document.querySelector('.cc-tab')`), { ...k_wait, what: 'the control centre tabs' });
  await evaluate(cc, `([...document.querySelectorAll('.cc-tab')].find((t) => t.textContent.includes('Wallpaper')).click(), true)`);
  await waitFor(() => evaluate(cc, `document.querySelectorAll('.wall-picker.compact .wall-card').length === 1`), { ...k_wait, what: 'the compact folder browser' });
  // The box's inner width against the placeholder's width in the box's own font.
  const fit = await evaluate(cc, `(() => {
    const box = document.querySelector('.wall-picker.compact .wall-search');
    const style = getComputedStyle(box);
    const ctx = document.createElement('canvas').getContext('2d');
    ctx.font = style.font;
    const inner = box.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
    return { text: box.placeholder, inner: Math.floor(inner), needed: Math.ceil(ctx.measureText(box.placeholder).width) };
  })()`);
  assert.equal(fit.text, 'Search wallpapers');
  assert.ok(fit.inner >= fit.needed, JSON.stringify(fit));
  await screenshot(cc, 'control-wallpaper.png');
});

test('the animated browser saves a key, searches the first recommendation and applies a video', async (t) => {
  const cert = testCertificate();
  t.after(() => cleanup(cert.dir));
  const video = Buffer.concat([Buffer.from([0, 0, 0, 0x18]), Buffer.from('ftypisom'), Buffer.alloc(4096)]);
  const pexels = await serve(t, {
    '/videos/search': (url) => json({
      videos: [{
        id: 1234567, url: `https://www.pexels.com/video/${url.searchParams.get('query').replace(/ /g, '-')}-1234567/`,
        image: `${pexels.base}/thumb/1.jpg`, duration: 12, user: { name: 'Ann', url: `${pexels.base}/@ann` },
        video_files: [{ file_type: 'video/mp4', link: `${pexels.base}/files/1.mp4`, width: 1920, height: 1080 }],
      }],
    }),
    '/thumb/': () => jpeg('blue.jpg'),
    '/files/': () => [200, 'video/mp4', video],
  }, { tls: cert });
  const s = await openSeededShell(t, {
    env: { VYRE_PEXELS_API_URL: pexels.base, VYRE_PEXELS_DOMAIN_URL: 'https://localhost', VYRE_CA_FILE: cert.ca },
    settings: { theme: { accent: k_accent } },
  });
  const page = await openTab(s, 'wallpaper');
  await waitFor(() => evaluate(page, `(() => {
    const part = document.querySelector('section[data-title="Animated wallpapers"]');
    part?.scrollIntoView();
    return !!part;
  })()`), { ...k_wait, what: 'the animated-wallpaper browser' });
  await screenshot(page, 'animated-browser.png');
  await waitFor(async () => (await textOf(page, '.wp-recommend .chip')).length > 0, { ...k_wait, what: 'the recommendations' });
  const first = (await textOf(page, '.wp-recommend .chip'))[0];
  assert.equal(await evaluate(page, `document.querySelector('.wp-live-search').disabled`), true);
  assert.equal(await evaluate(page, `document.querySelector('[data-guide="pexels"]').classList.contains('open')`), true);

  assert.ok(await click(page, '[data-provider="pexels"] .wp-link', 'add key'));
  assert.ok(await fillInput(page, '.wp-key-form input', 'pexels-key'));
  await press(page, 'Enter', 'Enter', 13);
  await waitFor(async () => (await textOf(page, '[data-provider="pexels"]'))[0]?.includes('key saved'), { ...k_wait, what: 'the Pexels key saved' });
  await waitFor(() => pexels.seen.some((r) => r.path === '/videos/search'), { ...k_wait, what: 'the first search' });
  const asked = pexels.seen.find((r) => r.path === '/videos/search');
  assert.equal(asked.query.get('query'), first);
  assert.equal(asked.headers.authorization, 'pexels-key');
  await waitFor(async () => (await evaluate(page, `document.querySelectorAll('.wp-live-part[data-part="browse"] [data-video]').length`)) === 1, { ...k_wait, what: 'the result card' });
  await screenshot(page, 'animated-results.png');

  assert.ok(await click(page, '[data-part="browse"] [data-video] button', 'Apply'));
  await waitFor(() => (s.settingsFile().wallpaper?.livePath ?? '').length > 0, { ...k_wait, what: 'the live wallpaper path' });
  assert.ok(readFileSync(s.settingsFile().wallpaper.livePath).subarray(4, 8).equals(Buffer.from('ftyp')));
});

test('the settings background shows the look photo and cross-fades to the next', async (t) => {
  const host = await serve(t, { '/': (url) => jpeg(url.pathname.length % 2 ? 'blue.jpg' : 'amber.jpg') });
  const s = await openSeededShell(t, {
    env: { VYRE_PHOTO_HOST_URL: host.base },
    settings: { home: { settingsBg: 'photo', settingsBgDim: 0.3, settingsBgBlur: 0 } },
  });
  const page = await openTab(s, 'style');
  const [photos] = await s.call(page, `backdropList({ backdrop: '', accent: '#3b82f6', background: '#101010' })`);
  const [first, second] = [...new Set(photos.map((p) => p.img))];
  const setBackdrop = (id) => evaluate(page, `${entry}.then(async (m) => {
    const r = await m.api.getSettings();
    r.theme.backdrop = ${JSON.stringify(id)};
    return m.api.saveSettings(r);
  })`);
  const layers = () => evaluate(page, `[...document.querySelectorAll('.st-bg-layer')].map((e) => e.style.backgroundImage)`);
  await setBackdrop(first);
  await waitFor(async () => (await layers()).length === 1 && host.seen.some((r) => r.path.includes(first)), { ...k_wait, what: 'the first photo shown' });

  // Count the layers held at once while the next photo comes in.
  await evaluate(page, `(() => {
    window.__most = 0;
    const bg = document.querySelector('.st-bg');
    new MutationObserver(() => { window.__most = Math.max(window.__most, bg.querySelectorAll('.st-bg-layer').length); })
      .observe(bg, { childList: true });
    return true;
  })()`);
  const before = (await layers())[0];
  await setBackdrop(second);
  await waitFor(() => host.seen.some((r) => r.path.includes(second)), { ...k_wait, what: 'the next photo asked for' });
  await waitFor(async () => (await evaluate(page, `window.__most`)) === 2, { ...k_wait, what: 'both photos held' });
  await waitFor(async () => (await layers()).length === 1, { ...k_wait, what: 'the old photo dropped' });
  assert.notEqual((await layers())[0], before);
});

test('the looks window applies a look and undoes it, fades from the old picture, and presets apply with Enter', async (t) => {
  const folder = mkdtempSync(join(tmpdir(), 'vyre-walls-'));
  t.after(() => cleanup(folder));
  const old = join(folder, 'old.jpg');
  writeFileSync(old, fixture('green.jpg'));
  const s = await openSeededShell(t, { settings: { theme: { wallpaper: { kind: 'image', path: old } } } });
  await s.call(s.login, `setWallpaperImage(${JSON.stringify(old)})`);
  await s.call(s.login, 'openLooks()');
  const looks = await s.open('looks');
  await waitFor(async () => (await evaluate(looks, `document.querySelectorAll('.lk-card').length`)) > 0, { ...k_wait, what: 'the looks' });
  const name = () => s.settingsFile().theme?.name;

  // The stand-in holds the wallpaper call, as a slow system would: the fade window stays up
  // with the old picture until the new one is set, however long its page takes to draw.
  const held = 'IDesktopWallpaper::SetWallpaper';
  sim(s.root, 'hold', held);
  t.after(() => {
    try {
      sim(s.root, 'release', held);
    } catch {
      // The root went with the shell.
    }
  });
  assert.ok(await evaluate(looks, `(() => {
    const card = [...document.querySelectorAll('.lk-card')].find((c) => c.querySelector('h3').textContent === 'Ocean');
    [...card.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Apply').click();
    return true;
  })()`));
  const fade = await s.open('fade');
  const picture = await waitFor(() => evaluate(fade, `document.querySelector('.fade-layer')?.style.backgroundImage || null`),
    { ...k_wait, what: 'the fade window showing a picture' });
  assert.match(picture, /old\.jpg/);
  await screenshot(fade, 'wallpaper-fade.png');
  await fade.close();
  sim(s.root, 'release', held);
  const outcome = () => evaluate(looks, `(() => {
    const error = document.querySelector('.lk-panel > .notice.error')?.textContent ?? '';
    return document.querySelector('.lk-toast') || error ? { toast: !!document.querySelector('.lk-toast'), error } : null;
  })()`);
  assert.deepEqual(await waitFor(outcome, { ...k_wait, what: 'the undo toast' }), { toast: true, error: '' });
  // Told to go once the new picture is set, the fade window goes.
  await waitFor(async () => !(await pageLabels(s.port)).includes('fade'), { ...k_wait, what: 'the fade window gone' });
  await waitFor(() => name() === 'Ocean', { ...k_wait, what: 'the look applied' });

  assert.ok(await click(looks, '.lk-toast button', 'Undo'));
  // The seeded file names no theme, so the undone theme is told by not being Ocean's.
  await waitFor(() => name() !== 'Ocean', { ...k_wait, what: 'the look undone' });
  await waitFor(() => standInWallpaper(s.root).path === old, { ...k_wait, what: 'the old wallpaper back' });

  await s.call(s.login, 'openPresets()');
  const presets = await s.open('presets');
  await waitFor(() => evaluate(presets, `document.querySelectorAll('.pr-card').length > 1`), { ...k_wait, what: 'the presets' });
  await evaluate(presets, `document.querySelector('.presets').focus(), true`);
  const shown = () => evaluate(presets, `document.querySelector('.pr-info h2').textContent`);
  const first = await shown();
  await press(presets, 'ArrowRight', 'ArrowRight', 39);
  // The info panel follows the key once the page has drawn again.
  const chosen = await waitFor(async () => ((await shown()) !== first ? shown() : null), { ...k_wait, what: 'the next preset shown' });
  await press(presets, 'Enter', 'Enter', 13);
  const applied = () => (name() === chosen ? 'applied'
    : evaluate(presets, `document.querySelector('.pr-message')?.textContent || null`));
  assert.equal(await waitFor(applied, { ...k_wait, what: 'the preset applied' }), 'applied');
});

test('the animated browser lists Wallpaper Engine projects with their thumbnails and applies one', async (t) => {
  const s = await openSeededShell(t);
  // Steam as the stand-in keeps it: its registry value, and the folders as real files below drive C:.
  const steam = join(s.root, 'Program Files (x86)', 'Steam');
  const engine = join(steam, 'steamapps', 'common', 'wallpaper_engine');
  const item = join(steam, 'steamapps', 'workshop', 'content', '431960', '555');
  mkdirSync(engine, { recursive: true });
  mkdirSync(item, { recursive: true });
  writeFileSync(join(engine, 'wallpaper64.exe'), '#!/bin/sh\nexit 0\n', { mode: 0o755 });
  writeFileSync(join(item, 'project.json'), JSON.stringify({ type: 'Scene', title: 'Blue hour', preview: 'preview.jpg', tags: ['Nature'] }));
  writeFileSync(join(item, 'preview.jpg'), fixture('blue.jpg'));
  sim(s.root, 'reg-set', 'HKEY_CURRENT_USER\\Software\\Valve\\Steam', 'SteamPath', 'REG_SZ', 'C:/Program Files (x86)/Steam');

  const page = await openTab(s, 'wallpaper');
  await waitFor(() => evaluate(page, `(() => {
    const card = document.querySelector('[data-project="ws-555"]');
    card?.scrollIntoView({ block: 'center' });
    return !!card?.querySelector('img')?.complete && card.querySelector('img').naturalWidth > 0;
  })()`), { ...k_wait, what: 'the project card with its thumbnail' });
  await screenshot(page, 'engine-projects.png');
  assert.deepEqual(await textOf(page, '[data-project="ws-555"] b'), ['Blue hour']);
  assert.deepEqual(await textOf(page, '[data-project="ws-555"] .wp-label'), ['scene']);

  assert.ok(await click(page, '[data-project="ws-555"] button', 'Apply'));
  await waitFor(() => s.settingsFile().weLast === 'ws-555', { ...k_wait, what: 'the applied project' });
  const launched = sim(s.root, 'launches').split('\n').filter(Boolean).map((l) => JSON.parse(l))
    .filter((l) => (l.args ?? []).includes('openWallpaper'));
  assert.equal(launched.length, 1);
  assert.deepEqual(launched[0].args.slice(0, 3), ['-control', 'openWallpaper', '-file']);
  assert.match(launched[0].args[3], /\\431960\\555\\project\.json$/);
});

test('the Startup card puts the wallpaper on the lock screen after its confirmation', async (t) => {
  const s = await openSeededShell(t);
  const picture = join(s.root, 'wall.jpg');
  writeFileSync(picture, fixture('blue.jpg'));
  sim(s.root, 'reg-set', 'HKEY_CURRENT_USER\\Control Panel\\Desktop', 'Wallpaper', 'REG_SZ', picture);

  const page = await openTab(s, 'windows');
  await waitFor(() => click(page, 'button', 'Set it up…', 'Startup'), { ...k_wait, what: 'the Startup card' });
  await waitFor(() => evaluate(page, `!!document.querySelector('.modal')`), { ...k_wait, what: 'the confirmation' });
  await screenshot(page, 'lockscreen-confirm.png');
  assert.ok(await click(page, '.modal-actions button', 'Yes, change it'));
  await waitFor(async () => (await textOf(page, '.notice')).some((n) => n.startsWith('Done. Press Win+L')), { ...k_wait, what: 'the done note' });
  await screenshot(page, 'lockscreen-done.png');
  assert.equal(await evaluate(page, `!!document.querySelector('.modal')`), false);
  assert.equal(s.settingsFile().lockFollowsLook, true);
  const data = dataFolder(s.root);
  assert.ok(readFileSync(join(data, 'backups', 'lockscreen-original.jpg')).length > 0);
  assert.ok(readFileSync(join(data, 'lockscreen', 'lock.jpg')).equals(fixture('blue.jpg')));
});
