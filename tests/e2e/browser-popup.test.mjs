// The browser's popup window, permission prompts and the tab rows that need a page of their own:
// one browser for the file, browsing a loopback HTTP server and a self-signed TLS one, the engine
// mapping every host name to 127.0.0.1.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { createServer as createTlsServer } from 'node:https';
import { spawnSync } from 'node:child_process';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { CDP, freePort, freshRoot, startProgram, connect, pageByLabel, evaluate, waitFor, cleanup, buildDir, dragOnto } from './harness.mjs';

const browserExe = join(buildDir, 'browser', 'vyrebrowser');
const skip = !existsSync(browserExe) && 'vyrebrowser is not built';
const shots = process.env.VYRE_SCREENSHOT_DIR;
const api = (call) => `import(document.querySelector('script[type=module]').src).then((m) => m.api.${call})`;

const ctx = { held: [] };

function pageServer() {
  return createServer((req, res) => {
    const page = (title, body = '') => {
      res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
      res.end(`<!doctype html><title>${title}</title><body style="font:20px sans-serif;background:#eef">${body}</body>`);
    };
    if (req.url.startsWith('/links')) return page('Links', '<a id="next" href="/target">the next page</a>');
    // Held open until the test lets it go, so the tab stays loading for as long as it needs.
    if (req.url.startsWith('/slow')) {
      res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
      res.write('<!doctype html><title>Slow page</title><body style="font:20px sans-serif;background:#eef">');
      ctx.held.push(res);
      return;
    }
    if (req.url.startsWith('/notify')) return page('Notify', '<script>window.__asked = Notification.requestPermission()</script>');
    if (req.url.startsWith('/tracked')) {
      const src = `http://www.google-analytics.com:${req.socket.localPort}/ga.js`;
      return page('Tracked', `<script src="${src}"></script>`);
    }
    page('Loopback page', `<p>${req.url}</p>`);
  });
}

// A certificate made here for this run: signed by nobody the engine trusts.
function selfSignedServer() {
  const dir = mkdtempSync(join(tmpdir(), 'vyre-tls-'));
  const made = spawnSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '1', '-subj', '/CN=cert.example',
    '-keyout', join(dir, 'key.pem'), '-out', join(dir, 'cert.pem')], { encoding: 'utf8' });
  if (made.status !== 0) return null;
  const server = createTlsServer({ key: readFileSync(join(dir, 'key.pem')), cert: readFileSync(join(dir, 'cert.pem')) }, (_req, res) => {
    res.writeHead(200, { 'content-type': 'text/html' });
    res.end('<title>secret</title>');
  });
  rmSync(dir, { recursive: true, force: true });
  return server;
}

before(async () => {
  if (skip) return;
  ctx.http = pageServer();
  await new Promise((r) => ctx.http.listen(0, '127.0.0.1', r));
  ctx.tls = selfSignedServer();
  if (ctx.tls) await new Promise((r) => ctx.tls.listen(0, '127.0.0.1', r));
  ctx.root = freshRoot();
  // The new-tab page shows its to-do card; the toolbar has its own choice of buttons.
  const data = join(ctx.root, 'Users', 'vyre', 'AppData', 'Local', 'Vyrebrowser');
  mkdirSync(data, { recursive: true });
  const items = [['back', true], ['forward', false], ['reload', true], ['home', true], ['address', false], ['shield', true],
    ['downloads', true], ['newtab', true], ['menu', true]].map(([id, show]) => ({ id, show }));
  writeFileSync(join(data, 'settings.json'), JSON.stringify({ newtab: { widgets: { weather: false, todo: true } }, toolbar: { items } }));
  ctx.port = await freePort();
  // The file and folder dialogs answer from this folder.
  ctx.dialogs = join(ctx.root, 'dialogs');
  mkdirSync(ctx.dialogs, { recursive: true });
  ctx.browser = startProgram('vyrebrowser', {
    root: ctx.root,
    port: ctx.port,
    env: { QTWEBENGINE_CHROMIUM_FLAGS: '--host-resolver-rules="MAP * 127.0.0.1"', VYRE_TEST_DIALOGS: ctx.dialogs },
  });
  ctx.page = await pageByLabel(ctx.port, 'ui');
  await waitFor(() => evaluate(ctx.page, `document.visibilityState === 'visible' && !!document.querySelector('.tab')`),
    { what: 'the page shown in its window' });
  ctx.pop = await pageByLabel(ctx.port, 'pop');
});

after(() => {
  if (skip) return;
  ctx.pop?.close();
  ctx.page?.close();
  ctx.browser.kill('SIGKILL');
  for (const res of ctx.held) res.destroy();
  ctx.http.close();
  ctx.tls?.close();
  cleanup(ctx.root);
});

const site = (host, path) => `http://${host}:${ctx.http.address().port}${path}`;

async function typeAddress(text) {
  await waitFor(async () => {
    await evaluate(ctx.page, `(() => {
      const i = document.getElementById('address');
      i.focus();
      i.value = ${JSON.stringify(text)};
      i.dispatchEvent(new Event('input', { bubbles: true }));
      return true;
    })()`);
    await evaluate(ctx.page, `new Promise((r) => requestAnimationFrame(() => r(document.getElementById('address').form.requestSubmit())))`);
    return evaluate(ctx.page, `!document.querySelector('.newtab')`);
  }, { what: `the address ${text} opened` });
}

async function newTab() {
  await evaluate(ctx.page, `document.querySelector('.new-tab').click(), true`);
  await waitFor(() => evaluate(ctx.page, `!!document.querySelector('.newtab')`), { what: 'a new tab page' });
}

async function tabTarget(prefix) {
  const t = await waitFor(async () => {
    const targets = await CDP.List({ host: '127.0.0.1', port: ctx.port });
    return targets.find((x) => x.type === 'page' && x.url.startsWith(prefix)) || null;
  }, { what: `a tab showing ${prefix}` });
  return connect(ctx.port, t);
}

const activeTitle = () => evaluate(ctx.page, `document.querySelector('.tab.active .tab-title').textContent`);

async function screenshot(client, name) {
  if (!shots) return;
  mkdirSync(shots, { recursive: true });
  const { data } = await client.Page.captureScreenshot({ format: 'png' });
  writeFileSync(join(shots, name), Buffer.from(data, 'base64'));
}

