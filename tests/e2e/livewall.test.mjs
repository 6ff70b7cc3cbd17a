// The live wallpaper end to end: a saved live path opens the "livewall" window behind the desktop
// icons and marks the session; its view plays the WebM from the local-file protocol and seeks back
// in it. Closing a playing wallpaper (turning it off, another video, a look and its undo) and
// closing the bar leave the shell running. With VYRE_SCREENSHOT_DIR set, a picture of the playing
// wallpaper.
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
  k_whats_new_release,
  openSeededShell,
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

// Each step closes the live wallpaper's window from a command's worker thread; the shell must
// outlive it and answer.
test('closing a playing live wallpaper leaves the shell running', async (t) => {
  const s = await openSeededShell(t);
  const live = join(dataFolder(s.root), 'live');
  mkdirSync(live, { recursive: true });
  const clips = ['one.webm', 'two.webm'].map((name) => join(live, name));
  for (const clip of clips) copyFileSync(new URL('./fixtures/clip.webm', import.meta.url), clip);
  const setLive = (path) => within(evaluate(s.login, `${entry}.then(async (m) => {
    const v = await m.api.getSettings();
    return m.api.saveSettings({ ...v, wallpaper: { ...v.wallpaper, livePath: ${JSON.stringify(path)} } });
  })`), 30000, 'saving the live path');
  const playing = async (src) => {
    const wall = await pageByLabel(s.port, 'livewall', k_wait);
    await waitFor(() => evaluate(wall, `(() => { const v = document.querySelector('.livewall video'); return !!v && !v.paused && v.currentTime > 0.1 && v.currentSrc.endsWith(${JSON.stringify(src)}); })()`).catch(() => false), { ...k_wait, what: `${src} playing` });
    await wall.close().catch(() => {});
  };
  const answers = async (what) => {
    // A crash on the closing thread may come a moment after the command's answer.
    await waitFor(() => within(s.call(s.login, 'getSettings()'), 10000, 'getSettings').then(Boolean), { ...k_wait, what: `an answer after ${what}` });
    assert.equal(s.shell.exitCode, null, `the shell ended after ${what}`);
    assert.equal(s.shell.signalCode, null, `the shell was killed after ${what}`);
  };

  await setLive(clips[0]);
  await playing('one.webm');
  await setLive('');
  await waitFor(() => session(s.root)?.liveWallpaper === false, { ...k_wait, what: 'the session marked off' });
  await answers('turning the live wallpaper off');

  await setLive(clips[0]);
  await playing('one.webm');
  await setLive(clips[1]);
  await playing('two.webm');
  await answers('choosing another video');

  const undo = await within(evaluate(s.login, `${entry}.then((m) => m.api.looks().then((l) => m.api.lookApply(l.find((x) => x.id === 'ocean'))))`), 60000, 'applying Ocean');
  await answers('applying a look');
  await setLive(clips[0]);
  await playing('one.webm');
  await within(evaluate(s.login, `${entry}.then((m) => m.api.lookUndo(${JSON.stringify(undo)}))`), 60000, 'undoing Ocean');
  await answers('undoing a look');

});

test('turning the bar off leaves the shell running', async (t) => {
  const root = freshRoot();
  sim(root, 'init');
  seedSettings(root, { tutorialDone: true, whatsNewSeen: k_whats_new_release });
  const port = await freePort();
  const host = startProgram('shell_host', { root, port });
  const pages = [];
  t.after(async () => {
    await Promise.all(pages.map((p) => p.close().catch(() => {})));
    host.kill('SIGKILL');
    await within(host.exited, 10000, 'the shell ending').catch(() => {});
    cleanup(root);
  });
  await host.ready;
  const bar = await pageByLabel(port, 'bar', k_wait);
  pages.push(bar);
  await host.send('launcher');
  const launcher = await pageByLabel(port, 'launcher', k_wait);
  pages.push(launcher);
  await within(evaluate(launcher, `${entry}.then(async (m) => {
    const v = await m.api.getSettings();
    return m.api.saveSettings({ ...v, bar: { ...v.bar, enabled: false } });
  })`), 30000, 'turning the bar off');
  await waitFor(() => within(evaluate(bar, '1'), 5000, 'the bar').then(() => false, () => true), { ...k_wait, what: 'the bar gone' });
  // The host's next line and the page's next call are answered by a shell still running.
  await host.send('launcher');
  await within(evaluate(launcher, `${entry}.then((m) => m.api.getSettings()).then((v) => v.bar.enabled)`), 30000, 'getSettings')
    .then((enabled) => assert.equal(enabled, false));
  assert.equal(host.exitCode, null, 'the shell ended');
  assert.equal(host.signalCode, null, 'the shell was killed');
});
