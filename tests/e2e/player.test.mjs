// The media player on the test host: a stand-in session playing with a cover, the ring spectrum
// from the loopback source, seek and transport reaching the stand-in, the idle text, the
// equaliser's states and set-up dialog, and the window closing when another one takes the focus.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import {
  freePort, freshRoot, startProgram, sim, seedSettings, pageByView, evaluate, waitFor, cleanup, screenshot, k_whats_new_release,
} from './harness.mjs';

const k_wait = { timeout: 60000 };
const k_cover = new URL('./fixtures/blue.jpg', import.meta.url).pathname;

let root;
let port;
let host;
const clients = [];

before(async () => {
  root = freshRoot();
  sim(root, 'init');
  seedSettings(root, { tutorialDone: true, whatsNewSeen: k_whats_new_release });
  sim(root, 'set-media', '1', JSON.stringify({
    app: 'Spotify.exe', status: 4, title: 'Night Drive', artist: 'Orbit', album: 'Roads',
    position: 30, start: 0, end: 200, thumbnail: { file: k_cover, type: 'image/jpeg' },
  }));
  sim(root, 'set-media-current', '1');
  sim(root, 'set-loopback', JSON.stringify({ signal: 'sine', hz: 300, amplitude: 0.8 }));
  port = await freePort();
  host = startProgram('shell_host', { root, port });
  await Promise.race([host.ready, host.exited.then((e) => Promise.reject(new Error(`host ended ${JSON.stringify(e)}: ${host.output}`)))]);
});

after(async () => {
  for (const c of clients) await c.close().catch(() => {});
  host?.kill('SIGKILL');
  await host?.exited;
  cleanup(root);
});

async function page(view) {
  const client = await pageByView(port, view, k_wait);
  clients.push(client);
  return client;
}

const callApi = (client, call) =>
  evaluate(client, `import(document.querySelector('script[type=module]').src).then((m) => m.api.${call})`);
const text = (client, selector) => evaluate(client, `document.querySelector(${JSON.stringify(selector)})?.textContent ?? null`);
const calls = () => sim(root, 'media-calls').trim().split('\n').filter(Boolean).map((l) => JSON.parse(l));
const playerWindows = () => JSON.parse(sim(root, 'get', 'windows')).filter((w) => w.title === 'Vyreshell Player' && w.visible);

