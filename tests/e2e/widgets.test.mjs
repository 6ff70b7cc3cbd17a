// The desktop widgets end to end on the shell's test host: the settings' Widgets tab turning
// widgets on and arranging them, the widget windows it opens (edit mode, a touch drag under the
// grid overlay, the note, weather from loopback services, the machine's figures), widgets kept
// with the active look, and what the statistics loop carries to the rest of the shell (the live
// wallpaper's pause, the battery mark, the end of a taskbar peek). One host serves every test, so
// each test starts from what the ones before it left. Widget pages all show the view "widget" and
// are told apart by their windows' labels. With VYRE_SCREENSHOT_DIR set, each surface is saved as
// a picture.
import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import {
  cleanup,
  dataFolder,
  evaluate,
  fillInput,
  freePort,
  freshRoot,
  pageByLabel,
  pageByView,
  readIfExists,
  seedSettings,
  sim,
  startProgram,
  waitFor, k_whats_new_release,
} from './harness.mjs';

// Long enough for a busy machine: every wait ends as soon as its state is reached.
const k_wait = { timeout: 60000 };
const shots = process.env.VYRE_SCREENSHOT_DIR;
const entry = `import(document.querySelector('script[type=module]').src)`;

let root;
let port;
let host;
let services;
const clients = [];
const asked = [];

