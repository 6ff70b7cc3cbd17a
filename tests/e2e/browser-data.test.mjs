// The browser's data services in the real engine: the blocker fails a tracker's script before it
// leaves (the server never sees it) and counts it on the tab, every request carries DNT and
// Sec-GPC, visits reach the history and its search, and a download lands in the user's folder,
// a second copy under a numbered name.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { CDP, freePort, freshRoot, startProgram, connect, pageByLabel, evaluate, waitFor, cleanup, buildDir, openBrowser } from './harness.mjs';

const browserExe = join(buildDir, 'browser', 'vyrebrowser');
const skip = !existsSync(browserExe) && 'vyrebrowser is not built';

async function loopbackServer(t) {
  const seen = [];
  let listAnswers = 0;
  const server = createServer((req, res) => {
    seen.push({ host: req.headers.host, url: req.url, dnt: req.headers.dnt, gpc: req.headers['sec-gpc'] });
    if (req.url === '/tracked') {
      res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
      const src = `http://www.google-analytics.com:${server.address().port}/ga.js`;
      return res.end(`<!doctype html><title>Tracked</title><script src="${src}" ` +
        `onload="document.title='loaded'" onerror="document.title='failed'"></script>`);
    }
    if (req.url === '/ga.js') {
      res.writeHead(200, { 'content-type': 'text/javascript' });
      return res.end('');
    }
    // The first list download gets a page that is no list, later ones a small list.
    if (req.url === '/easylist.txt' || req.url === '/easyprivacy.txt') {
      const list = req.url === '/easyprivacy.txt' || listAnswers++ > 0;
      res.writeHead(200, { 'content-type': 'text/plain' });
      return res.end(list ? '[Adblock Plus 2.0]\n! Title: test\n||ads.listed.example^\n||more.listed.example^\n' : '<html>sorry</html>');
    }
    if (req.url === '/file') {
      res.writeHead(200, { 'content-type': 'application/octet-stream', 'content-disposition': 'attachment; filename="report.pdf"' });
      return res.end('%PDF-1.4 small');
    }
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
    res.end('<!doctype html><title>Plain page</title>');
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  t.after(() => server.close());
  return { port: server.address().port, seen };
}

function shellConfig(root, theme, weather = { city: 'Oslo' }) {
  const dir = join(root, 'Users', 'vyre', 'AppData', 'Local', 'Vyreshell');
  mkdirSync(dir, { recursive: true });
  // Written whole and renamed, as the shell does.
  writeFileSync(join(dir, 'config.json.tmp'), JSON.stringify({ theme, weather }));
  writeFileSync(join(dir, 'config.json'), readFileSync(join(dir, 'config.json.tmp')));
}


const api = (call) => `import(document.querySelector('script[type=module]').src).then((m) => m.api.${call})`;
const withApi = (body) => `import(document.querySelector('script[type=module]').src).then((m) => ${body})`;
const invoke = (name, args) => api(`invoke(${JSON.stringify(name)}, ${JSON.stringify(args)})`);

async function screenshot(client, name) {
  const dir = process.env.VYRE_SCREENSHOT_DIR;
  if (!dir) return;
  mkdirSync(dir, { recursive: true });
  const { data } = await client.Page.captureScreenshot({ format: 'png' });
  writeFileSync(join(dir, name), Buffer.from(data, 'base64'));
}

async function tabTarget(port, prefix) {
  return waitFor(async () => {
    const targets = await CDP.List({ host: '127.0.0.1', port });
    return targets.find((x) => x.type === 'page' && x.url.startsWith(prefix)) || null;
  }, { what: `a tab showing ${prefix}` });
}

test('tabs: a tracker fails and is counted, DNT goes out, visits are found, downloads are numbered', { skip }, async (t) => {
  const server = await loopbackServer(t);
  const { root, port, page } = await openBrowser(t, { loopback: true, env: { VYRE_TEST_BROWSER_SERVICES: `http://127.0.0.1:${server.port}` } });
  const site = `http://news.example:${server.port}/tracked`;
  await evaluate(page, invoke('tab_create', { id: 900, url: site, active: true }));
  const tab = await connect(port, await tabTarget(port, site));
  t.after(() => tab.close());
  await waitFor(() => evaluate(tab, `document.title === 'failed'`), { what: 'the tracker script to fail' });
  assert.equal(server.seen.filter((r) => r.url === '/ga.js').length, 0, 'the server never got the tracker');
  const first = server.seen.find((r) => r.url === '/tracked');
  assert.equal(first.dnt, '1');
  assert.equal(first.gpc, '1');
  const tabs = await waitFor(async () => {
    const list = await evaluate(page, invoke('tab_list', {}));
    const mine = list.find((x) => x.id === 900);
    return mine && mine.blocked >= 1 && list;
  }, { what: 'the blocked count on the tab' });
  assert.equal(tabs.find((x) => x.id === 900).blocked, 1);

  // The site's switch off: the reload loads the tracker, and the server sees it.
  await evaluate(page, withApi(`m.api.boot().then((b) => m.api.kvSet('settings', { ...b.settings, sites: { 'news.example': { blocker: false } } }))`));
  await evaluate(page, invoke('tab_action', { id: 900, action: 'reload' }));
  await waitFor(() => evaluate(tab, `document.title === 'loaded'`), { what: 'the tracker loaded with the site switch off' });
  assert.equal(server.seen.filter((r) => r.url === '/ga.js').length, 1);

  // The visit, found by a word of its title.
  const visits = await waitFor(async () => {
    const v = await evaluate(page, invoke('history_search', { q: 'news.example', limit: 10 }));
    return v.length && v;
  }, { what: 'the visit in the history' });
  assert.equal(visits[0].url, site);
  assert.deepEqual(Object.keys(visits[0]), ['url', 'title', 't']);
  const suggested = await evaluate(page, invoke('suggest', { q: 'news' }));
  assert.equal(suggested[0].url, site);

  // Two downloads of one name: the second is numbered, both land in the user's Downloads.
  const file = `http://files.example:${server.port}/file`;
  for (const n of [1, 2]) {
    await evaluate(page, invoke('tab_navigate', { id: 900, url: file }));
    await waitFor(async () => {
      const list = await evaluate(page, invoke('downloads_list', {}));
      return list.length === n && list[0].state === 'done';
    }, { what: `download ${n} done` });
  }
  const list = await evaluate(page, invoke('downloads_list', {}));
  assert.deepEqual(list.map((d) => d.name), ['report.pdf', 'report.pdf']);
  assert.match(list[0].path, /Downloads\/report \(1\)\.pdf$/);
  assert.equal(readFileSync(list[0].path, 'utf8'), '%PDF-1.4 small');
  assert.deepEqual(Object.keys(list[0]), ['id', 'url', 'path', 'name', 'received', 'total', 'state', 't']);
  assert.equal(await evaluate(page, invoke('download_action', { id: list[0].id, action: 'delete' }).replace(/\)$/, ').catch(String)')),
    'unknown action');

  // The history view: the visit under "Today", a search, and clearing at once.
  await evaluate(page, invoke('shortcut', { action: 'history' }));
  await waitFor(() => evaluate(page, `!!document.querySelector('.history-row')`), { what: 'the history view' });
  assert.equal(await evaluate(page, `document.querySelector('.history-day h2').textContent`), 'Today');
  assert.equal(await evaluate(page, `document.querySelector('.history-host').textContent`), 'news.example');
  await evaluate(page, `(() => { const i = document.querySelector('.history-page input'); i.value = 'zzz'; i.dispatchEvent(new Event('input', { bubbles: true })); return true; })()`);
  await waitFor(() => evaluate(page, `document.querySelector('.data-empty')?.textContent === 'No matches.'`), { what: 'no matches' });
  await evaluate(page, `[...document.querySelectorAll('.history-page button')].find((b) => b.textContent === 'Clear history…').click(), true`);
  await evaluate(page, `[...document.querySelectorAll('.history-page button')].find((b) => b.textContent === 'Yes, clear all history').click(), true`);
  const historyFile = join(root, 'Users', 'vyre', 'AppData', 'Local', 'Vyrebrowser', 'history.json');
  await waitFor(() => existsSync(historyFile) && readFileSync(historyFile, 'utf8') === '[]', { what: 'history.json emptied' });

  // The downloads popup from the toolbar button: both rows, and the way to the view.
  const pop = await pageByLabel(port, 'pop');
  t.after(() => pop.close());
  await evaluate(page, `document.querySelector('.icon-button.downloads').click(), true`);
  await waitFor(() => evaluate(pop, `document.querySelectorAll('.pop-downloads .dl.done').length === 2`), { what: 'the downloads popup rows' });
  assert.deepEqual(await evaluate(pop, `[...document.querySelectorAll('.pop-downloads .dl')].map((r) =>
    [r.querySelector('.dl-name').textContent, r.querySelector('.dl-name').title, r.querySelector('.dl-status').textContent,
      [...r.querySelectorAll('button:not(.dl-name)')].map((b) => b.textContent).join()])`),
  list.map((d) => ['report.pdf', d.path, '14 B', 'Show in folder']));
  assert.ok((await evaluate(pop, 'innerHeight')) > 120, 'the popup fitted to its rows');
  await screenshot(pop, 'browser-downloads-popup.png');
  await evaluate(pop, `[...document.querySelectorAll('.pop-downloads button')].find((b) => b.textContent === 'See all downloads').click(), true`);
  await waitFor(() => evaluate(page, `document.querySelectorAll('.downloads-page .dl.done').length === 2`), { what: 'the downloads view' });
  assert.equal(await evaluate(page, `document.querySelector('.downloads-page .dl-status').textContent`), '14 B');
  await evaluate(page, `[...document.querySelectorAll('.downloads-page button')].find((b) => b.textContent === 'Clear list').click(), true`);
  await waitFor(() => evaluate(page, `document.querySelector('.downloads-page .data-empty')?.textContent === 'Nothing downloaded yet.'`),
    { what: 'the list cleared' });

  // The privacy settings: each strength shows its own rule count; the lists download once the
  // first answer, which is no list, has shown its error.
  await evaluate(page, invoke('shortcut', { action: 'settings' }));
  await waitFor(() => evaluate(page, `!!document.querySelector('.set-nav button')`), { what: 'the settings page' });
  await evaluate(page, `[...document.querySelectorAll('.set-nav button')].find((b) => b.textContent === 'Privacy & blocker').click(), true`);
  const rules = () => evaluate(page, `document.querySelector('.blocker-rules')?.textContent || ''`);
  const strength = (v) => evaluate(page, `document.querySelector('[data-strength=${v}]').click(), true`);
  const count = async (what) => Number((await waitFor(async () => /^[\d,]+ blocking rules active\.$/.test(await rules()) && rules(), { what })).split(' ')[0].replaceAll(',', ''));
  const balanced = await count('the rule count');
  await strength('basic');
  await waitFor(async () => (await count('the basic count')) < balanced, { what: 'the smaller basic count' });
  await strength('strict');
  await waitFor(() => evaluate(page, `document.querySelector('[data-block=lists] small')?.textContent === 'Not downloaded yet.'`), { what: 'the lists row' });
  const download = `[...document.querySelectorAll('[data-block=lists] button')].find((b) => b.textContent === 'Download / update lists').click()`;
  const message = () => evaluate(page, `document.querySelector('.set-message')?.textContent || ''`);
  await evaluate(page, `${download}, true`);
  assert.equal(await waitFor(message, { what: 'the list error' }), 'easylist.txt: not a filter list');
  await evaluate(page, `${download}, true`);
  await waitFor(async () => (await message()) === 'Lists updated.', { what: 'the lists updated' });
  assert.match(await evaluate(page, `document.querySelector('[data-block=lists] small').textContent`), /^Updated /);
  assert.equal(await count('the strict count'), balanced + 2);
  await screenshot(page, 'browser-privacy-lists.png');
});

test('theme: the page follows the shell\'s config.json live and shows its wallpaper on the new tab', { skip }, async (t) => {
  const root = freshRoot();
  shellConfig(root, { name: 'Dusk', accent: '#ff3300', background: '#101010', wallpaper: { kind: 'image', path: '/pictures/wall.jpg' } });
  const { page } = await openBrowser(t, { root, loopback: true });
  const accent = `getComputedStyle(document.documentElement).getPropertyValue('--accent').trim()`;
  await waitFor(async () => (await evaluate(page, accent)) === '#ff3300', { what: 'the shell accent' });
  const layer = await evaluate(page, `document.querySelector('.newtab').style.getPropertyValue('--nt-background')`);
  assert.match(layer, /asset:\/\/localhost\/%2Fpictures%2Fwall\.jpg/);
  shellConfig(root, { name: 'Dawn', accent: '#00aa44', background: '#101010' });
  await waitFor(async () => (await evaluate(page, accent)) === '#00aa44', { what: 'the new accent without a restart' });
});

test('weather card: the forecast line for the shell\'s city, and "City not found." for an unknown one', { skip }, async (t) => {
  const asked = [];
  const server = createServer((req, res) => {
    const url = new URL(req.url, 'http://x');
    asked.push(url.pathname + url.search);
    res.writeHead(200, { 'content-type': 'application/json' });
    if (url.pathname === '/v1/search') {
      const found = url.searchParams.get('name') === 'Oslo';
      return res.end(JSON.stringify({ results: found ? [{ name: 'Oslo', latitude: 59.91, longitude: 10.75 }] : [] }));
    }
    res.end(JSON.stringify({ current: { temperature_2m: 21.5, apparent_temperature: 20.4, weather_code: 0 },
      daily: { temperature_2m_max: [24.2], temperature_2m_min: [12.5] } }));
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  t.after(() => server.close());
  const services = `http://127.0.0.1:${server.address().port}`;
  for (const [city, want] of [['Oslo', /22°F\s*Clear · Oslo\s*H 24° · L 13° · feels 20°/], ['Atlantis', /^City not found\.$/]]) {
    const root = freshRoot();
    shellConfig(root, { name: 'Dusk' }, { city, fahrenheit: true });
    const { page } = await openBrowser(t, { root, loopback: true, env: { VYRE_TEST_BROWSER_SERVICES: services } });
    const text = await waitFor(async () => {
      const s = await evaluate(page, `document.querySelector('.nt-weather')?.innerText || ''`);
      return s && !s.startsWith('Loading') && s;
    }, { what: `the weather card for ${city}` });
    assert.match(text.trim(), want);
  }
  assert.ok(asked.some((a) => a.includes('temperature_unit=fahrenheit') && a.includes('latitude=59.91')), asked.join('\n'));
});