test('the menu opens in the popup window, its choice reaches the page, and moving the window closes it', { skip }, async () => {
  const tabs = await evaluate(ctx.page, `document.querySelectorAll('.tab').length`);
  await evaluate(ctx.page, `document.querySelector('.menu-button').click(), true`);
  await waitFor(() => evaluate(ctx.pop, `!!document.querySelector('.pop.pop-menu') && document.visibilityState === 'visible'`),
    { what: 'the menu shown' });
  const labels = await evaluate(ctx.pop, `[...document.querySelectorAll('.pop-item .pop-label')].map((e) => e.textContent)`);
  assert.deepEqual(labels.slice(0, 2), ['New tab', 'Reopen closed tab']);
  assert.equal(labels.at(-1), 'Exit Vyrebrowser');
  // The default "Ctrl+," is one combination, shown whole.
  assert.equal(await evaluate(ctx.pop, `[...document.querySelectorAll('.pop-item')].find((b) => b.querySelector('.pop-label').textContent === 'Settings').querySelector('.pop-hint').textContent`), 'Ctrl+,');
  // Fitted to its content, 640 px at most.
  const height = await evaluate(ctx.pop, 'innerHeight');
  assert.ok(height > 300 && height <= 640, String(height));
  await screenshot(ctx.pop, 'browser-popup-menu.png');
  await evaluate(ctx.pop, `[...document.querySelectorAll('.pop-item')].find((b) => b.textContent.includes('New tab')).click(), true`);
  await waitFor(() => evaluate(ctx.page, `document.querySelectorAll('.tab').length === ${tabs + 1}`), { what: 'the new tab' });
  await waitFor(() => evaluate(ctx.pop, `!document.querySelector('.pop')`).then(async () =>
    (await evaluate(ctx.page, api(`popState()`))) === null), { what: 'the menu closed after the pick' });

  // Opened again, then the main window moves: the popup goes and the page hears of it.
  await evaluate(ctx.page, `(window.__closed = [], import(document.querySelector('script[type=module]').src)
    .then((m) => m.api.listen('pop://closed', (p) => window.__closed.push(p.kind))), true)`);
  await evaluate(ctx.page, `document.querySelector('.menu-button').click(), true`);
  await waitFor(async () => (await evaluate(ctx.page, api(`popState()`)))?.kind === 'menu', { what: 'the menu open again' });
  // The main window by its title ("<page> – Vyrebrowser"), moved as the user would drag it.
  const moved = spawnSync('xdotool', ['search', '--pid', String(ctx.browser.pid), '--name', 'Vyrebrowser$', 'windowmove', '%@', '60', '50']);
  if (moved.error) return;
  assert.equal(moved.status, 0, String(moved.stderr));
  await waitFor(() => evaluate(ctx.page, `window.__closed.includes('menu')`), { what: 'pop://closed for the menu' });
  assert.equal(await evaluate(ctx.page, api(`popState()`)), null);
});

test('a popup size the screen cannot hold is refused and the browser keeps running', { skip }, async () => {
  const refused = (w, h) => evaluate(ctx.page, `${api(`popShow('menu', { x: 0, y: 0, w: ${w}, h: ${h} }, {}, false)`)}.then(() => 'shown', (e) => String(e?.message ?? e))`);
  for (const [w, h] of [[-5, 200], [100000, 100000], [240, 0]]) {
    assert.match(await refused(w, h), /the size must be from 1x1 to \d+x\d+/, `${w}x${h}`);
  }
  assert.equal(await evaluate(ctx.page, api(`popState()`)), null);
  assert.equal(ctx.browser.exitCode, null);
});

test('the toolbar draws its stored buttons; Reload is Stop while a page loads; plain HTTP is not secure; the zoom chip resets', { skip }, async () => {
  // Forward and the hidden optional buttons are left out; the address bar stays though stored off.
  assert.deepEqual(await evaluate(ctx.page, `[...document.querySelectorAll('.toolbar [data-item]')].map((e) => e.dataset.item)`),
    ['back', 'reload', 'home', 'address', 'shield', 'downloads', 'newtab', 'menu']);
  assert.deepEqual(await evaluate(ctx.page, `['home', 'newtab', 'back', 'reload'].map((id) => document.querySelector('.toolbar [data-item=' + id + ']').title)`),
    ['Home (Alt+Home)', 'New tab (Ctrl+T)', 'Back (Alt+Left)', 'Reload (Ctrl+R)']);
  assert.equal(await evaluate(ctx.page, `document.querySelector('[data-item=reload]').disabled`), true);
  const count = () => evaluate(ctx.page, `document.querySelectorAll('.tab').length`);
  const tabs = await count();
  await evaluate(ctx.page, `document.querySelector('[data-item=newtab]').click(), true`);
  await waitFor(async () => (await count()) === tabs + 1, { what: 'a tab from the New tab button' });

  await typeAddress(site('slow.example', '/slow'));
  const reload = () => evaluate(ctx.page, `(() => { const b = document.querySelector('[data-item=reload]'); return [b.title, b.disabled, !!document.querySelector('.address-progress')]; })()`);
  await waitFor(async () => (await reload()).join() === 'Stop,false,true', { what: 'Stop while the page loads' });
  const bar = await evaluate(ctx.page, `(() => { const s = document.querySelector('.site-button'); return [s.className, s.title, document.getElementById('address').value]; })()`);
  assert.deepEqual(bar, ['site-button open', 'Not secure', 'slow']);
  await screenshot(ctx.page, 'browser-toolbar-loading.png');
  await evaluate(ctx.page, `document.querySelector('[data-item=reload]').click(), true`);
  await waitFor(async () => (await reload()).join() === 'Reload (Ctrl+R),false,false', { what: 'Reload again after Stop' });

  const id = await evaluate(ctx.page, api(`invoke('tab_list').then((l) => l.find((t) => t.url.includes('slow.example')).id)`));
  await evaluate(ctx.page, api(`tabAction(${id}, 'zoomIn')`));
  await waitFor(() => evaluate(ctx.page, `document.querySelector('.zoom-chip')?.textContent === '110%'`), { what: 'the zoom chip' });
  assert.equal(await evaluate(ctx.page, `document.querySelector('.zoom-chip').title`), 'Reset zoom');
  await screenshot(ctx.page, 'browser-toolbar-zoom.png');
  // The list gives the step the tab was set to, not the engine's nearly-equal factor.
  const listed = () => evaluate(ctx.page, api(`invoke('tab_list').then((l) => l.find((t) => t.id === ${id}).zoom)`));
  await evaluate(ctx.page, api(`tabZoom(${id}, 5)`));
  await waitFor(async () => (await listed()) === 5, { what: 'the zoom of 5 listed as 5', timeout: 5000 });
  await evaluate(ctx.page, `document.querySelector('.zoom-chip').click(), true`);
  await waitFor(async () => (await evaluate(ctx.page, api(`invoke('tab_list').then((l) => l.find((t) => t.id === ${id}).zoom)`))) === 1,
    { what: 'the zoom reset' });
  await waitFor(() => evaluate(ctx.page, `!document.querySelector('.zoom-chip')`), { what: 'the chip gone' });

  // Home takes this tab to the home page, the new-tab page by default.
  await evaluate(ctx.page, `document.querySelector('[data-item=home]').click(), true`);
  await waitFor(() => evaluate(ctx.page, `!!document.querySelector('.newtab')`), { what: 'the home page' });
  assert.equal(await count(), tabs + 1);
});

