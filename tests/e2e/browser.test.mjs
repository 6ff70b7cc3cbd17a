// The browser on a fresh stand-in: its page boots in the main window under its policy, stores its
// settings, and a second launch hands its addresses (a file path with a space among them) over.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { freePort, freshRoot, startProgram, run, pageByLabel, evaluate, waitFor, cleanup, buildDir, openBrowser } from './harness.mjs';

const browserExe = join(buildDir, 'browser', 'vyrebrowser');
const skip = !existsSync(browserExe) && 'vyrebrowser is not built';

function dataFolder(root) {
  return join(root, 'Users', 'vyre', 'AppData', 'Local', 'Vyrebrowser');
}


const api = (call) => `import(document.querySelector('script[type=module]').src).then((m) => m.api.${call})`;

test('the page boots in the main window, stores its settings and runs under its policy', { skip }, async (t) => {
  const { root, page } = await openBrowser(t);
  assert.equal(await evaluate(page, `document.querySelector('.tab.active .tab-title').textContent`), 'New tab');
  assert.match(await evaluate(page, `document.querySelector('.nt-greeting').textContent`), /^Good (night|morning|afternoon|evening)\.$/);
  assert.equal(await evaluate(page, `document.title`), 'New tab – Vyrebrowser');

  // The merged defaults are stored at the first start.
  const stored = await waitFor(() => {
    const p = join(dataFolder(root), 'settings.json');
    return existsSync(p) && JSON.parse(readFileSync(p, 'utf8'));
  }, { what: 'settings.json' });
  assert.equal(stored.privacy.blocker, 'balanced');
  assert.equal(stored.appearance.custom.name, 'Vyre Dark');

  // Seven directives as served; an inline script does not run.
  const policy = await evaluate(page, `document.querySelector('meta[http-equiv="Content-Security-Policy"]').content`);
  assert.equal(policy.split('; ').length, 7, policy);
  assert.match(policy, /script-src 'self' 'sha256-[A-Za-z0-9+/=]{44}'/);
  assert.equal(await evaluate(page, `(() => {
    window.__inlineRan = false;
    const s = document.createElement('script');
    s.textContent = 'window.__inlineRan = true';
    document.head.appendChild(s);
    return window.__inlineRan;
  })()`), false);
  // No connection leaves the page, not even to its own origin.
  assert.equal(await evaluate(page, `fetch('/index.html').then(() => 'fetched', () => 'blocked')`), 'blocked');

  // Local pictures load through the local-file scheme; other kinds and ".." paths do not.
  const pictures = join(root, 'Users', 'vyre', 'Pictures');
  mkdirSync(pictures, { recursive: true });
  const jpeg = await evaluate(page, `(() => { const c = document.createElement('canvas'); c.width = c.height = 4; return c.toDataURL('image/jpeg'); })()`);
  const bytes = Buffer.from(jpeg.split(',')[1], 'base64');
  writeFileSync(join(pictures, 'probe.jpg'), bytes);
  writeFileSync(join(pictures, 'probe.heic'), bytes);
  const loads = (path) => evaluate(page, `new Promise((r) => {
    const i = new Image();
    i.onload = () => r('loaded');
    i.onerror = () => r('failed');
    i.src = 'asset://localhost/' + encodeURIComponent(${JSON.stringify(path)});
  })`);
  assert.equal(await loads(join(pictures, 'probe.jpg')), 'loaded');
  assert.equal(await loads(join(pictures, 'probe.heic')), 'failed');
  assert.equal(await loads(pictures + '/../Pictures/probe.jpg'), 'failed');

  // The version comes from the manifest; the message box is not the page's to open.
  assert.equal(await evaluate(page, api(`boot().then((b) => b.version)`)), '0.1.6');
  assert.equal(await evaluate(page, api(`invoke('dialog:message', { message: 'x' }).then(() => 'ran', (e) => String(e))`)),
    'Command dialog:message not allowed by ACL');
  assert.equal(await evaluate(page, api(`invoke('window:maximize').then(() => 'ran', (e) => String(e))`)),
    'Command window:maximize not allowed by ACL');
});

