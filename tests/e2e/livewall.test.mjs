// The live wallpaper end to end: a saved live path opens the "livewall" window behind the desktop
// icons and marks the session; its view plays the WebM from the local-file protocol and seeks back
// in it. With VYRE_SCREENSHOT_DIR set, a picture of the playing wallpaper.
import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import {
  cleanup,
  dataFolder,
  evaluate,
  freePort,
  freshRoot,
  pageByLabel,
  seedSettings,
  session,
  sim,
  startProgram,
  waitFor,
  within,
} from './harness.mjs';

const k_wait = { timeout: 60000 };
const entry = `import(document.querySelector('script[type=module]').src)`;
const shots = process.env.VYRE_SCREENSHOT_DIR;

test('a live path plays behind the icons and seeks', async (t) => {
  const root = freshRoot();
  sim(root, 'init');
  seedSettings(root, { tutorialDone: true });
  const live = join(dataFolder(root), 'live');
  mkdirSync(live, { recursive: true });
  const clip = join(live, 'clip.webm');
  copyFileSync(new URL('./fixtures/clip.webm', import.meta.url), clip);
  const port = await freePort();
  const shell = startProgram('vyreshell', { root, port });
  const pages = [];
  t.after(async () => {
    await Promise.all(pages.map((p) => p.close()));
    shell.kill('SIGKILL');
    await within(shell.exited, 10000, 'the shell ending').catch(() => {});
    cleanup(root);
  });
  const login = await pageByLabel(port, 'login', k_wait);
  pages.push(login);
  const setLive = (path) => evaluate(login, `${entry}.then(async (m) => {
    const s = await m.api.getSettings();
    return m.api.saveSettings({ ...s, wallpaper: { ...s.wallpaper, livePath: ${JSON.stringify(path)} } });
  })`);

  await within(setLive(clip), 30000, 'saving the live path');
  const wall = await pageByLabel(port, 'livewall', k_wait);
  pages.push(wall);
  const video = (expr) => evaluate(wall, `(() => { const v = document.querySelector('.livewall video'); return v ? ${expr} : null; })()`);
  await waitFor(() => video('!v.paused && v.currentTime > 0.2'), { ...k_wait, what: 'the video playing' });
  assert.equal(await video('v.muted && v.loop && v.disablePictureInPicture'), true);
  assert.match(await video('v.currentSrc'), /^asset:\/\/localhost\//);
  assert.equal(session(root)?.liveWallpaper, true);

  // The engine reads the file by ranges through the local-file protocol: a seek back lands.
  assert.equal(await video('v.seekable.length > 0'), true);
  const seeked = await within(evaluate(wall, `new Promise((resolve) => {
    const v = document.querySelector('.livewall video');
    v.addEventListener('seeked', () => resolve(v.currentTime), { once: true });
    v.currentTime = 0.1;
  })`), 30000, 'the seek');
  assert.ok(seeked < 0.6, `seeked to ${seeked}`);

  if (shots) {
    mkdirSync(shots, { recursive: true });
    const { data } = await wall.Page.captureScreenshot({ format: 'png' });
    writeFileSync(join(shots, 'livewall.png'), Buffer.from(data, 'base64'));
  }
});