test('the site panel and the bookmark editor show for a web page', { skip }, async () => {
  await newTab();
  await typeAddress(site('www.shop.example', '/panel'));
  await waitFor(async () => (await activeTitle()) === 'Loopback page', { what: 'the page loaded' });
  await evaluate(ctx.page, `document.querySelector('.site-button').click(), true`);
  await waitFor(() => evaluate(ctx.pop, `!!document.querySelector('.pop.pop-site')`), { what: 'the site panel' });
  assert.equal(await evaluate(ctx.pop, `document.querySelector('.site-head b').textContent`), 'www.shop.example');
  assert.equal(await evaluate(ctx.pop, `document.querySelector('.site-insecure').textContent`), 'Connection is not secure');
  // A choice is stored for the site without "www." and the panel follows it.
  await evaluate(ctx.pop, `document.querySelector('[data-perm="camera:block"]').click(), true`);
  await waitFor(() => evaluate(ctx.pop, `document.querySelector('[data-perm="camera:block"]').classList.contains('on')`),
    { what: 'the panel updated' });
  const stored = await evaluate(ctx.page, api(`boot().then((b) => b.settings.sites)`));
  assert.deepEqual(stored['shop.example'].perms, { camera: 'block' });
  // The panel's zoom is remembered for the site.
  await evaluate(ctx.pop, `document.querySelector('[aria-label="Zoom in"]').click(), true`);
  await waitFor(async () => (await evaluate(ctx.page, api(`boot().then((b) => b.settings.sites['shop.example'].zoom)`))) === 1.1,
    { what: 'the site zoom stored' });
  // The blocker's switch is the settings' own, drawn as a track, not a bare checkbox.
  const drawn = await evaluate(ctx.pop, `(() => {
    const i = document.querySelector('.pop-site .site-card label.set-row input[role=switch]');
    const s = i && getComputedStyle(i);
    return s ? [s.appearance, s.width, s.height] : null;
  })()`);
  assert.deepEqual(drawn, ['none', '36px', '20px']);
  await screenshot(ctx.pop, 'browser-popup-site.png');
  await evaluate(ctx.page, api(`popHide(null)`));

  await evaluate(ctx.page, `document.querySelector('.address .star').click(), true`);
  await waitFor(() => evaluate(ctx.pop, `!!document.querySelector('.pop.pop-bookmark')`), { what: 'the bookmark editor' });
  await evaluate(ctx.pop, `(() => {
    const i = document.querySelector('.pop-bookmark input');
    i.value = 'The shop';
    i.dispatchEvent(new Event('input', { bubbles: true }));
    return true;
  })()`);
  await evaluate(ctx.pop, `new Promise((r) => requestAnimationFrame(() => r([...document.querySelectorAll('.bm-buttons button')].find((b) => b.textContent === 'Done').click())))`);
  const saved = await waitFor(async () => {
    const b = await evaluate(ctx.page, api(`boot().then((b) => b.bookmarks)`));
    return b && b.items.length === 1 && b.items[0].title === 'The shop' && b;
  }, { what: 'the bookmark stored' });
  assert.equal(saved.items[0].url, site('www.shop.example', '/panel'));
  assert.equal(saved.items[0].folder, 'Bar');
  assert.equal(await evaluate(ctx.page, `document.querySelector('.address .star').classList.contains('on')`), true);
});

test('the address bar lists visited pages in the popup without taking the focus; the shield counts a blocked tracker', { skip }, async () => {
  await newTab();
  await typeAddress(site('shopping.example', '/cart'));
  await waitFor(async () => (await activeTitle()) === 'Loopback page', { what: 'the page loaded' });
  await newTab();
  // A real click into the bar, which gives the page the focus a tab or a popup had.
  const [x, y] = await evaluate(ctx.page, `(() => { const r = document.getElementById('address').getBoundingClientRect(); return [Math.round(r.x + 20), Math.round(r.y + r.height / 2)]; })()`);
  const clicked = spawnSync('xdotool', ['search', '--pid', String(ctx.browser.pid), '--name', 'Vyrebrowser$', 'mousemove', '--window', '%1', String(x), String(y), 'click', '1']);
  if (clicked.error) return;
  await waitFor(() => evaluate(ctx.page, `document.hasFocus()`), { what: 'the page focused' });
  await evaluate(ctx.page, `(() => {
    const i = document.getElementById('address');
    i.focus();
    i.value = 'shop';
    i.dispatchEvent(new Event('input', { bubbles: true }));
    return true;
  })()`);
  await waitFor(() => evaluate(ctx.pop, `!!document.querySelector('.pop-suggest .sug.history')`), { what: 'the history row' });
  const rows = await evaluate(ctx.pop, `[...document.querySelectorAll('.pop-suggest .sug')].map((b) => [b.className, b.querySelector('.sug-title').textContent])`);
  assert.deepEqual(rows[0], ['sug search sel', 'shop']);
  assert.ok(rows.some(([c, t]) => c === 'sug bookmark' && t === 'The shop'), JSON.stringify(rows));
  // The bookmarked page is listed once, as the bookmark.
  assert.deepEqual(rows.filter(([c]) => c.startsWith('sug history')).map(([, t]) => t), ['Loopback page'], JSON.stringify(rows));
  assert.equal(await evaluate(ctx.pop, `document.querySelector('.sug.history .sug-sub').textContent`), site('shopping.example', '/cart'));
  assert.equal((await evaluate(ctx.page, api(`popState()`))).activate, false);
  assert.equal(await evaluate(ctx.page, `document.activeElement.id`), 'address');
  await screenshot(ctx.pop, 'browser-popup-suggest.png');

  // Down selects the bookmark row; Enter opens it.
  await ctx.page.Input.dispatchKeyEvent({ type: 'rawKeyDown', key: 'ArrowDown', code: 'ArrowDown', windowsVirtualKeyCode: 40 });
  await waitFor(() => evaluate(ctx.pop, `document.querySelector('.sug.sel')?.classList.contains('bookmark')`), { what: 'the second row selected' });
  await evaluate(ctx.page, `document.getElementById('address').form.requestSubmit(), true`);
  await waitFor(async () => (await activeTitle()) === 'Loopback page', { what: 'the bookmark opened' });
  await waitFor(async () => (await evaluate(ctx.page, api(`popState()`))) === null, { what: 'the suggestions hidden' });

  await typeAddress(site('tracked.example', '/tracked'));
  await waitFor(() => evaluate(ctx.page, `document.querySelector('.shield .shield-badge')?.textContent === '1'`), { what: 'the shield badge' });
  assert.equal(await evaluate(ctx.page, `document.querySelector('.shield').title`), '1 ads and trackers blocked on this page');
  await screenshot(ctx.page, 'browser-shield.png');
  await evaluate(ctx.page, `document.querySelector('.shield').click(), true`);
  await waitFor(() => evaluate(ctx.pop, `document.querySelector('.pop-site .site-card small')?.textContent === '1 blocked on this page'`),
    { what: 'the site panel with the count' });
  // The site switch off: the shield goes off for the site.
  await evaluate(ctx.pop, `document.querySelector('.pop-site [role=switch]').click(), true`);
  await waitFor(() => evaluate(ctx.page, `document.querySelector('.shield').classList.contains('off') && document.querySelector('.shield').title === 'Blocker is off here'`),
    { what: 'the shield off for the site' });
  await evaluate(ctx.page, api(`popHide(null)`));
});

