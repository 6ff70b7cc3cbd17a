// The shell's own surfaces on the test host: bar, on-screen display and control centre, driven
// through the host's input lines and the pages' own commands. One host serves every test.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  dataFolder, freePort, freshRoot, startProgram, sim, seedSettings, pageByView, evaluate, waitFor, cleanup, CDP, k_whats_new_release,
} from './harness.mjs';

// Waits long enough for a busy machine: every wait ends as soon as its condition holds.
const k_wait = { timeout: 60000 };

let root;
let port;
let host;
const clients = [];

before(async () => {
  root = freshRoot();
  sim(root, 'init');
  seedSettings(root, {
    tutorialDone: true,
    whatsNewSeen: k_whats_new_release,
    bar: { modules: { left: ['launcher'], center: ['title'], right: ['clock', 'control'] } },
  });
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

async function page(view, at = port) {
  const client = await pageByView(at, view, k_wait);
  clients.push(client);
  return client;
}

const callApi = (client, call) =>
  evaluate(client, `import(document.querySelector('script[type=module]').src).then((m) => m.api.${call})`);

// What a view's error ring holds.
async function pageErrors(client) {
  return JSON.parse(await evaluate(client, `JSON.stringify(globalThis.__vyreErrors ?? [])`));
}

test('the bar shows the seeded modules and a window title as text', async () => {
  const bar = await page('bar');
  await waitFor(() => evaluate(bar, `[...document.querySelectorAll('.bar-slot')].map((s) => s.dataset.key).join(',')
    === 'launcher,title,clock,control'`), { ...k_wait, what: 'the seeded modules' });
  const title = '<img src=x onerror="globalThis.__injected=1"><b>bold</b>';
  await host.send('emit-to', 'bar', 'wm://state', { title, exe: 'Notepad.exe' });
  await waitFor(() => evaluate(bar, `document.querySelector('.title-text')?.textContent === ${JSON.stringify(title)}`),
    { ...k_wait, what: 'the title as text' });
  assert.equal(await evaluate(bar, `document.querySelector('.mod.title').querySelectorAll('img, b').length`), 0);
  assert.equal(await evaluate(bar, `document.querySelector('.title-exe').textContent`), 'notepad');
  assert.equal(await evaluate(bar, `globalThis.__injected ?? 0`), 0);

  // Away slides the bar out; back brings it in.
  await host.send('emit-to', 'bar', 'bar://away', true);
  await waitFor(() => evaluate(bar, `document.documentElement.hasAttribute('data-bar-away')`), { ...k_wait, what: 'away' });
  await host.send('emit-to', 'bar', 'bar://away', false);
  await waitFor(() => evaluate(bar, `!document.documentElement.hasAttribute('data-bar-away')`), { ...k_wait, what: 'back' });
  assert.deepEqual(await pageErrors(bar), []);
});

test('an island bar shows a volume change and lets clicks through around it', async () => {
  const bar = await page('bar');
  const style = await callApi(bar, `getSettings().then((s) => s.bar.style)`);
  await callApi(bar, `getSettings().then((s) => m.api.saveSettings({ ...s, bar: { ...s.bar, style: 'island' } }))`);
  await waitFor(() => evaluate(bar, `!!document.querySelector('.island')`), { ...k_wait, what: 'the island' });
  const barWindow = () => JSON.parse(sim(root, 'get', 'windows')).find((w) => w.title === 'Vyreshell Bar');
  await waitFor(() => barWindow()?.region != null, { ...k_wait, what: 'the window region from bar_region' });
  for (const volume of [0.3, 0.6]) {
    await host.send('emit-to', 'bar', 'sys://stats', { volume, muted: false });
  }
  await waitFor(() => evaluate(bar, `!!document.querySelector('.island .act-volume')`), { ...k_wait, what: 'the volume activity' });
  assert.deepEqual(await pageErrors(bar), []);
  // An island shows volume in place of the on-screen display, which the next test needs.
  await callApi(bar, `getSettings().then((s) => m.api.saveSettings({ ...s, bar: { ...s.bar, style: ${JSON.stringify(style)} } }))`);
  await waitFor(() => evaluate(bar, `!document.querySelector('.island') && !!document.querySelector('.bar-slot')`),
    { ...k_wait, what: 'the strip back' });
});

// Where each drawn module of a side island lies against the window and against the region the
// window was given (in page pixels), or a text saying which one lies outside.
const k_side_island_check = `(() => {
  const pill = document.querySelector('.island');
  if (!pill) return { ok: false, why: 'no island' };
  const p = pill.getBoundingClientRect();
  const slots = [...document.querySelectorAll('.island .bar-slot')]
    .map((s) => ({ key: s.dataset.key, r: s.getBoundingClientRect() }))
    .filter((s) => s.r.width > 0 && s.r.height > 0);
  return { ok: true, pill: [p.left, p.top, p.right, p.bottom], width: innerWidth, height: innerHeight,
    slots: slots.map((s) => [s.key, s.r.left, s.r.top, s.r.right, s.r.bottom]) };
})()`;

test('a side island bar stacks every module in one upright pill inside the window and its region', async () => {
  const bar = await page('bar');
  const kept = await callApi(bar, `getSettings().then((s) => s.bar)`);
  const modules = { left: ['launcher', 'workspaces'], center: ['clock'], right: ['volume', 'network', 'control'] };
  const barWindow = () => JSON.parse(sim(root, 'get', 'windows')).find((w) => w.title === 'Vyreshell Bar');
  for (const position of ['left', 'right']) {
    await callApi(bar, `getSettings().then((s) => m.api.saveSettings({ ...s,
      bar: { ...s.bar, style: 'island', position: ${JSON.stringify(position)}, modules: ${JSON.stringify(modules)} } }))`);
    let last = null;
    const inside = ([, l, t, r, b], [L, T, R, B]) => l >= L - 0.5 && t >= T - 0.5 && r <= R + 0.5 && b <= B + 0.5;
    await waitFor(async () => {
      const seen = await evaluate(bar, k_side_island_check);
      const w = barWindow();
      const region = w?.region?.rect;
      last = { position, seen, window: w?.rect, region };
      if (!seen.ok || !region || !['launcher', 'clock', 'control'].every((k) => seen.slots.some((s) => s[0] === k))) return false;
      // The region is in the window's physical pixels; the page's are logical.
      const scale = (w.rect[2] - w.rect[0]) / seen.width;
      const asked = region.map((v) => v / scale);
      const whole = [0, 0, seen.width, seen.height];
      const pillRegion = seen.pill.every((v, i) => Math.abs(v - asked[i]) <= 1.5);
      return pillRegion && seen.slots.every((slot) => inside(slot, whole) && inside(slot, asked));
    }, { ...k_wait, what: `every module of a ${position} island inside the window and its region` })
      .catch((e) => { throw new Error(`${e.message}; last seen ${JSON.stringify(last)}`); });
    // Upright: the pill is taller than wide and centred on the edge's length.
    const [l, t, r, b] = last.seen.pill;
    assert.ok(b - t > r - l, `an upright pill: ${JSON.stringify(last.seen.pill)}`);
    assert.ok(Math.abs((t + b) / 2 - last.seen.height / 2) <= 1, 'centred along the edge');
    assert.equal(await evaluate(bar, `document.querySelector('.bar').classList.contains('bar-${position}')`), true);
  }
  assert.deepEqual(await pageErrors(bar), []);
  await callApi(bar, `getSettings().then((s) => m.api.saveSettings({ ...s, bar: ${JSON.stringify(kept)} }))`);
  await waitFor(() => evaluate(bar, `!document.querySelector('.island') && !!document.querySelector('.bar-slot')`),
    { ...k_wait, what: 'the strip back' });
});

test('the on-screen display builds its window, shows each payload and hides after the fade', async () => {
  await host.send('osd', { kind: 'volume', value: 40, muted: false });
  const osd = await page('osd');
  const shown = (phase) => evaluate(osd, `(() => {
    const pill = document.querySelector('.osd-pill');
    return pill ? pill.className + '|' + (document.querySelector('.osd-number')?.textContent ?? '') : '';
  })()`);
  // The page loads after the first call, so it shows that one from osd_last.
  await waitFor(async () => /\|40/.test(await shown()), { ...k_wait, what: 'the first payload' });
  await host.send('osd', { kind: 'brightness', value: 75 });
  await waitFor(async () => /\|75/.test(await shown()), { ...k_wait, what: 'the second payload by osd://show' });
  const visible = () => evaluate(osd, `document.visibilityState`);
  await waitFor(async () => (await visible()) === 'hidden', { ...k_wait, what: 'the window hidden after the fade' });
  // The page fetched its own chunk and none of the other surfaces'.
  const chunks = await evaluate(osd, `performance.getEntriesByType('resource').map((e) => e.name).join(' ')`);
  assert.doesNotMatch(chunks, /Bar|ControlCentre|Settings/);
  assert.deepEqual(await pageErrors(osd), []);
});

// Clicks the first element matching the selector whose text holds `text`; answers whether one was.
// The click runs after the answer, since it may close the page's own window.
const click = (client, selector, text) => evaluate(client, `(() => {
  const el = [...document.querySelectorAll(${JSON.stringify(selector)})]
    .find((e) => e.textContent.includes(${JSON.stringify(text)}));
  if (el) setTimeout(() => el.click(), 0);
  return !!el;
})()`);

const tileOn = (client, label) => evaluate(client, `[...document.querySelectorAll('.cc-tile')]
  .find((e) => e.querySelector('.cc-tile-label')?.textContent === ${JSON.stringify(label)})?.classList.contains('on') ?? null`);

test('the control centre: its tab, the switches, the power question and the notes', async () => {
  const bar = await page('bar');
  await callApi(bar, 'toggleControl()');
  const cc = await page('control');
  await waitFor(() => evaluate(cc, `document.querySelector('.cc-tab.on')?.textContent.trim() === 'Control'
    && document.querySelectorAll('.cc-tile').length > 0`), { ...k_wait, what: 'the control tab' });

  // Do not disturb switches through set_dnd, and the shell keeps it.
  assert.equal(await tileOn(cc, 'Do not disturb'), false);
  assert.ok(await click(cc, '.cc-tile', 'Do not disturb'));
  await waitFor(() => tileOn(cc, 'Do not disturb'), { ...k_wait, what: 'do-not-disturb on' });
  await waitFor(async () => (await callApi(cc, 'controlState()'))?.dnd === true, { ...k_wait, what: 'dnd kept' });

  // With no look starred, the quick looks are the built-in ones, with the hint how to choose.
  await waitFor(() => evaluate(cc, `document.querySelectorAll('.cc-looks .cc-look').length === 6`), { ...k_wait, what: 'the quick looks' });
  assert.equal(await evaluate(cc, `document.querySelector('.cc-looks .cc-hint')?.textContent`),
    'Star looks in Settings → Looks to choose which show here.');

  // The sound tile mutes the stand-in's playback device and stays switched.
  const soundBefore = await tileOn(cc, 'Sound');
  assert.ok(await click(cc, '.cc-tile', 'Sound'));
  await waitFor(() => JSON.parse(sim(root, 'get', 'audio')).muted === soundBefore, { ...k_wait, what: 'the mute reaching the device' });
  await waitFor(async () => (await tileOn(cc, 'Sound')) === !soundBefore, { ...k_wait, what: 'the sound tile switched' });

  // Restart asks first; Cancel leaves everything as it was.
  assert.ok(await click(cc, '.cc-power-btn', 'Restart'));
  await waitFor(() => evaluate(cc, `document.querySelector('.modal')?.textContent.includes('Restart?')`),
    { ...k_wait, what: 'the restart question' });
  assert.ok(await click(cc, '.modal button', 'Cancel'));
  await waitFor(async () => !(await evaluate(cc, `!!document.querySelector('.modal')`)), { ...k_wait, what: 'the question gone' });
  assert.equal(sim(root, 'shutdowns').trim(), '');

  // Lock asks nothing and reaches the stand-in's lock.
  const locks = Number(sim(root, 'locks'));
  assert.ok(await click(cc, '.cc-power-btn', 'Lock'));
  await waitFor(() => Number(sim(root, 'locks')) === locks + 1, { ...k_wait, what: 'the workstation locked' });

  // The dashboard keeps at most 30 notes, the newest first.
  for (let i = 1; i <= 31; i++) await host.send('notify', { title: `Note ${i}`, body: `<i>body ${i}</i>` });
  assert.ok(await click(cc, '.cc-tab', 'Dashboard'));
  await waitFor(() => evaluate(cc, `document.querySelectorAll('.cc-note').length === 30`), { ...k_wait, what: '30 notes' });
  assert.equal(await evaluate(cc, `document.querySelector('.cc-note strong').textContent`), 'Note 31');
  assert.equal(await evaluate(cc, `document.querySelector('.cc-note p').textContent`), '<i>body 31</i>');
  assert.deepEqual(await pageErrors(cc), []);

  // Giving the input focus to another window through X closes the control centre.
  const controlWindows = () => JSON.parse(sim(root, 'get', 'windows'))
    .filter((w) => w.title === 'Vyreshell Control Centre' && w.visible);
  assert.equal(controlWindows().length, 1);
  const focusBar = spawnSync('xdotool', ['search', '--name', '^Vyreshell Bar$', 'windowfocus']);
  if (focusBar.error) return;  // no xdotool here: the rest has been shown
  await waitFor(() => controlWindows().length === 0, { ...k_wait, what: 'the control centre closed on losing focus' });
});

test('the tour: its welcome card centred on the monitor, and skipping it', async (t) => {
  const tourRoot = freshRoot();
  sim(tourRoot, 'init');
  seedSettings(tourRoot, { tutorialDone: false, whatsNewSeen: k_whats_new_release });
  const tourPort = await freePort();
  const tourHost = startProgram('shell_host', { root: tourRoot, port: tourPort });
  t.after(async () => {
    tourHost.kill('SIGKILL');
    await tourHost.exited;
    cleanup(tourRoot);
  });
  const tour = await page('tutorial', tourPort);
  await waitFor(() => evaluate(tour, `document.querySelector('.tour-card')?.textContent.includes('Welcome to Vyreshell')`),
    { ...k_wait, what: 'the welcome card' });
  const tourWindow = () => JSON.parse(sim(tourRoot, 'get', 'windows')).find((w) => w.title === 'Vyreshell Tour' && w.visible);
  const [monitor] = JSON.parse(sim(tourRoot, 'get', 'monitors')).filter((m) => m.primary);
  await waitFor(() => {
    const r = tourWindow()?.rect;
    if (!r) return false;
    const [l, top, right, bottom] = r;
    const [ml, mt, mr, mb] = monitor.rect;
    return Math.abs((l + right) / 2 - (ml + mr) / 2) <= 1 && Math.abs((top + bottom) / 2 - (mt + mb) / 2) <= 1;
  }, { ...k_wait, what: 'the card centred on the monitor' });

  // The launcher step glows its module on the bar, and seeing the launcher completes it.
  assert.ok(await click(tour, '.tour-foot .btn.primary', ''));
  await waitFor(() => evaluate(tour, `!!document.querySelector('.tour-try')`), { ...k_wait, what: 'the launcher step' });
  const bar = await page('bar', tourPort);
  await waitFor(() => evaluate(bar, `document.querySelector('.bar-slot.glow')?.dataset.key === 'launcher'`),
    { ...k_wait, what: 'the launcher glowing' });
  const barRect = JSON.parse(sim(tourRoot, 'get', 'windows')).find((w) => w.title === 'Vyreshell Bar').rect;
  await waitFor(() => tourWindow()?.rect[1] >= barRect[3], { ...k_wait, what: 'the card under the bar' });
  await tourHost.send('emit-to', 'tutorial', 'tutorial://saw', JSON.stringify('launcher'));
  await waitFor(() => evaluate(tour, `document.querySelector('.tour-card').textContent.includes('Done, moving on…')`),
    { ...k_wait, what: 'the launcher step done' });
  assert.deepEqual(await pageErrors(tour), []);
  assert.deepEqual(await pageErrors(bar), []);

  assert.ok(await click(tour, '.tour-skip', 'Skip tutorial'));
  const stored = () => JSON.parse(readFileSync(join(dataFolder(tourRoot), 'config.json'), 'utf8')).tutorialDone;
  await waitFor(() => stored() === true, { ...k_wait, what: 'tutorialDone stored' });
  await waitFor(() => !tourWindow(), { ...k_wait, what: 'the tour window gone' });
});