// The geocoding and forecast services on this machine, in the services' own answer forms.
function serveWeather() {
  const server = createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    asked.push(`${url.pathname}?${url.searchParams}`);
    let body = { error: true };
    if (url.pathname === '/v1/search') {
      body = url.searchParams.get('name') === 'Reykjavik'
        ? { results: [{ name: 'Reykjavík', latitude: 64.1355, longitude: -21.8954 }] }
        : { results: [] };
    } else if (url.pathname === '/v1/forecast') {
      body = {
        current: { temperature_2m: 4.6, apparent_temperature: 1.2, weather_code: 61 },
        hourly: {
          time: Array.from({ length: 12 }, (_, i) => `2026-12-16T${String(i + 8).padStart(2, '0')}:00`),
          temperature_2m: Array.from({ length: 12 }, (_, i) => 4 + i / 4),
          weather_code: Array.from({ length: 12 }, (_, i) => (i < 6 ? 61 : 3)),
        },
      };
    }
    res.writeHead(body.error ? 404 : 200, { 'content-type': 'application/json' });
    res.end(JSON.stringify(body));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

before(async () => {
  services = await serveWeather();
  const at = `http://127.0.0.1:${services.address().port}`;
  root = freshRoot();
  sim(root, 'init');
  seedSettings(root, { tutorialDone: true, whatsNewSeen: k_whats_new_release, widgets: [], bar: { enabled: true, hideTaskbar: true, bottomEdge: 'none' } });
  port = await freePort();
  host = startProgram('shell_host', { root, port, env: { VYRE_GEOCODING_URL: at, VYRE_WEATHER_URL: at } });
  await Promise.race([
    host.ready,
    host.exited.then((e) => Promise.reject(new Error(`host ended ${JSON.stringify(e)}: ${host.output}`))),
  ]);
});

after(async () => {
  for (const c of clients) await c.close().catch(() => {});
  host?.kill('SIGKILL');
  await host?.exited;
  cleanup(root);
  await new Promise((resolve) => services?.close(resolve));
});

const keep = (client) => (clients.push(client), client);
const configOf = () => JSON.parse(readFileSync(join(dataFolder(root), 'config.json'), 'utf8'));
const callApi = (client, call) => evaluate(client, `${entry}.then((m) => m.api.${call})`);

async function screenshot(client, name) {
  if (!shots) return;
  mkdirSync(shots, { recursive: true });
  const { data } = await client.Page.captureScreenshot({ format: 'png' });
  writeFileSync(join(shots, name), Buffer.from(data, 'base64'));
}

// The settings window on the Widgets tab, its four sections drawn.
async function widgetsTab() {
  const bar = keep(await pageByView(port, 'bar', k_wait));
  await callApi(bar, `openSettings('widgets')`);
  const page = keep(await pageByLabel(port, 'settings', k_wait));
  await waitFor(() => evaluate(page, `document.querySelector('.st-head h1')?.textContent === 'Widgets'
    && document.querySelectorAll('.st-page .section').length === 4`), { ...k_wait, what: 'the Widgets tab' });
  return page;
}

// Clicks the button of the page that the expression finds; false while it is not there.
const click = (page, find) => evaluate(page, `(() => { const b = ${find}; if (!b || b.disabled) return false; b.click(); return true; })()`);
const cardSwitch = (kind) => `document.querySelector('.wg-card[data-kind="${kind}"] [role=switch]')`;
const cityChip = (name) => `[...document.querySelectorAll('.wg-cities .chip')].find((c) => c.textContent === ${JSON.stringify(name)})`;

test('the Widgets tab: nothing on, then Clock on is saved with its new record', async () => {
  const page = await widgetsTab();
  assert.equal(await evaluate(page, `document.querySelector('.wg-map-empty')?.textContent`), 'No widgets on. Pick some below.');
  assert.deepEqual(
    await evaluate(page, `[...document.querySelectorAll('.wg-actions .btn')].map((b) => b.disabled)`),
    [true, true, true],
  );
  await screenshot(page, 'widgets-tab-empty.png');

  await waitFor(() => click(page, cardSwitch('clock')), { ...k_wait, what: 'the Clock switch' });
  await waitFor(() => configOf().widgets.some((w) => w.kind === 'clock' && w.enabled), { ...k_wait, what: 'Clock in config.json' });
  const clock = configOf().widgets.find((w) => w.kind === 'clock');
  assert.deepEqual({ ...clock, place: null }, {
    kind: 'clock', enabled: true, x: 40, y: 80, w: 300, h: 140, style: '', lines: [], place: null,
  });
  await waitFor(() => evaluate(page, `[...document.querySelectorAll('.wg-map-box')].map((b) => b.textContent).join() === 'Clock'`),
    { ...k_wait, what: 'Clock on the map' });
  await screenshot(page, 'widgets-tab-clock.png');
  await evaluate(page, `document.querySelector('.wg-buddy').scrollIntoView({ block: 'end' }), true`);
  await screenshot(page, 'widgets-tab-stickman.png');
  await evaluate(page, `document.querySelector('.st-main').scrollTop = 0, true`);
});

const widgetPage = async (kind) => {
  const page = keep(await pageByLabel(port, `widget-${kind}`, k_wait));
  await waitFor(() => evaluate(page, `!!document.querySelector('.widget.widget-${kind}')`), { ...k_wait, what: `the ${kind} frame` });
  return page;
};
const widgetOf = (kind) => configOf().widgets.find((w) => w.kind === kind);

test('the Clock window shows edit mode from the tab, and a touch drag moves it under the grid overlay', async () => {
  const clock = await widgetPage('clock');
  // The window has the size of the record the tab wrote.
  await waitFor(() => evaluate(clock, `innerWidth === 300 && innerHeight === 140`), { ...k_wait, what: 'the Clock window at 300 × 140' });
  const page = await widgetsTab();
  await waitFor(() => click(page, `[...document.querySelectorAll('.wg-actions .btn')].find((b) => b.textContent.trim() === 'Edit on desktop')`),
    { ...k_wait, what: 'Edit on desktop' });
  await waitFor(() => evaluate(clock, `document.querySelector('.widget.editing .widget-edit-label')?.textContent === 'Clock'`),
    { ...k_wait, what: 'the edit overlay on the Clock' });
  await screenshot(clock, 'widget-clock-editing.png');
  await click(clock, `document.querySelector('.widget-edit-done')`);
  await waitFor(() => evaluate(clock, `!document.querySelector('.widget.editing')`), { ...k_wait, what: 'edit mode over' });
  assert.equal(await callApi(page, 'widgetsEdit()'), false);

  // A finger's drag: the shell places the window and the overlay follows, then hides at the end.
  const from = widgetOf('clock');
  await callApi(clock, `widgetTouch('clock', 'start', [${from.x}, ${from.y}, ${from.w}, ${from.h}], false)`);
  // The overlay's window opens with the drag; its page hears the states from once it has drawn.
  const grid = keep(await pageByLabel(port, 'wgrid', k_wait));
  await waitFor(() => evaluate(grid, `!!document.querySelector('.grid-view')`), { ...k_wait, what: 'the grid view' });
  let placed = null;
  await waitFor(async () => {
    placed = await callApi(clock, `widgetTouch('clock', 'move', [${from.x + 403}, ${from.y + 301}, ${from.w}, ${from.h}], false)`);
    return evaluate(grid, `!!document.querySelector('.grid-view.grid-shown')`);
  }, { ...k_wait, what: 'the grid shown' });
  assert.ok(Array.isArray(placed) && placed.length === 4, JSON.stringify(placed));
  assert.notDeepEqual(placed.slice(0, 2), [from.x, from.y]);
  // The overlay is transparent: on a dark ground its dots and guides show in the picture.
  if (shots) await grid.Emulation.setDefaultBackgroundColorOverride({ color: { r: 16, g: 18, b: 24, a: 1 } });
  await screenshot(grid, 'wgrid-during-drag.png');
  await callApi(clock, `widgetTouch('clock', 'end', null, false)`);
  await waitFor(() => evaluate(grid, `!document.querySelector('.grid-shown') && document.visibilityState === 'hidden'`),
    { ...k_wait, what: 'the grid hidden after the end' });
  // Where the window now stands is what the widget keeps.
  await callApi(clock, `widgetPlace('clock')`);
  await waitFor(() => widgetOf('clock').x === placed[0] && widgetOf('clock').y === placed[1], { ...k_wait, what: 'the new place stored' });
});

test('the sticky note keeps what is typed, and the weather widget shows the service\'s report', async () => {
  const page = await widgetsTab();
  await waitFor(() => click(page, cardSwitch('note')), { ...k_wait, what: 'the note switch' });
  const note = await widgetPage('note');
  await waitFor(() => evaluate(note, `(() => {
    const el = document.querySelector('.note-text');
    if (!el) return false;
    Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(el, 'milk, eggs');
    el.dispatchEvent(new Event('input', { bubbles: true }));
    return true;
  })()`), { ...k_wait, what: 'the note typed in' });
  await waitFor(() => configOf().note === 'milk, eggs', { ...k_wait, what: 'the note in config.json' });
  await screenshot(note, 'widget-note.png');

  assert.equal(await fillInput(page, '.wg-weather input', 'Reykjavik'), true);
  await click(page, `[...document.querySelectorAll('.wg-weather .btn')].find((b) => b.textContent.trim() === 'Save')`);
  await waitFor(() => configOf().weather.city === 'Reykjavik', { ...k_wait, what: 'the city stored' });
  await waitFor(() => click(page, cardSwitch('weather')), { ...k_wait, what: 'the weather switch' });
  const weather = await widgetPage('weather');
  await waitFor(() => evaluate(weather, `/\\b5°/.test(document.body.innerText) && document.body.innerText.includes('Rain')`),
    { ...k_wait, what: 'the report in the weather widget' });
  await screenshot(weather, 'widget-weather.png');
});

test('the system monitor and the system card show the machine\'s figures', async () => {
  const page = await widgetsTab();
  for (const kind of ['monitor', 'fetch']) await waitFor(() => click(page, cardSwitch(kind)), { ...k_wait, what: `the ${kind} switch` });
  const monitor = await widgetPage('monitor');
  const stats = await callApi(monitor, 'statsNow()');
  assert.ok(stats.ramTotal > 0 && stats.ramUsed > 0 && stats.ramUsed <= stats.ramTotal, JSON.stringify(stats));
  await waitFor(() => evaluate(monitor, `[...document.querySelectorAll('.monitor-label')].map((l) => l.textContent).join('|')`)
    .then((text) => /^CPU \d+%\|Memory .*\d/.test(text)), { ...k_wait, what: 'the CPU and memory figures' });
  await screenshot(monitor, 'widget-monitor.png');

  const card = await widgetPage('fetch');
  await waitFor(() => evaluate(card, `document.querySelector('.fetch-title')?.textContent.length > 0
    && [...document.querySelectorAll('.fetch-line')].some((l) => /Windows 1[01]/.test(l.textContent))`),
    { ...k_wait, what: 'the system card lines' });
  await screenshot(card, 'widget-fetch.png');
});

test('World clock chips stop at four, and the chosen zones are saved as its lines', async () => {
  const page = await widgetsTab();
  const lit = () => evaluate(page, `[...document.querySelectorAll('.wg-cities .chip.on')].map((c) => c.textContent)`);
  await waitFor(async () => (await lit()).join() === 'Tokyo,Sydney,New York', { ...k_wait, what: 'the default cities' });
  await waitFor(() => click(page, cityChip('London')), { ...k_wait, what: 'the London chip' });
  await waitFor(async () => (await lit()).length === 4, { ...k_wait, what: 'four cities' });
  assert.equal(await evaluate(page, `[...document.querySelectorAll('.wg-cities .chip')].filter((c) => c.disabled).length`), 22);
  assert.equal(await click(page, cityChip('Paris')), false, 'a fifth city cannot be picked');
  await waitFor(() => configOf().widgets.find((w) => w.kind === 'worldclock')?.lines.length === 4, {
    ...k_wait, what: 'the zones in config.json',
  });
  assert.deepEqual(configOf().widgets.find((w) => w.kind === 'worldclock').lines,
    ['America/New_York', 'Asia/Tokyo', 'Australia/Sydney', 'Europe/London']);
  await click(page, cityChip('Tokyo'));
  await waitFor(() => evaluate(page, `![...document.querySelectorAll('.wg-cities .chip')].some((c) => c.disabled)`),
    { ...k_wait, what: 'every chip open again' });
  await waitFor(() => configOf().widgets.find((w) => w.kind === 'worldclock')?.lines.join() ===
    'America/New_York,Australia/Sydney,Europe/London', { ...k_wait, what: 'Tokyo gone from config.json' });
});

test('the Layout card writes the grid rules and the Weather card stores the city trimmed', async () => {
  const page = await widgetsTab();
  const row = (label) => `[...document.querySelectorAll('.st-page .row')].find((r) => r.querySelector('.row-label span')?.textContent === ${JSON.stringify(label)})`;
  await waitFor(() => click(page, `${row('Show the grid while moving')}?.querySelector('[role=switch]')`), {
    ...k_wait, what: 'the grid switch',
  });
  await waitFor(() => evaluate(page, `${row('Alignment guides')}.querySelector('[role=switch]').disabled`), {
    ...k_wait, what: 'the guides switch disabled',
  });
  await waitFor(() => configOf().widgetLayout.showGrid === false, { ...k_wait, what: 'showGrid in config.json' });

  assert.equal(await fillInput(page, '.wg-weather input', '  Reykjavik  '), true);
  await click(page, `[...document.querySelectorAll('.wg-weather .btn')].find((b) => b.textContent.trim() === 'Save')`);
  await waitFor(() => configOf().weather.city === 'Reykjavik', { ...k_wait, what: 'the trimmed city in config.json' });
  const line = () => evaluate(page, `document.querySelector('.wg-weather-line')?.textContent ?? ''`);
  await waitFor(async () => (await line()) === 'Reykjavík: 5°C, Rain', { ...k_wait, what: 'the report under the field' });
  assert.ok(asked.includes('/v1/search?name=Reykjavik&count=1'), asked.join(' '));

  // A place the service does not know answers its own text.
  await fillInput(page, '.wg-weather input', 'Atlantis');
  await click(page, `[...document.querySelectorAll('.wg-weather .btn')].find((b) => b.textContent.trim() === 'Save')`);
  await waitFor(async () => (await line()) === 'City not found.', { ...k_wait, what: 'the unknown city' });
  await evaluate(page, `document.querySelector('.section[data-title="World clock"]').scrollIntoView(), true`);
  await screenshot(page, 'widgets-tab-layout.png');
});

test('with a look on, a widget change is kept by the look, and the look box resets it to its own layout', async () => {
  const page = await widgetsTab();
  const layoutFile = join(dataFolder(root), 'presets', 'layouts', 'ocean.json');
  const box = () => evaluate(page, `document.querySelector('.lk-box')?.innerText ?? ''`);
  await waitFor(async () => (await box()).startsWith('Not kept with a look yet'), { ...k_wait, what: 'no look yet' });

  // Putting a look on from elsewhere: the page follows the stored record.
  await evaluate(page, `${entry}.then((m) => m.api.looks().then((l) => m.api.lookApply(l.find((x) => x.id === 'ocean'))))`);
  await waitFor(async () => (await box()).startsWith('Saved with Ocean'), { ...k_wait, what: 'the look box naming Ocean' });
  assert.equal(await evaluate(page, `[...document.querySelectorAll('.lk-box .btn')].find((b) => b.textContent.includes('default')).disabled`), true);

  await waitFor(() => click(page, cardSwitch('moon')), { ...k_wait, what: 'the Moon switch' });
  await waitFor(() => {
    const kept = JSON.parse(readIfExists(layoutFile) ?? 'null');
    return kept?.widgets?.some((w) => w.kind === 'moon' && w.enabled);
  }, { ...k_wait, what: 'the Moon kept by Ocean' });

  // Back on the tab, the look has saved widgets, and its reset puts its own layout back.
  for (const id of ['home', 'widgets']) await evaluate(page, `document.querySelector('.st-nav-item[data-page=${id}]').click(), true`);
  const reset = `[...document.querySelectorAll('.lk-box .btn')].find((b) => b.textContent.includes('default'))`;
  await waitFor(() => evaluate(page, `(${reset})?.disabled === false`), { ...k_wait, what: 'the reset button' });
  assert.match(await box(), /Every change here and on the desktop is kept by this look\./);
  await click(page, reset);
  await waitFor(async () => (await box()).includes("Your widgets are back to Ocean's own layout."), { ...k_wait, what: 'the reset notice' });
  await waitFor(() => readIfExists(layoutFile) === null, { ...k_wait, what: 'the kept widgets gone' });
  await waitFor(() => !configOf().widgets.some((w) => w.kind === 'moon' && w.enabled), { ...k_wait, what: 'the Moon off again' });
  await screenshot(page, 'widgets-tab-look.png');
});

test('a full-screen window pauses the playing live wallpaper, and leaving it resumes the video', async () => {
  const live = join(dataFolder(root), 'live');
  mkdirSync(live, { recursive: true });
  const clip = join(live, 'clip.webm');
  copyFileSync(new URL('./fixtures/clip.webm', import.meta.url), clip);
  const page = keep(await pageByView(port, 'bar', k_wait));
  await evaluate(page, `${entry}.then(async (m) => {
    const s = await m.api.getSettings();
    return m.api.saveSettings({ ...s, wallpaper: { ...s.wallpaper, livePath: ${JSON.stringify(clip)}, livePauseFullscreen: true } })
      .then(() => '', (e) => String(e));
  })`).then((e) => assert.equal(e, ''));
  const wall = keep(await pageByLabel(port, 'livewall', k_wait));
  const video = (expr) => evaluate(wall, `(() => { const v = document.querySelector('.livewall video'); return v ? ${expr} : null; })()`);
  await waitFor(() => video('!v.paused && v.currentTime > 0.2'), { ...k_wait, what: 'the video playing' });

  // A game's window over the whole of the first monitor ([left, top, right, bottom]).
  const [left, top, right, bottom] = JSON.parse(sim(root, 'get', 'monitors'))[0].rect;
  const pid = sim(root, 'start-process', 'game.exe').trim();
  const game = sim(root, 'open-window', 'GameWindow', 'A game', pid, String(left), String(top),
    String(right - left), String(bottom - top)).trim();
  sim(root, 'set-foreground', game);
  await waitFor(() => video('v.paused'), { ...k_wait, what: 'the video paused behind the full-screen window' });
  sim(root, 'remove-window', game);
  await waitFor(() => video('!v.paused'), { ...k_wait, what: 'the video playing again' });
});

test('going on battery and back reaches an open widget from the statistics loop', async () => {
  const clock = await widgetPage('clock');
  const onBattery = () => evaluate(clock, `document.documentElement.hasAttribute('data-battery')`);
  assert.equal(await onBattery(), false);
  sim(root, 'set-power', '0', '0', '64', '0');
  await waitFor(onBattery, { ...k_wait, what: 'the battery mark on the widget' });
  sim(root, 'set-power', '1', '0', '64', '0');
  await waitFor(async () => !(await onBattery()), { ...k_wait, what: 'the battery mark gone' });
});

test('a taskbar peek from the bar ends on its own, from the statistics loop', async () => {
  const taskbarVisible = () => JSON.parse(sim(root, 'get', 'taskbar')).windows.some((w) => w.visible);
  await waitFor(async () => !taskbarVisible(), { ...k_wait, what: 'the taskbar hidden by the shell' });
  const bar = keep(await pageByView(port, 'bar', k_wait));
  await callApi(bar, 'trayPeek()');
  assert.equal(taskbarVisible(), true, 'the peek shows the taskbar');
  await waitFor(async () => !taskbarVisible(), { ...k_wait, what: 'the taskbar hidden again after the peek' });
});