test('a popup opened after an address was typed takes its own width, not the suggestion list\'s', { skip }, async () => {
  const popWidth = () => evaluate(ctx.pop, 'innerWidth');
  for (const path of ['/wide-1', '/wide-2', '/wide-3']) {
    await newTab();
    // Typing shows the suggestions at the address bar's width; the submit hides them.
    await typeAddress(site('wide.example', path));
    await waitFor(async () => (await activeTitle()) === 'Loopback page', { what: 'the page loaded' });
    for (const [kind, open, width] of [
      ['menu', `document.querySelector('.menu-button').click()`, 280],
      ['downloads', `document.querySelector('[data-item=downloads]').click()`, 360],
    ]) {
      await evaluate(ctx.page, `${open}, true`);
      await waitFor(() => evaluate(ctx.pop, `!!document.querySelector('.pop.pop-${kind}') && document.visibilityState === 'visible'`),
        { what: `the ${kind} popup after ${path}` });
      await waitFor(async () => (await popWidth()) === width, { what: `the ${kind} popup ${width} px wide after ${path}`, timeout: 5000 });
      if (path === '/wide-1' && kind === 'menu') await screenshot(ctx.pop, 'browser-popup-menu-after-address.png');
      await evaluate(ctx.page, api(`popHide(null)`));
      await waitFor(async () => (await evaluate(ctx.page, api(`popState()`))) === null, { what: `the ${kind} popup closed` });
    }
  }
});

test('a permission prompt is answered from the bar and remembered for the site', { skip }, async () => {
  await newTab();
  await typeAddress(site('ask.example', '/notify'));
  await waitFor(() => evaluate(ctx.page, `document.querySelector('.prompt')?.textContent.startsWith('ask.example wants to show notifications')`),
    { what: 'the prompt' });
  assert.deepEqual(await evaluate(ctx.page, `(() => {
    const i = document.querySelector('.prompt label.set-row input[role=switch]');
    return i ? [i.closest('label').textContent, i.checked, getComputedStyle(i).appearance] : null;
  })()`), ['Remember for this site', true, 'none']);
  await screenshot(ctx.page, 'browser-prompt.png');
  await evaluate(ctx.page, `[...document.querySelectorAll('.prompt button')].find((b) => b.textContent === 'Allow').click(), true`);
  const tab = await tabTarget(site('ask.example', '/notify'));
  assert.equal(await evaluate(tab, `window.__asked`), 'granted');
  await tab.close();
  const stored = await evaluate(ctx.page, api(`boot().then((b) => b.settings.sites['ask.example'])`));
  assert.deepEqual(stored.perms, { notifications: 'allow' });
  assert.equal(await evaluate(ctx.page, `!!document.querySelector('.prompt')`), false);
});

test('a Ctrl-click opens a background tab right after its opener', { skip }, async () => {
  await newTab();
  await typeAddress(site('links.example', '/links'));
  await waitFor(async () => (await activeTitle()) === 'Links', { what: 'the links page' });
  await newTab();
  // Back to the links tab, which now has a tab after it.
  const index = await evaluate(ctx.page, `[...document.querySelectorAll('.tab .tab-title')].findIndex((e) => e.textContent === 'Links')`);
  await evaluate(ctx.page, `(document.querySelectorAll('.tab')[${index}].dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0 })), true)`);
  const tab = await tabTarget(site('links.example', '/links'));
  const count = await evaluate(ctx.page, `document.querySelectorAll('.tab').length`);
  const box = await evaluate(tab, `(() => { const r = document.getElementById('next').getBoundingClientRect(); return [r.x + 5, r.y + 5]; })()`);
  for (const type of ['mousePressed', 'mouseReleased']) {
    await tab.Input.dispatchMouseEvent({ type, x: box[0], y: box[1], button: 'left', clickCount: 1, modifiers: 2 });
  }
  await waitFor(() => evaluate(ctx.page, `document.querySelectorAll('.tab').length === ${count + 1} &&
    document.querySelectorAll('.tab .tab-title')[${index + 1}].textContent === 'Loopback page'`),
    { what: 'the background tab after its opener' });
  assert.equal(await activeTitle(), 'Links');
  await tab.close();
});

test('a crashed page says so, and full screen covers the window and comes back', { skip }, async () => {
  await newTab();
  await typeAddress(site('crash.example', '/c'));
  await waitFor(async () => (await activeTitle()) === 'Loopback page', { what: 'the page loaded' });
  const tab = await tabTarget(site('crash.example', '/c'));
  await tab.Runtime.evaluate({ expression: 'document.documentElement.requestFullscreen()', userGesture: true, awaitPromise: true });
  await waitFor(() => evaluate(ctx.page, `document.querySelector('.browser').classList.contains('fullscreen')`), { what: 'full screen' });
  await waitFor(() => evaluate(ctx.page, api(`win.isMaximized().then(() => m.api.invoke('window:is_fullscreen'))`)), { what: 'the window in full screen' });
  await tab.Runtime.evaluate({ expression: 'document.exitFullscreen()', awaitPromise: true });
  await waitFor(() => evaluate(ctx.page, `!document.querySelector('.browser').classList.contains('fullscreen')`), { what: 'full screen left' });
  await waitFor(async () => !(await evaluate(ctx.page, api(`invoke('window:is_fullscreen')`))), { what: 'the window back' });

  tab.Page.crash().catch(() => {});
  await waitFor(() => evaluate(ctx.page, `document.querySelector('.tab-crashed p')?.textContent === 'This page stopped working'`),
    { what: 'the crash notice' });
  await screenshot(ctx.page, 'browser-crashed.png');
  await tab.close().catch(() => {});
});

test('an untrusted certificate stops the load with a notice', { skip }, async (t) => {
  if (!ctx.tls) return t.skip('openssl is not installed');
  await newTab();
  await typeAddress(`https://cert.example:${ctx.tls.address().port}/`);
  await waitFor(() => evaluate(ctx.page, `document.querySelector('.notice')?.textContent.startsWith("Stopped: cert.example's security certificate isn't trusted")`),
    { what: 'the certificate notice' });
});