test('the player follows the session and drives it', async () => {
  const bar = await page('bar');
  await callApi(bar, 'togglePlayer()');
  const player = await page('player');

  // Playing: the record with its cover, the chips and the ring drawn from live bands.
  await waitFor(async () => (await text(player, '.player-title')) === 'Night Drive', { ...k_wait, what: 'the title' });
  assert.equal(await text(player, '.player-artist'), 'Orbit');
  assert.deepEqual(await evaluate(player, `[...document.querySelectorAll('.player-chip')].map((c) => c.textContent)`),
    ['Speakers', 'via Spotify']);
  assert.ok(await evaluate(player, `getComputedStyle(document.querySelector('.player-cover')).backgroundImage.startsWith('url("data:image/jpeg;base64,')`));
  assert.ok(await evaluate(player, `!!document.querySelector('.player-cover.spinning')`));
  await waitFor(() => evaluate(player, `(() => {
    const c = document.querySelector('.player-ring');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let far = 0;
    // Pixels beyond the resting 4 px spokes: the bands have risen.
    for (let y = 0; y < c.height; y += 1) for (let x = 0; x < c.width; x += 1) {
      const r = Math.hypot(x - 150, y - 150);
      if (r > 118 && d[(y * c.width + x) * 4 + 3] > 0) far += 1;
    }
    return far > 20;
  })()`), { ...k_wait, what: 'the ring following the bands' });
  await waitFor(async () => (await text(player, '.player-times span')) !== '0:00', { ...k_wait, what: 'the position' });
  await screenshot(player, 'player-playing.png');
  // The wheel brings the end of the equaliser's notice into the window: playing, the player is
  // taller than it.
  await waitFor(async () => /isn't installed/.test(await text(player, '.player-eq') ?? ''), { ...k_wait, what: 'the driver notice' });
  await player.Input.dispatchMouseEvent({ type: 'mouseWheel', x: 200, y: 300, deltaX: 0, deltaY: 400 });
  await waitFor(() => evaluate(player, `document.querySelector('.player-eq .notice').getBoundingClientRect().bottom <= innerHeight`),
    { ...k_wait, what: 'the notice scrolled into view' }).catch(async (e) => {
    throw new Error(`${e.message}: ${await evaluate(player, `JSON.stringify([document.querySelector('.player').scrollHeight, innerHeight])`)}`);
  });
  await screenshot(player, 'player-eq-notice.png');
  await evaluate(player, `(document.querySelector('.player').scrollTop = 0, true)`);

  // Seek and the three buttons reach the stand-in's session.
  await evaluate(player, `(() => {
    const s = document.querySelector('.player-seek');
    s.value = '95';
    s.dispatchEvent(new Event('input', { bubbles: true }));
  })()`);
  await waitFor(() => calls().some((c) => c.action === 'seek' && c.ticks === 950000000), { ...k_wait, what: 'the seek' });
  for (const [cls, action] of [['.player-next', 'next'], ['.player-prev', 'prev'], ['.player-toggle', 'toggle']]) {
    await evaluate(player, `document.querySelector(${JSON.stringify(cls)}).click()`);
    await waitFor(() => calls().some((c) => c.action === action), { ...k_wait, what: action });
  }
  // The toggle paused the player: its event stops the spin and shows the play icon's button.
  await waitFor(() => evaluate(player, `!document.querySelector('.player-cover.spinning')`), { ...k_wait, what: 'paused' });
  await waitFor(async () => (await text(player, '.player-times span')) === '1:35', { ...k_wait, what: 'the paused position' });

  // The session goes: the idle text.
  sim(root, 'set-media-current', 'none');
  await waitFor(async () => (await text(player, '.player-idle p'))
    === 'Nothing is playing. Start music in Spotify, a browser or any player.', { ...k_wait, what: 'the idle text' });
  await screenshot(player, 'player-idle.png');
  assert.deepEqual(JSON.parse(await evaluate(player, `JSON.stringify(globalThis.__vyreErrors ?? [])`)), []);

  // The equaliser: not installed, then installed and set up through the dialog.
  await waitFor(async () => /isn't installed/.test(await text(player, '.player-eq') ?? ''), { ...k_wait, what: 'the driver notice' });
  sim(root, 'install-eqapo');
  await evaluate(player, 'location.reload()').catch(() => {});
  await waitFor(async () => /One-time setup/.test(await text(player, '.player-eq') ?? ''), { ...k_wait, what: 'the set-up offer' });
  const clickButton = (label) => evaluate(player, `[...document.querySelectorAll('button')].find((b) => b.textContent === ${JSON.stringify(label)}).click()`);
  await clickButton('Set up equalizer…');
  await waitFor(async () => (await text(player, '.modal h3')) === 'Set up the equalizer?', { ...k_wait, what: 'the dialog' });
  await screenshot(player, 'player-eq-dialog.png');
  await clickButton('Yes, set it up');
  await waitFor(() => evaluate(player, `document.querySelectorAll('.eq-slider').length === 10 && !document.querySelector('.modal')`),
    { ...k_wait, what: 'the bands once set up' });
  await evaluate(player, `[...document.querySelectorAll('.eq-chip')].find((c) => c.textContent === 'Bass').click()`);
  const eqFile = `${root}/Program Files/EqualizerAPO/config/vyreshell-eq.txt`;
  await waitFor(() => { try { return readFileSync(eqFile, 'utf8').includes('Preamp: -6.0 dB'); } catch { return false; } },
    { ...k_wait, what: 'the saved preset in the include file' });
  await screenshot(player, 'player-eq-ready.png');

  // Another window taking the focus closes the player.
  assert.equal(playerWindows().length, 1);
  const focusBar = spawnSync('xdotool', ['search', '--name', '^Vyreshell Bar$', 'windowfocus']);
  if (focusBar.error) return;  // no xdotool here: the rest has been shown
  await waitFor(() => playerWindows().length === 0, { ...k_wait, what: 'the player closed on losing focus' });
});
