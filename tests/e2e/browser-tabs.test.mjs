// Tabs of the browser in real engine views, browsing a loopback HTTP server. The engine maps
// every host name to 127.0.0.1, so named sites reach the server on this machine only.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { spawnSync } from 'node:child_process';
import { join } from 'node:path';
import { CDP, freePort, freshRoot, startProgram, connect, pageByLabel, evaluate, waitFor, cleanup, buildDir, dragOnto, openBrowser, seedSettings, sim } from './harness.mjs';

const browserExe = join(buildDir, 'browser', 'vyrebrowser');
const skip = !existsSync(browserExe) && 'vyrebrowser is not built';
const shots = process.env.VYRE_SCREENSHOT_DIR;

function dataFolder(root) {
  return join(root, 'Users', 'vyre', 'AppData', 'Local', 'Vyrebrowser');
}

async function loopbackServer(t) {
  const server = createServer((req, res) => {
    const page = (title, body = '') => {
      res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
      res.end(`<!doctype html><title>${title}</title><body style="font:24px sans-serif;background:#e8f4ea"><h1>${title}</h1>${body}</body>`);
    };
    if (req.url.startsWith('/closing')) return page('Closing', '<script>window.close()</script>');
    if (req.url.startsWith('/keys')) {
      return page(decodeURIComponent(req.url.slice('/keys/'.length)),
        "<script>window.__keys = []; addEventListener('keydown', (e) => __keys.push(e.key), true)</script>");
    }
    page('Loopback page', `<p>${req.headers.host}${req.url}</p>`);
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  t.after(() => server.close());
  return server.address().port;
}

// The engine view of a tab, by the address it shows.
async function tabTarget(port, prefix) {
  return waitFor(async () => {
    const targets = await CDP.List({ host: '127.0.0.1', port });
    return targets.find((x) => x.type === 'page' && x.url.startsWith(prefix)) || null;
  }, { what: `a tab showing ${prefix}` });
}


// Types into the address bar and submits. The window taking the focus once the page is ready
// can blur the bar between the two, so the typing is repeated until the tab left its new-tab page.
const api = (call) => `import(document.querySelector('script[type=module]').src).then((m) => m.api.${call})`;

async function typeAddress(page, text) {
  await waitFor(async () => {
    await typeOnce(page, text);
    return evaluate(page, `!document.querySelector('.tab.active .newtab') && !document.querySelector('.newtab')`);
  }, { what: `the address ${text} opened` });
}

async function typeOnce(page, text) {
  await evaluate(page, `(() => {
    const i = document.getElementById('address');
    i.focus();
    i.value = ${JSON.stringify(text)};
    i.dispatchEvent(new Event('input', { bubbles: true }));
    return true;
  })()`);
  await evaluate(page, `new Promise((r) => requestAnimationFrame(() => r(document.getElementById('address').form.requestSubmit())))`);
}

// The titles the window system has for the program's windows (_NET_WM_NAME), as a task bar or
// window switcher reads them.
function nativeTitles(pid) {
  const found = spawnSync('xdotool', ['search', '--pid', String(pid)], { encoding: 'utf8', timeout: 5000 });
  return (found.stdout || '').split('\n').filter(Boolean).map((w) => {
    const name = spawnSync('xprop', ['-id', w, '-notype', '_NET_WM_NAME'], { encoding: 'utf8', timeout: 5000, env: { ...process.env, LC_ALL: 'C.UTF-8' } });
    const m = /^_NET_WM_NAME = "(.*)"$/m.exec(name.stdout || '');
    return m ? m[1] : null;
  }).filter((x) => x !== null);
}
const xtools = spawnSync('xdotool', ['version']).status === 0 && spawnSync('xprop', ['-version']).status === 0;

async function screenshot(client, name) {
  if (!shots) return;
  mkdirSync(shots, { recursive: true });
  const { data } = await client.Page.captureScreenshot({ format: 'png' });
  writeFileSync(join(shots, name), Buffer.from(data, 'base64'));
}

test('a typed address opens a loopback page in a tab view, titled in the strip and the window', { skip: skip || (!xtools && 'xdotool or xprop is not installed') }, async (t) => {
  const server = await loopbackServer(t);
  const { root, port, page, browser } = await openBrowser(t, { loopback: true });
  const site = `http://site.example:${server}/hello`;
  await typeAddress(page, site);
  await waitFor(() => evaluate(page, `document.querySelector('.tab.active .tab-title').textContent === 'Loopback page'`),
    { what: 'the tab titled after its page' });
  // The window's title follows once the page has drawn the tab's: the one the window system shows.
  await waitFor(async () => nativeTitles(browser.pid).includes('Loopback page – Vyrebrowser'), { what: 'the window titled after the page' });
  assert.equal(await evaluate(page, 'document.title'), 'Loopback page – Vyrebrowser');
  await waitFor(() => evaluate(page, `!document.querySelector('.tab.active .tab-spinner')`), { what: 'the load to end' });

  const tab = await connect(port, await tabTarget(port, site));
  t.after(() => tab.close());
  assert.equal(await evaluate(tab, 'document.title'), 'Loopback page');
  assert.equal(await evaluate(tab, 'location.host'), `site.example:${server}`);
  // Do Not Track is on by default, before the page's own scripts.
  assert.equal(await evaluate(tab, 'navigator.doNotTrack'), '1');
  assert.equal(await evaluate(tab, 'navigator.globalPrivacyControl'), true);
  // No bridge: no channel transport, no label, no framework script.
  assert.equal(await evaluate(tab, `typeof qt === 'undefined' && globalThis.__vyreLabel === undefined && !('__VYRE__' in globalThis)`), true);

  // Neither the program's pages nor local files load from a web page.
  mkdirSync(dataFolder(root), { recursive: true });
  writeFileSync(join(dataFolder(root), 'probe.json'), '{"secret":1}');
  const loads = (url) => `new Promise((r) => {
    const i = document.createElement('img');
    i.onload = () => r('loaded');
    i.onerror = () => r('refused');
    i.src = ${JSON.stringify(url)};
    document.body.appendChild(i);
  })`;
  assert.equal(await evaluate(tab, loads('vyrebrowser://localhost/favicon.png')), 'refused');
  assert.equal(await evaluate(tab, `fetch('vyrebrowser://localhost/index.html').then(() => 'fetched', () => 'refused')`), 'refused');
  assert.equal(await evaluate(tab, `fetch('asset://localhost/' + ${JSON.stringify(join(dataFolder(root), 'probe.json'))}).then(() => 'fetched', () => 'refused')`), 'refused');
  await evaluate(tab, `(location.href = 'vyrebrowser://localhost/index.html', true)`);
  await new Promise((r) => setTimeout(r, 500));
  assert.equal(await evaluate(tab, 'location.href'), site);
  await screenshot(page, 'browser-tab-ui.png');
  await screenshot(tab, 'browser-tab-page.png');

  // Switching to a new tab hides the view; going back shows it again without a reload.
  await evaluate(page, `document.querySelector('.new-tab').click(), true`);
  await waitFor(() => evaluate(page, `!!document.querySelector('.newtab')`), { what: 'the new tab page' });
  await waitFor(() => evaluate(tab, `document.visibilityState === 'hidden'`), { what: 'the tab view hidden' });
  await waitFor(async () => nativeTitles(browser.pid).includes('New tab – Vyrebrowser'), { what: 'the window titled after the new tab' });
  await evaluate(page, `(document.querySelector('.tab').dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0 })), true)`);
  await waitFor(() => evaluate(tab, `document.visibilityState === 'visible'`), { what: 'the tab view shown again' });
  await waitFor(async () => nativeTitles(browser.pid).includes('Loopback page – Vyrebrowser'), { what: 'the window titled after the page again' });
});

// The shown tab of the start is made before the page asks for it; what it did meanwhile (its title,
// the end of its load) still reaches the strip and the bar, whether it came on the command line or
// from the saved session. The other saved tabs wait until they are shown.
test('the start\'s shown tab, from the command line or the saved session, is titled and stops loading', { skip }, async (t) => {
  const site = `http://127.0.0.1:${await loopbackServer(t)}`;
  const settled = (page) => waitFor(() => evaluate(page, `(() => {
    const tab = document.querySelector('.tab.active');
    return tab.querySelector('.tab-title').textContent === 'Loopback page' && !tab.querySelector('.tab-spinner') &&
      !document.querySelector('.address-progress');
  })()`), { what: 'the shown tab titled and loaded' });
  for (const start of ['command line', 'session']) {
    const root = freshRoot();
    let args = [`${site}/given`];
    if (start === 'session') {
      sim(root, 'init');
      mkdirSync(dataFolder(root), { recursive: true });
      const tabs = ['a', 'b', 'c'].map((n) => ({ url: `${site}/${n}`, title: `Saved ${n}`, favicon: '', pinned: false }));
      writeFileSync(join(dataFolder(root), 'session.json'), JSON.stringify({ tabs, active: 1 }));
      args = [];
    }
    const { page, port } = await openBrowser(t, { root, args });
    await settled(page);
    const loaded = (await CDP.List({ host: '127.0.0.1', port })).filter((x) => x.type === 'page' && x.url.startsWith(site));
    assert.deepEqual(loaded.map((x) => x.url), [start === 'session' ? `${site}/b` : `${site}/given`], start);
    if (start === 'session') {
      assert.deepEqual(await evaluate(page, `[...document.querySelectorAll('.tab .tab-title')].map((e) => e.textContent)`),
        ['Saved a', 'Loopback page', 'Saved c']);
    }
  }
});

test('a page that closes its window closes its tab', { skip }, async (t) => {
  const server = await loopbackServer(t);
  const { page } = await openBrowser(t, { loopback: true });
  await evaluate(page, `document.querySelector('.new-tab').click(), true`);
  await waitFor(() => evaluate(page, `document.querySelectorAll('.tab').length === 2`), { what: 'two tabs' });
  await typeAddress(page, `http://closing.example:${server}/closing`);
  await waitFor(() => evaluate(page, `document.querySelectorAll('.tab').length === 1`), { what: 'the closed tab gone' });
  assert.equal(await evaluate(page, `document.querySelector('.tab.active .tab-title').textContent`), 'New tab');
});

// Keys typed in a tab reach the browser only through the engine's input widget, so they are
// sent as X key events, not over the debugging protocol (whose input skips the accelerators).
const xdotool = spawnSync('xdotool', ['version']).status === 0;

test('Ctrl+Shift+Tab typed in a web page switches to the previous tab, and the page never sees it', { skip: skip || (!xdotool && 'xdotool is not installed') }, async (t) => {
  const server = await loopbackServer(t);
  const { port, page, browser } = await openBrowser(t, { loopback: true });
  await typeAddress(page, `http://first.example:${server}/keys/First`);
  await waitFor(() => evaluate(page, `document.querySelector('.tab.active .tab-title').textContent === 'First'`), { what: 'the first page' });
  await evaluate(page, `document.querySelector('.new-tab').click(), true`);
  await typeAddress(page, `http://second.example:${server}/keys/Second`);
  await waitFor(() => evaluate(page, `document.querySelector('.tab.active .tab-title').textContent === 'Second'`), { what: 'the second page' });
  const second = await connect(port, await tabTarget(port, `http://second.example:${server}/`));
  t.after(() => second.close());
  await waitFor(() => evaluate(second, `Array.isArray(window.__keys)`), { what: 'the page listening' });
  await evaluate(page, api(`invoke('tab_focus')`));
  await waitFor(() => evaluate(second, 'document.hasFocus()').then(async (focused) => {
    if (focused) return true;
    const found = spawnSync('xdotool', ['search', '--pid', String(browser.pid)], { encoding: 'utf8' }).stdout.trim().split('\n');
    for (const w of found.filter(Boolean)) spawnSync('xdotool', ['windowfocus', w]);
    await evaluate(page, api(`invoke('tab_focus')`));
    return false;
  }), { what: 'the keyboard in the second page' });
  // A plain key reaches the page: the path is live.
  spawnSync('xdotool', ['key', 'x']);
  await waitFor(() => evaluate(second, `__keys.includes('x')`), { what: 'a plain key in the page' });
  spawnSync('xdotool', ['key', 'ctrl+shift+Tab']);
  await waitFor(() => evaluate(page, `document.querySelector('.tab.active .tab-title').textContent === 'First'`),
    { what: 'the previous tab active' });
  assert.deepEqual(await evaluate(second, `__keys.filter((k) => k === 'Tab')`), []);
});

// Each new renderer (another site, an error page) brings the tab view a new input widget; the
// shortcuts follow it there, and stay on a page of the same site.
test('Ctrl+L and Ctrl+T typed in a page work after a same-site load, a cross-site load and an error page', { skip: skip || (!xdotool && 'xdotool is not installed') }, async (t) => {
  const server = await loopbackServer(t);
  const refused = await freePort();
  const { page, browser } = await openBrowser(t, { loopback: true });
  const tabs = () => evaluate(page, `document.querySelectorAll('.tab').length`);
  const addressFocused = () => evaluate(page, `document.activeElement?.id === 'address' && document.hasFocus()`);
  // The keyboard in the tab's view: the program's page has lost it to the view.
  const focusTab = () => waitFor(async () => {
    await evaluate(page, `(document.activeElement?.blur(), true)`);
    await evaluate(page, api(`invoke('tab_focus')`));
    await new Promise((r) => setTimeout(r, 100));
    if (!(await evaluate(page, 'document.hasFocus()'))) return true;
    const found = spawnSync('xdotool', ['search', '--pid', String(browser.pid)], { encoding: 'utf8' }).stdout.trim().split('\n');
    for (const w of found.filter(Boolean)) spawnSync('xdotool', ['windowfocus', w]);
    return false;
  }, { what: 'the keyboard in the tab' });
  const stages = [
    ['the first load', `http://one.example:${server}/keys/One`, 'One'],
    ['a same-site load', `http://one.example:${server}/keys/Again`, 'Again'],
    ['a cross-site load', `http://two.example:${server}/keys/Two`, 'Two'],
    ['an error page', `http://127.0.0.1:${refused}/`, null],
  ];
  for (const [what, url, title] of stages) {
    await typeAddress(page, url);
    await waitFor(() => evaluate(page, `!document.querySelector('.tab.active .tab-spinner')` + (title ? ` && document.querySelector('.tab.active .tab-title').textContent === ${JSON.stringify(title)}` : '')),
      { what: `${what} done` });
    const count = await tabs();
    await focusTab();
    spawnSync('xdotool', ['key', 'ctrl+l']);
    await waitFor(addressFocused, { what: `Ctrl+L after ${what}` });
    assert.equal(await tabs(), count, what);
    await focusTab();
    spawnSync('xdotool', ['key', 'ctrl+t']);
    await waitFor(async () => (await tabs()) === count + 1, { what: `Ctrl+T after ${what}` });
    await evaluate(page, `document.querySelector('.tab.active .tab-close').click(), true`);
    await waitFor(async () => (await tabs()) === count, { what: `the new tab closed after ${what}` });
  }
  await screenshot(page, 'browser-shortcuts-after-error.png');
});

test('with HTTPS-only on, a plain site is tried over HTTPS and the page tells it failed; loopback literals stay plain', { skip }, async (t) => {
  const server = await loopbackServer(t);
  const { port, page } = await openBrowser(t, { loopback: true });
  await evaluate(page, api(`invoke('boot').then((b) => m.api.kvSet('settings', { ...b.settings, privacy: { ...b.settings.privacy, httpsOnly: true } }))`));
  // The loopback server speaks plain HTTP only, so the upgraded attempt fails.
  await typeAddress(page, `http://plain.example:${server}/b`);
  await waitFor(() => evaluate(page, `document.querySelector('.notice')?.textContent.startsWith("plain.example doesn't support a secure connection")`),
    { what: 'the HTTPS-only notice' });
  // Allowed over HTTP for that site, the page loads plain and the site stays allowed.
  await evaluate(page, `[...document.querySelectorAll('.notice button')].find((b) => b.textContent === 'Load this site over HTTP').click(), true`);
  const allowed = await connect(port, await tabTarget(port, `http://plain.example:${server}/b`));
  await waitFor(() => evaluate(allowed, `document.title === 'Loopback page'`), { what: 'the site loaded over HTTP' });
  await allowed.close();
  assert.equal(await evaluate(page, api(`boot().then((b) => b.settings.sites['plain.example'].allowHttp)`)), true);
  await typeAddress(page, `http://127.0.0.1:${server}/c`);
  const plain = await connect(port, await tabTarget(port, `http://127.0.0.1:${server}/c`));
  t.after(() => plain.close());
  await waitFor(() => evaluate(plain, `document.readyState === 'complete'`), { what: 'the loopback address over HTTP' });
  assert.equal(await evaluate(page, `!!document.querySelector('.notice')`), false);
});

test('tabs dragged onto one another reorder; a side layout, stored or switched live, moves the tab area and collapsing widens it', { skip }, async (t) => {
  const server = await loopbackServer(t);
  const root = freshRoot();
  const site = `http://site.example:${server}/layout`;
  const order = (page) => evaluate(page, `[...document.querySelectorAll('.tab')].map((e) => e.title).join(' | ')`);
  // The tab view's size is the area the page last reported, and the page's content box is where
  // that area should be.
  const area = async (page, tab) => ({
    view: await evaluate(tab, `[innerWidth, innerHeight]`),
    content: await evaluate(page, `(() => { const r = document.querySelector('.content').getBoundingClientRect(); return [r.left, r.top, r.width, r.height].map(Math.round); })()`),
  });
  let top;
  {
    const { browser, page, port } = await openBrowser(t, { root, loopback: true });
    await typeAddress(page, site);
    await waitFor(() => evaluate(page, `document.querySelector('.tab.active .tab-title').textContent === 'Loopback page'`), { what: 'the page loaded' });
    const tab = await connect(port, await tabTarget(port, site));
    top = await area(page, tab);
    assert.deepEqual(top.view, top.content.slice(2));
    await tab.close();

    await evaluate(page, `document.querySelector('.new-tab').click(), true`);
    await typeAddress(page, 'vyre://history');
    await evaluate(page, `document.querySelector('.new-tab').click(), true`);
    await waitFor(() => evaluate(page, `document.querySelectorAll('.tab').length === 3`), { what: 'three tabs' });
    assert.equal(await order(page), 'Loopback page | History | New tab');
    await dragOnto(page, '.tab:nth-child(3)', '.tab:nth-child(1)');
    await waitFor(async () => (await order(page)) === 'New tab | Loopback page | History', { what: 'the last tab moved to the front' });
    await dragOnto(page, '.tab:nth-child(1)', '.tab:nth-child(2)');
    await waitFor(async () => (await order(page)) === 'Loopback page | New tab | History', { what: 'the first tab moved one on' });
    // A pinned tab stays in front of a tab dropped onto it.
    await evaluate(page, `document.querySelector('.tab:nth-child(3)').dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true })), true`);
    const pop = await pageByLabel(port, 'pop');
    await waitFor(() => evaluate(pop, `(() => { const b = [...document.querySelectorAll('.pop-item')].find((e) => e.textContent.includes('Pin')); return b ? (b.click(), true) : false; })()`),
      { what: 'the tab menu with Pin' });
    await pop.close();
    await waitFor(async () => (await order(page)) === 'History | Loopback page | New tab', { what: 'the pinned tab first' });
    await dragOnto(page, '.tab:nth-child(3)', '.tab:nth-child(1)');
    await waitFor(async () => (await order(page)) === 'History | New tab | Loopback page', { what: 'the dropped tab after the pinned one' });

    // Leave with the web page shown and the tabs down the left side.
    await evaluate(page, `(document.querySelector('.tab:nth-child(3)').dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0 })), true)`);
    await evaluate(page, api(`invoke('boot').then((b) => m.api.kvSet('settings', { ...b.settings, tabs: { ...b.settings.tabs, layout: 'left' } }))`));
    await waitFor(() => {
      const p = join(dataFolder(root), 'session.json');
      const saved = existsSync(p) && JSON.parse(readFileSync(p, 'utf8'));
      return saved && saved.active === 2 && saved.tabs.map((x) => `${x.url.replace(/:\d+/, '')}${x.pinned ? ' pinned' : ''}`).join() ===
        'vyre://history pinned,vyre://newtab,http://site.example/layout';
    }, { what: 'the reordered session saved' });
    await evaluate(page, `document.querySelector('.window-buttons .close').click(), true`).catch(() => {});
    assert.equal((await browser.exited).code, 0);
  }
  const { page, port } = await openBrowser(t, { root, loopback: true });
  assert.equal(await evaluate(page, `!!document.querySelector('.tab-side') && !document.querySelector('.titlebar .tabstrip')`), true);
  assert.equal(await evaluate(page, `document.querySelector('.tab-side-count').textContent`), 'Tabs · 3');
  // The pinned tab sits in the grid above the list, as an icon.
  assert.equal(await evaluate(page, `document.querySelectorAll('.tab-pinned-grid .tab.icon-only').length`), 1);
  const tab = await connect(port, await tabTarget(port, site));
  t.after(() => tab.close());
  const left = await waitFor(async () => {
    const a = await area(page, tab);
    return a.view[0] === a.content[2] && a.view[1] === a.content[3] && a;
  }, { what: 'the tab view in the area beside the side tabs' });
  assert.equal(left.content[0], top.content[0] + 220);
  assert.equal(left.view[0], top.view[0] - 220);
  assert.ok(left.view[1] > top.view[1], `${left.view[1]} > ${top.view[1]}`);
  await screenshot(page, 'browser-tabs-left.png');

  // Collapsing the side tabs leaves icons 56 pixels wide and gives the page the rest.
  await evaluate(page, `document.querySelector('.tab-side-collapse').click(), true`);
  await waitFor(async () => (await evaluate(tab, 'innerWidth')) === top.view[0] - 56, { what: 'the tab view widened' });
  assert.equal(await evaluate(page, `document.querySelectorAll('.tab-side .tab-title').length`), 0);
  assert.equal(await evaluate(page, api(`boot().then((b) => b.settings.tabs.collapsed)`)), true);
  await screenshot(page, 'browser-tabs-left-collapsed.png');

  // Switched live in the settings to the right side, the tab area follows when the page shows again.
  await evaluate(page, `document.querySelector('.tab-side-new').click(), true`);
  await typeAddress(page, 'vyre://settings#tabs');
  await waitFor(() => evaluate(page, `!!document.querySelector('[data-layout=right]')`), { what: 'the tab layout choices' });
  await evaluate(page, `document.querySelector('[data-layout=right]').click(), true`);
  await waitFor(() => evaluate(page, `!!document.querySelector('.browser.tabs-right .tab-side')`), { what: 'the tabs on the right' });
  await evaluate(page, `(document.querySelector('.tab[title="Loopback page"]').dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0 })), true)`);
  const right = await waitFor(async () => {
    const a = await area(page, tab);
    return a.view[0] === a.content[2] && a.view[1] === a.content[3] && a.content[0] === top.content[0] && a;
  }, { what: 'the tab view in the area left of the side tabs' });
  assert.equal(right.view[0], top.view[0] - 56);
  await screenshot(page, 'browser-tabs-right-collapsed.png');
});

// The address bar taken by a real click, Ctrl+L, Alt+D or F6 on a loaded page: what is typed then
// replaces the address. In the shell's light look, the new tab's search field and speed dials take
// the look's own colours (a picture with VYRE_SCREENSHOT_DIR).
test('typing after a click, Ctrl+L, Alt+D or F6 replaces the address; the new tab wears a light look', { skip: skip || (!xdotool && 'xdotool is not installed') }, async (t) => {
  const server = await loopbackServer(t);
  const root = freshRoot();
  sim(root, 'init');
  seedSettings(root, { theme: { name: 'White', accent: '#2f6bff', background: '#f4f5f7', surface: '#ffffff', foreground: '#16181d', muted: '#6b7280', border: '#dde1e7' } });
  const { page, browser } = await openBrowser(t, { root, loopback: true });

  await waitFor(() => evaluate(page, `!!document.querySelector('.newtab .nt-search input') && document.documentElement.dataset.tone === 'light'`),
    { what: 'the new tab in the light look' });
  const colours = await evaluate(page, `(() => {
    const rgb = (c) => c.match(/[\\d.]+/g).slice(0, 3).map(Number);
    const lum = ([r, g, b]) => (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255;
    const input = getComputedStyle(document.querySelector('.nt-search input'));
    return { text: lum(rgb(input.color)), field: lum(rgb(input.backgroundColor)) };
  })()`);
  assert.ok(colours.text < 0.3 && colours.field > 0.7, `the search field reads dark on light: ${JSON.stringify(colours)}`);
  await screenshot(page, 'browser-newtab-light.png');

  await typeAddress(page, `http://one.example:${server}/keys/One`);
  await waitFor(() => evaluate(page, `!document.querySelector('.tab.active .tab-spinner') && document.querySelector('.tab.active .tab-title').textContent === 'One'`),
    { what: 'the page loaded' });
  const address = () => evaluate(page, `document.getElementById('address').value`);
  const addressFocused = () => evaluate(page, `document.activeElement?.id === 'address' && document.hasFocus()`);
  const windows = () => spawnSync('xdotool', ['search', '--pid', String(browser.pid)], { encoding: 'utf8' }).stdout.trim().split('\n').filter(Boolean);
  const focusTab = () => waitFor(async () => {
    await evaluate(page, `(document.activeElement?.blur(), true)`);
    await evaluate(page, api(`invoke('tab_focus')`));
    await new Promise((r) => setTimeout(r, 100));
    if (!(await evaluate(page, 'document.hasFocus()'))) return true;
    for (const w of windows()) spawnSync('xdotool', ['windowfocus', w]);
    return false;
  }, { what: 'the keyboard in the tab' });
  const clickAddress = async () => {
    const [x, y] = await evaluate(page, `(() => {
      const r = document.getElementById('address').getBoundingClientRect();
      return [Math.round((r.x + r.width / 2) * devicePixelRatio), Math.round((r.y + r.height / 2) * devicePixelRatio)];
    })()`);
    const main = spawnSync('xdotool', ['search', '--onlyvisible', '--pid', String(browser.pid), '--name', 'Vyrebrowser$'], { encoding: 'utf8' }).stdout.trim().split('\n')[0];
    spawnSync('xdotool', ['mousemove', '--window', main, String(x), String(y), 'click', '1']);
  };
  const ways = [['a click', clickAddress], ['Ctrl+L', 'ctrl+l'], ['Alt+D', 'alt+d'], ['F6', 'F6']];
  for (const [what, way] of ways) {
    await focusTab();
    if (typeof way === 'string') spawnSync('xdotool', ['key', way]);
    else await way();
    await waitFor(addressFocused, { what: `the address bar taken by ${what}` });
    await waitFor(() => evaluate(page, `(() => {
      const i = document.getElementById('address');
      return i.selectionStart === 0 && i.selectionEnd === i.value.length && i.value.startsWith('http://one.example');
    })()`), { what: `the whole address selected after ${what}` });
    spawnSync('xdotool', ['type', '--delay', '20', 'typed words']);
    await waitFor(async () => (await address()) === 'typed words', { what: `the typing replacing the address after ${what}` }).catch(async (e) => {
      throw new Error(`${e.message} (the bar holds "${await address()}")`);
    });
    spawnSync('xdotool', ['key', 'Escape']);
    await waitFor(async () => !(await addressFocused()), { what: `Escape leaving the bar after ${what}` });
  }
});