test('the internal pages: the privacy settings clear data, the bookmarks page lists the star, the new tab keeps a to-do list', { skip }, async () => {
  await newTab();
  await evaluate(ctx.page, `(() => {
    const i = document.querySelector('.nt-todo input[placeholder]');
    i.value = '  water the plants ';
    i.dispatchEvent(new Event('input', { bubbles: true }));
    return true;
  })()`);
  await evaluate(ctx.page, `new Promise((r) => requestAnimationFrame(() => r(document.querySelector('.nt-todo input[placeholder]')
    .dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true })))))`);
  const todo = await waitFor(async () => {
    const b = await evaluate(ctx.page, api(`boot().then((b) => b.todo)`));
    return b && b.items.length === 1 && b;
  }, { what: 'the to-do item stored' });
  assert.equal(todo.items[0].text, 'water the plants');
  assert.equal(await evaluate(ctx.page, `document.querySelector('.nt-todo li span').textContent`), 'water the plants');

  // The new tab shows the bookmarks bar with the starred page; its menu opens the page.
  assert.deepEqual(await evaluate(ctx.page, `[...document.querySelectorAll('.bookmarks-bar .bar-item')].map((b) => b.textContent)`), ['The shop']);
  await evaluate(ctx.page, `document.querySelector('.bar-item').dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true })), true`);
  await waitFor(() => evaluate(ctx.pop, `[...document.querySelectorAll('.pop-menu .pop-label')].map((e) => e.textContent).join() === 'Open,Open in new tab,Edit in Bookmarks,Delete'`),
    { what: 'the bookmark menu' });
  await evaluate(ctx.pop, `document.querySelector('.pop-item').click(), true`);
  await waitFor(async () => (await activeTitle()) === 'Loopback page', { what: 'the bookmark opened in the tab' });
  await newTab();

  await typeAddress('vyre://settings#privacy');
  await waitFor(() => evaluate(ctx.page, `!!document.querySelector('[data-section="privacy"]')`), { what: 'the privacy section' });
  assert.equal(await activeTitle(), 'Settings');
  assert.equal(await evaluate(ctx.page, `document.querySelector('[data-kind="cache"]').checked`), true);
  await evaluate(ctx.page, `[...document.querySelectorAll('[data-block="clear-now"] button')].find((b) => b.textContent === 'Clear now').click(), true`);
  await waitFor(() => evaluate(ctx.page, `document.querySelector('.set-message')?.textContent === 'Cleared.'`), { what: 'the data cleared' });
  // This engine neither saves passwords nor fills in forms: each switch says so.
  const caveat = (label) => evaluate(ctx.page, `[...document.querySelectorAll('[data-section="privacy"] label.set-row')]
    .find((l) => l.firstElementChild.firstChild.textContent === ${JSON.stringify(label)})?.querySelector('.set-caveat')?.textContent ?? null`);
  assert.equal(await caveat('Offer to save passwords'), 'This web engine does not save passwords.');
  assert.equal(await caveat('Autofill forms'), 'This web engine does not fill in forms.');
  assert.equal(await caveat('Send Do Not Track'), null);
  await screenshot(ctx.page, 'browser-settings-privacy.png');

  await typeAddress('vyre://bookmarks');
  await waitFor(() => evaluate(ctx.page, `!!document.querySelector('.bookmarks-page')`), { what: 'the bookmarks page' });
  assert.deepEqual(await evaluate(ctx.page, `[...document.querySelectorAll('.bm-item b')].map((e) => e.textContent)`), ['The shop']);
  await screenshot(ctx.page, 'browser-bookmarks.png');

  // Edited in its row: the new name and address are stored.
  const storedBookmarks = (ok, what) => waitFor(async () => {
    const b = await evaluate(ctx.page, api(`boot().then((b) => b.bookmarks)`));
    return b && ok(b) && b;
  }, { what });
  const press = (sel, text) => evaluate(ctx.page, `new Promise((r) => requestAnimationFrame(() =>
    r([...document.querySelectorAll(${JSON.stringify(sel)})].find((b) => b.textContent === ${JSON.stringify(text)}).click())))`);
  const typeInto = (sel, value) => evaluate(ctx.page, `(() => {
    const i = document.querySelector(${JSON.stringify(sel)});
    i.value = ${JSON.stringify(value)};
    i.dispatchEvent(new Event('input', { bubbles: true }));
    return true;
  })()`);
  await press('.bm-item button', 'Edit');
  await waitFor(() => evaluate(ctx.page, `!!document.querySelector('.bm-edit')`), { what: 'the inline editor' });
  await typeInto('.bm-edit label:nth-child(1) input', 'Corner shop');
  await typeInto('.bm-edit label:nth-child(2) input', 'https://corner.example/');
  await screenshot(ctx.page, 'browser-bookmarks-edit.png');
  await press('.bm-edit button', 'Save');
  let stored = await storedBookmarks((b) => b.items[0].title === 'Corner shop', 'the edited bookmark stored');
  assert.equal(stored.items[0].url, 'https://corner.example/');
  assert.equal(stored.items[0].folder, 'Bar');
  assert.equal(await evaluate(ctx.page, `document.querySelector('.bm-item small').textContent`), 'corner.example/');

  // A new folder is selected; the bookmark dragged onto it moves there.
  await typeInto('.bm-new-folder', '  Later ');
  await evaluate(ctx.page, `new Promise((r) => requestAnimationFrame(() => r(document.querySelector('.bm-new-folder')
    .dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true })))))`);
  await waitFor(() => evaluate(ctx.page, `document.querySelector('.bm-folder.on .bm-folder-name')?.textContent === 'Later 0'`), { what: 'the new folder selected' });
  await press('.bm-folder-name', 'Bookmarks bar 1');
  await dragOnto(ctx.page, '.bm-item', '.bm-folder:nth-child(3)');
  stored = await storedBookmarks((b) => b.items[0].folder === 'Later', 'the bookmark moved into the folder');
  assert.deepEqual(stored.folders, ['Bar', 'Other', 'Later']);
  await waitFor(() => evaluate(ctx.page, `document.querySelector('.bm-empty')?.textContent === 'No bookmarks here yet. Star a page to add it.'`),
    { what: 'the bar folder empty' });
  // Deleting the folder moves its bookmark to "Other", which is then shown.
  await evaluate(ctx.page, `document.querySelector('.bm-folder:nth-child(3) .bm-folder-delete').click(), true`);
  stored = await storedBookmarks((b) => b.items[0].folder === 'Other', 'the folder deleted');
  assert.deepEqual(stored.folders, ['Bar', 'Other']);
  assert.equal(await evaluate(ctx.page, `document.querySelector('.bm-folder.on .bm-folder-name').textContent`), 'Other 1');
  assert.deepEqual(await evaluate(ctx.page, `[...document.querySelectorAll('.bm-item b')].map((e) => e.textContent)`), ['Corner shop']);
});