test('a second launch hands its addresses to the running browser, a file path with a space encoded', { skip }, async (t) => {
  const { root, browser, page } = await openBrowser(t);
  const folder = join(root, 'pages');
  mkdirSync(folder, { recursive: true });
  const file = join(folder, 'a b.html');
  writeFileSync(file, '<title>local</title>');
  const second = run('vyrebrowser', { root, args: [file, '--flag'] });
  assert.equal(second.status, 0, second.stderr);
  const want = 'file://' + folder.split('/').map(encodeURIComponent).join('/') + '/a%20b.html';
  await waitFor(() => evaluate(page, `document.querySelectorAll('.tab').length === 2`), { what: 'a second tab' });
  assert.equal(await evaluate(page, `document.querySelector('.tab.active').title`), want);
  // The file opens in an engine view, which names the tab after the document.
  await waitFor(() => evaluate(page, `document.querySelector('.tab.active .tab-title').textContent === 'local'`),
    { what: 'the local file titled in its tab' });
  assert.equal(browser.exitCode, null);

  // A typed address leaves the bar, which shows the site's name.
  await evaluate(page, `(() => {
    const i = document.getElementById('address');
    i.focus();
    i.value = 'example.com';
    i.dispatchEvent(new Event('input', { bubbles: true }));
    return true;
  })()`);
  await evaluate(page, `new Promise((r) => requestAnimationFrame(() => r(document.getElementById('address').form.requestSubmit())))`);
  await waitFor(() => evaluate(page, `document.activeElement?.id !== 'address' && document.getElementById('address').value === 'example'`),
    { what: 'the address bar left' });
});

test('the close button saves the window geometry and ends with code 0', { skip }, async (t) => {
  const { root, browser, page } = await openBrowser(t);
  await evaluate(page, `document.querySelector('.window-buttons .close').click(), true`).catch(() => {});
  const { code } = await browser.exited;
  assert.equal(code, 0, browser.output);
  const saved = JSON.parse(readFileSync(join(dataFolder(root), 'window.json'), 'utf8'));
  assert.equal(saved.maximized, false);
  assert.equal(saved.w, 1320);
  assert.equal(saved.h, 860);
});

test('a restart restores the saved tabs and the saved window size', { skip }, async (t) => {
  const root = freshRoot();
  t.after(() => cleanup(root));
  {
    const { browser, page } = await openBrowser(t, { root });
    await evaluate(page, `document.querySelector('.new-tab').click(), true`);
    await evaluate(page, `document.querySelector('.new-tab').click(), true`);
    const saved = await waitFor(() => {
      const p = join(dataFolder(root), 'session.json');
      const s = existsSync(p) && JSON.parse(readFileSync(p, 'utf8'));
      return s && s.tabs.length === 3 && s;
    }, { what: 'the saved session' });
    assert.equal(saved.active, 2);
    assert.deepEqual(saved.tabs[0], { url: 'vyre://newtab', title: '', favicon: '', pinned: false });
    await evaluate(page, `document.querySelector('.window-buttons .close').click(), true`).catch(() => {});
    assert.equal((await browser.exited).code, 0);
  }
  const { page } = await openBrowser(t, { root });
  assert.equal(await evaluate(page, `document.querySelectorAll('.tab').length`), 3);
  assert.equal(await evaluate(page, `[...document.querySelectorAll('.tab')].findIndex((e) => e.classList.contains('active'))`), 2);
  assert.deepEqual(await evaluate(page, `[innerWidth, innerHeight]`), [1320, 860]);
});

test('a window saved maximised comes back maximised, with the stored compact toolbar at the bottom', { skip }, async (t) => {
  const root = freshRoot();
  mkdirSync(dataFolder(root), { recursive: true });
  writeFileSync(join(dataFolder(root), 'window.json'), JSON.stringify({ x: 10, y: 10, w: 900, h: 600, maximized: true }));
  writeFileSync(join(dataFolder(root), 'settings.json'), JSON.stringify({ toolbar: { position: 'bottom', compact: true } }));
  const { page } = await openBrowser(t, { root });
  assert.equal(await evaluate(page, api(`win.isMaximized()`)), true);
  const [bar, content, height] = await evaluate(page, `(() => {
    const r = (s) => document.querySelector(s).getBoundingClientRect();
    return [r('.toolbar').top, r('.content').bottom, r('.toolbar').height];
  })()`);
  assert.ok(bar >= content, `toolbar at ${bar}, content ends at ${content}`);
  assert.ok(height < 44, String(height));
});