test('the settings sections store their rows: passwords, site settings, downloads, shortcuts, the settings file', { skip }, async () => {
  const stored = (path) => evaluate(ctx.page, api(`boot().then((b) => b.settings${path})`));
  const click = (selector, text) => evaluate(ctx.page, `(() => {
    const b = [...document.querySelectorAll(${JSON.stringify(selector)})].find((e) => e.textContent.trim() === ${JSON.stringify(text)});
    if (!b) return false;
    b.click();
    return true;
  })()`);
  const scrolled = () => evaluate(ctx.page, `document.querySelector('.settings-page').scrollTop`);
  const address = () => evaluate(ctx.page, `document.getElementById('address').value`);
  // Choosing a section names it in the tab's address and shows it from its top.
  const section = async (title, id) => {
    await evaluate(ctx.page, `(document.querySelector('.settings-page').scrollTop = 400, true)`);
    const from = await scrolled();
    assert.ok(await click('.set-nav button', title), title);
    await waitFor(() => evaluate(ctx.page, `!!document.querySelector('[data-section="${id}"]')`), { what: `the ${id} section` });
    assert.equal(await scrolled(), 0, `${id} scrolled from ${from}`);
    assert.equal(await address(), `vyre://settings#${id}`);
    return from;
  };
  const choose = (selector, value) => evaluate(ctx.page, `(() => {
    const s = document.querySelector(${JSON.stringify(selector)});
    s.value = ${JSON.stringify(value)};
    s.dispatchEvent(new Event('change', { bubbles: true }));
    return true;
  })()`);
  const text = (selector) => evaluate(ctx.page, `document.querySelector(${JSON.stringify(selector)})?.textContent ?? null`);
  const answer = (line) => writeFileSync(join(ctx.dialogs, 'answers.jsonl'), JSON.stringify(line) + '\n');
  await newTab();
  await typeAddress('vyre://settings#privacy');
  await waitFor(() => evaluate(ctx.page, `!!document.querySelector('[data-section="privacy"]')`), { what: 'the privacy section' });

  const passwords = `[...document.querySelectorAll('[data-section="privacy"] label.set-row')].find((l) => l.textContent.startsWith('Offer to save passwords')).querySelector('input')`;
  assert.equal(await evaluate(ctx.page, `${passwords}.checked`), true);
  await evaluate(ctx.page, `${passwords}.click(), true`);
  await waitFor(async () => (await stored('.privacy.passwords')) === false, { what: 'passwords switched off' });
  assert.equal(await stored('.privacy.autofill'), true);

  // The panel's zoom and prompt answers show here; a search narrows the list.
  assert.ok((await section('Site settings', 'sites')) > 0, 'the long privacy section scrolled down first');
  const hosts = () => evaluate(ctx.page, `[...document.querySelectorAll('.set-site h3')].map((h) => h.textContent)`);
  // slow.example keeps the zoom the toolbar's chip set back to 100%.
  assert.deepEqual(await hosts(), ['ask.example', 'shop.example', 'slow.example', 'tracked.example']);
  assert.equal(await text('[data-host="tracked.example"] select[name="blocker"] option:checked'), 'Off for this site');
  assert.equal(await evaluate(ctx.page, `document.querySelector('[data-host="shop.example"] select[name="zoom"]').value`), '1.1');
  assert.equal(await text('[data-host="shop.example"] select[name="zoom"] option:checked'), '110%');
  assert.equal(await text('[data-host="ask.example"] .set-row:last-child > span'), 'Notifications');
  await screenshot(ctx.page, 'browser-settings-sites.png');
  await evaluate(ctx.page, `(() => {
    const i = document.querySelector('.set-find');
    i.value = 'SHOP';
    i.dispatchEvent(new Event('input', { bubbles: true }));
    return true;
  })()`);
  await waitFor(async () => (await hosts()).join() === 'shop.example', { what: 'the search narrowing the list' });
  await choose('[data-host="shop.example"] select[name="zoom"]', '');
  await waitFor(async () => !('zoom' in ((await stored(`.sites['shop.example']`)) || { zoom: 1 })), { what: 'the zoom back to the default' });
  assert.deepEqual(await stored(`.sites['shop.example'].perms`), { camera: 'block' });
  assert.ok(await click('[data-host="shop.example"] button', 'Reset'));
  await waitFor(async () => (await stored(`.sites['shop.example']`)) === undefined, { what: 'the site reset' });
  await waitFor(async () => (await text('[data-section="sites"] .set-note:last-child')) === 'No site has its own settings yet.', { what: 'no site found' });

  // The folder comes from the folder dialog; "Use Downloads" goes back to the default one.
  await section('Downloads', 'downloads');
  const fallback = await waitFor(async () => (await text('.set-path')) || null, { what: 'the default folder shown' });
  assert.match(fallback, /Downloads$/);
  const folder = join(ctx.root, 'Saved here');
  mkdirSync(folder);
  answer({ open: [folder] });
  assert.ok(await click('[data-section="downloads"] button', 'Change…'));
  await waitFor(async () => (await stored('.downloads.folder')) === folder, { what: 'the folder stored' });
  assert.equal(await text('.set-path'), folder);
  const asked = readFileSync(join(ctx.dialogs, 'asked.jsonl'), 'utf8').trim().split('\n').map((l) => JSON.parse(l));
  assert.equal(asked.at(-1).directory, true);
  await screenshot(ctx.page, 'browser-settings-downloads.png');
  assert.ok(await click('[data-section="downloads"] button', 'Use Downloads'));
  await waitFor(async () => (await stored('.downloads.folder')) === '', { what: 'the default folder again' });
  assert.equal(await text('.set-path'), fallback);

  // A key box takes a combination; one already in use is named, and never runs its action.
  await section('Keyboard shortcuts', 'shortcuts');
  const tabs = await evaluate(ctx.page, `document.querySelectorAll('.tab').length`);
  const box = `document.querySelector('[data-action="history"] .set-keybox')`;
  // The window may not hold the system's focus here, and a page without it gets no focus events.
  await ctx.page.Emulation.setFocusEmulationEnabled({ enabled: true });
  await evaluate(ctx.page, `${box}.focus(), true`);
  await waitFor(() => evaluate(ctx.page, `${box}.textContent === 'Press keys…'`), { what: 'the key box listening' });
  await evaluate(ctx.page, `${box}.dispatchEvent(new KeyboardEvent('keydown', { code: 'KeyT', key: 't', ctrlKey: true, bubbles: true })), true`);
  await waitFor(async () => (await stored('.shortcuts.history')) === 'Ctrl+T', { what: 'the shortcut stored' });
  assert.equal(await text('[data-action="history"] .set-keybox'), 'Ctrl+T');
  assert.equal(await text('[data-action="history"] .set-conflict'), 'Also used by “New tab”');
  assert.equal(await evaluate(ctx.page, `document.querySelectorAll('.tab').length`), tabs);
  await screenshot(ctx.page, 'browser-settings-shortcuts.png');
  // Backspace clears the keys; Esc leaves the box as it is.
  await evaluate(ctx.page, `${box}.focus(), true`);
  await evaluate(ctx.page, `${box}.dispatchEvent(new KeyboardEvent('keydown', { code: 'Backspace', key: 'Backspace', bubbles: true })), true`);
  await waitFor(async () => (await stored('.shortcuts.history')) === '', { what: 'the shortcut cleared' });
  await evaluate(ctx.page, `${box}.dispatchEvent(new KeyboardEvent('keydown', { code: 'Escape', key: 'Escape', bubbles: true })), true`);
  await waitFor(async () => (await text('[data-action="history"] .set-keybox')) === '—', { what: 'the box left, showing no keys' });
  assert.equal(await text('[data-action="history"] .set-conflict'), null);
  await ctx.page.Emulation.setFocusEmulationEnabled({ enabled: false });
  assert.ok(await click('[data-section="shortcuts"] button', 'Restore defaults'));
  await waitFor(async () => (await stored('.shortcuts.history')) === 'Ctrl+H', { what: 'the defaults back' });

  // Export, import of a bare settings object, and the reset.
  await section('Settings file', 'file');
  const exported = join(ctx.root, 'exported.json');
  answer({ save: exported });
  assert.ok(await click('[data-section="file"] button', 'Export…'));
  await waitFor(async () => (await text('[data-block="file"] .set-message')) === `Saved to ${exported}`, { what: 'the file saved' });
  const file = JSON.parse(readFileSync(exported, 'utf8'));
  assert.equal(file.vyrebrowser, 1);
  assert.equal(file.settings.privacy.passwords, false);
  const bare = join(ctx.root, 'bare.json');
  writeFileSync(bare, JSON.stringify({ privacy: { dnt: false } }));
  answer({ open: [bare] });
  assert.ok(await click('[data-section="file"] button', 'Import…'));
  await waitFor(async () => (await text('[data-block="file"] .set-message')) === 'Settings loaded.', { what: 'the file loaded' });
  assert.deepEqual([await stored('.privacy.dnt'), await stored('.privacy.passwords')], [false, true]);
  writeFileSync(bare, '{ not json');
  answer({ open: [bare] });
  assert.ok(await click('[data-section="file"] button', 'Import…'));
  await waitFor(async () => (await text('[data-block="file"] .set-message'))?.startsWith("Couldn't load that file: "), { what: 'the error shown' });
  await screenshot(ctx.page, 'browser-settings-file.png');
  assert.ok(await click('[data-block="reset"] button', 'Reset to defaults…'));
  assert.ok(await click('[data-block="reset"] button', 'Yes, reset everything'));
  await waitFor(async () => (await stored('.privacy.dnt')) === true, { what: 'the defaults stored' });
  assert.equal(await text('[data-block="file"] .set-message'), 'Settings reset.');

  await section('About', 'about');
  assert.equal(await text('[data-row="shell"] small'), 'Not found on this PC (built-in theme in use).');
  await screenshot(ctx.page, 'browser-settings-about.png');
  await section('Privacy & blocker', 'privacy');
  await screenshot(ctx.page, 'browser-settings-privacy-rows.png');
});

test('each settings section stores what its controls change, and an accent override recolours the page', { skip }, async () => {
  await newTab();
  await typeAddress('vyre://settings#appearance');
  const stored = () => evaluate(ctx.page, api(`boot().then((b) => b.settings)`));
  const accent = () => evaluate(ctx.page, `getComputedStyle(document.documentElement).getPropertyValue('--accent').trim()`);
  const inPage = (body) => evaluate(ctx.page, `(() => { const row = (k) => document.querySelector('[data-key="' + k + '"]');
    const button = (root, text) => [...root.querySelectorAll('button')].find((b) => b.textContent === text);
    const type = (input, text) => { input.value = text; input.dispatchEvent(new FocusEvent('blur')); };
    ${body}; return true; })()`);
  const open = async (id, title) => {
    await inPage(`button(document.querySelector('.set-nav'), ${JSON.stringify(title)}).click()`);
    await waitFor(() => evaluate(ctx.page, `!!document.querySelector('[data-section="${id}"]')`), { what: `the ${title} section` });
  };
  const until = (check, what) => waitFor(async () => check(await stored()), { what });

  await waitFor(() => evaluate(ctx.page, `!!document.querySelector('[data-section="appearance"]')`), { what: 'the appearance section' });
  const themeAccent = await accent();
  await inPage(`type(row('appearance.accentOverride').querySelector('.set-hex'), '#FF5500')`);
  await until((s) => s.appearance.accentOverride === '#ff5500', 'the accent override stored');
  await waitFor(async () => (await accent()) === '#ff5500', { what: 'the page recoloured' });
  await screenshot(ctx.page, 'browser-settings-appearance.png');
  await inPage(`button(row('appearance.accentOverride'), "Use theme's").click()`);
  await until((s) => s.appearance.accentOverride === '', 'the override emptied');
  await waitFor(async () => (await accent()) === themeAccent, { what: "the theme's accent back" });
  // A look of its own: a light one turns the page light; a colour edit names it edited once.
  await inPage(`row('appearance.followVyreshell').querySelector('input').click()`);
  await waitFor(() => evaluate(ctx.page, `document.querySelectorAll('.theme-card').length === 13`), { what: 'the theme cards' });
  await inPage(`[...document.querySelectorAll('.theme-card')].find((c) => c.querySelector('b').textContent === 'White').click()`);
  await until((s) => !s.appearance.followVyreshell && s.appearance.custom.name === 'White', 'the White look stored');
  await waitFor(() => evaluate(ctx.page, `document.documentElement.dataset.tone === 'light'`), { what: 'the page turned light' });
  for (const colour of ['#102030', '#405060']) {
    await inPage(`type(row('appearance.custom.border').querySelector('.set-hex'), '${colour}')`);
    await until((s) => s.appearance.custom.border === colour, `the border ${colour} stored`);
  }
  assert.equal((await stored()).appearance.custom.name, 'White (edited)');
  // The expressive shape makes the buttons pills; the density resizes the bars and rows.
  const look = (selector, property) => evaluate(ctx.page, `getComputedStyle(document.querySelector('${selector}'))['${property}']`);
  const standardRadius = await look('.set-nav button', 'borderRadius');
  await inPage(`button(row('appearance.custom.shape'), 'Expressive').click()`);
  await waitFor(() => evaluate(ctx.page, `document.documentElement.dataset.shape === 'expressive'`), { what: 'the expressive marker' });
  assert.equal(await look('.set-nav button', 'borderRadius'), '999px');
  assert.equal(await look('.set-nav button.on', 'fontWeight'), '700');
  await screenshot(ctx.page, 'browser-settings-expressive.png');
  await inPage(`button(row('appearance.custom.shape'), 'Standard').click()`);
  await waitFor(async () => (await look('.set-nav button', 'borderRadius')) === standardRadius, { what: 'the standard shape back' });
  const heights = () => evaluate(ctx.page, `['.toolbar', '.tab', '[data-key="appearance.density"]'].map((s) => document.querySelector(s).getBoundingClientRect().height)`);
  const comfortable = await heights();
  for (const [density, smaller] of [['Compact', true], ['Spacious', false]]) {
    await inPage(`button(row('appearance.density'), '${density}').click()`);
    await waitFor(() => evaluate(ctx.page, `document.documentElement.dataset.density === '${density.toLowerCase()}'`), { what: `the ${density} marker` });
    const now = await heights();
    now.forEach((h, i) => assert.ok(smaller ? h < comfortable[i] : h > comfortable[i], `${density}: ${now} against ${comfortable}`));
    await screenshot(ctx.page, `browser-settings-${density.toLowerCase()}.png`);
  }
  await inPage(`button(row('appearance.density'), 'Comfortable').click()`);
  await until((s) => s.appearance.density === 'comfortable', 'comfortable again');
  assert.deepEqual(await heights(), comfortable);
  await inPage(`row('appearance.followVyreshell').querySelector('input').click()`);
  await until((s) => s.appearance.followVyreshell, 'following the shell again');

  await open('tabs', 'Tabs & layout');
  await inPage(`const s = row('tabs.suspendMinutes').querySelector('select');
    s.value = [...s.options].find((o) => o.textContent === '1 hour').value;
    s.dispatchEvent(new Event('change', { bubbles: true }))`);
  await until((s) => s.tabs.suspendMinutes === 60, 'the suspend time stored');
  await screenshot(ctx.page, 'browser-settings-tabs.png');

  await open('toolbar', 'Toolbar');
  const order = (s) => s.toolbar.items.map((it) => it.id).slice(0, 3).join();
  assert.equal(await evaluate(ctx.page, `document.querySelector('.settings-page [data-item="back"] button').disabled`), true);
  await inPage(`button(document.querySelector('.settings-page [data-item="back"]'), 'Move right').click()`);
  await until((s) => order(s) === 'forward,back,reload', 'Back moved right');
  await inPage(`button(document.querySelector('.settings-page [data-item="back"]'), 'Move left').click()`);
  await until((s) => order(s) === 'back,forward,reload', 'Back moved back');
  const drag = (from, to) => inPage(`const dt = new DataTransfer();
    const at = (id) => document.querySelector('.settings-page [data-item="' + id + '"]');
    at('${from}').dispatchEvent(new DragEvent('dragstart', { bubbles: true, dataTransfer: dt }));
    at('${to}').dispatchEvent(new DragEvent('dragover', { bubbles: true, cancelable: true, dataTransfer: dt }));
    at('${to}').dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: dt }))`);
  await drag('reload', 'back');
  await until((s) => order(s) === 'reload,back,forward', 'Reload dragged to the front');
  await drag('reload', 'forward');
  await until((s) => order(s) === 'back,forward,reload', 'Reload dragged back');
  await screenshot(ctx.page, 'browser-settings-toolbar.png');

  await open('newtab', 'New tab page');
  await inPage(`button(row('newtab.clock'), 'Digital').click()`);
  await until((s) => s.newtab.clock === 'digital', 'the clock style stored');
  await screenshot(ctx.page, 'browser-settings-newtab.png');

  await open('search', 'Search');
  await inPage(`type(document.querySelector('[data-keyword="yt"] .kw-name'), 'Videos')`);
  await until((s) => s.search.keywords[0].key === 'yt' && s.search.keywords[0].name === 'Videos', 'the keyword renamed');
  await screenshot(ctx.page, 'browser-settings-search.png');

  await open('startup', 'Startup');
  await inPage(`button(row('startup.mode'), 'Specific pages').click()`);
  await waitFor(() => evaluate(ctx.page, `!!document.querySelector('[aria-label="Add a page"]')`), { what: 'the page list' });
  await inPage(`const i = document.querySelector('[aria-label="Add a page"]');
    i.value = '  example.com ';
    i.dispatchEvent(new Event('input', { bubbles: true }))`);
  await evaluate(ctx.page, `new Promise((r) => requestAnimationFrame(() => r(document.querySelector('[aria-label="Add a page"]').form.requestSubmit())))`);
  await until((s) => s.startup.mode === 'pages' && s.startup.pages.join() === 'https://example.com', 'the start-up page stored');
  await screenshot(ctx.page, 'browser-settings-startup.png');
  await inPage(`button(row('startup.mode'), 'Last session').click()`);
  await until((s) => s.startup.mode === 'restore', 'the session restored at start again');
});

test('a background tab is suspended and wakes when it is shown again', { skip }, async () => {
  await newTab();
  await typeAddress(site('sleepy.example', '/s'));
  await waitFor(async () => (await activeTitle()) === 'Loopback page', { what: 'the page loaded' });
  const id = await evaluate(ctx.page, api(`invoke('tab_list').then((l) => l.find((t) => t.url.includes('sleepy.example')).id)`));
  await newTab();
  await evaluate(ctx.page, api(`tabAction(${id}, 'suspend')`));
  const state = () => evaluate(ctx.page, api(`invoke('tab_list').then((l) => l.find((t) => t.id === ${id}))`));
  await waitFor(async () => (await state()).suspended, { what: 'the tab suspended' });
  assert.deepEqual(Object.keys(await state()), ['id', 'url', 'title', 'favicon', 'loading', 'canBack', 'canForward', 'suspended', 'audible', 'muted', 'blocked', 'crashed', 'zoom']);
  const index = await evaluate(ctx.page, `[...document.querySelectorAll('.tab')].findIndex((e) => e.title.endsWith('(suspended)'))`);
  assert.ok(index >= 0);
  await evaluate(ctx.page, `(document.querySelectorAll('.tab')[${index}].dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0 })), true)`);
  await waitFor(async () => !(await state()).suspended, { what: 'the tab awake' });
  const tab = await tabTarget(site('sleepy.example', '/s'));
  assert.equal(await evaluate(tab, 'document.title'), 'Loopback page');
  await tab.close();
});

test('shortcuts pressed in the page itself run their actions', { skip }, async () => {
  const count = () => evaluate(ctx.page, `document.querySelectorAll('.tab').length`);
  const before = await count();
  await evaluate(ctx.page, `(document.activeElement && document.activeElement.blur(), true)`);
  const press = async (code, key, modifiers) => {
    await ctx.page.Input.dispatchKeyEvent({ type: 'rawKeyDown', code, key, modifiers, windowsVirtualKeyCode: key.toUpperCase().charCodeAt(0) });
    await ctx.page.Input.dispatchKeyEvent({ type: 'keyUp', code, key, modifiers });
  };
  await press('KeyT', 't', 2);
  await waitFor(async () => (await count()) === before + 1, { what: 'Ctrl+T opening a tab' });
  await waitFor(() => evaluate(ctx.page, `document.activeElement?.id === 'address'`), { what: 'the address bar focused' });
  await evaluate(ctx.page, `(document.activeElement.blur(), true)`);
  await press('KeyW', 'w', 2);
  await waitFor(async () => (await count()) === before, { what: 'Ctrl+W closing it' });
  // The default "Ctrl+," opens the settings.
  await press('Comma', ',', 2);
  await waitFor(async () => (await activeTitle()) === 'Settings', { what: 'Ctrl+, opening the settings' });
  assert.equal(await count(), before + 1);
  await evaluate(ctx.page, `(document.activeElement && document.activeElement.blur(), true)`);
  await press('KeyW', 'w', 2);
  await waitFor(async () => (await count()) === before, { what: 'Ctrl+W closing the settings' });
  // Ctrl+Shift+S collapses the side tabs, and again expands them.
  const collapsed = () => evaluate(ctx.page, api(`boot().then((b) => b.settings.tabs.collapsed)`));
  await press('KeyS', 'S', 10);
  await waitFor(async () => (await collapsed()) === true, { what: 'the side tabs collapsed' });
  await press('KeyS', 'S', 10);
  await waitFor(async () => (await collapsed()) === false, { what: 'the side tabs expanded' });
});
