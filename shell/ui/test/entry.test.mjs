import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';
import * as esbuild from 'esbuild';
import { parseHTML } from 'linkedom';
import { bridgePlugin } from '../../../framework/page/build.mjs';
import { viewsPlugin } from '../build.mjs';
import { settle } from './fakes.mjs';

const ui = join(dirname(fileURLToPath(import.meta.url)), '..');
let dir;

before(() => {
  dir = mkdtempSync(join(tmpdir(), 'vyre-entry-'));
  // The page's bridge, answered by whatever the test puts on the global.
  writeFileSync(
    join(dir, 'bridge.js'),
    'export const invoke = (n, a) => globalThis.__bridge.invoke(n, a);\n' +
      'export const listen = (n, c) => globalThis.__bridge.listen(n, c);\n' +
      'export const currentLabel = () => globalThis.__bridge.label;\n' +
      'export const prepare = () => {};\n',
  );
  writeFileSync(
    join(dir, 'Widget.js'),
    "import { h } from 'preact';\nexport default function Widget() { return h('div', { class: 'widget' }, 'clock'); }\n",
  );
});

after(() => rmSync(dir, { recursive: true, force: true }));

/* The entry script bundled into one classic script, with the given views,
   run against a small DOM for one window label. */
async function runEntry(label, views, answer = () => Promise.resolve(null), fonts = undefined) {
  const out = await esbuild.build({
    entryPoints: [join(ui, 'src', 'index.jsx')],
    bundle: true,
    write: false,
    format: 'iife',
    jsx: 'automatic',
    jsxImportSource: 'preact',
    nodePaths: [join(ui, 'node_modules')],
    logLevel: 'silent',
    plugins: [bridgePlugin(join(dir, 'bridge.js')), viewsPlugin(join(ui, 'src'), views, new Map())],
  });
  const { window, document } = parseHTML('<!doctype html><html><head></head><body><div id="root"></div></body></html>');
  const calls = [];
  window.console = { error() {}, warn() {}, log() {} };
  window.requestAnimationFrame = () => 0;
  const bridge = {
    label,
    invoke: (name, args) => (calls.push({ name, args }), answer(name)),
    listen: () => Promise.resolve(() => {}),
  };
  if (fonts) document.fonts = fonts;
  Object.assign(globalThis, { window, document, __bridge: bridge });
  new Function(out.outputFiles[0].text)();
  for (let i = 0; i < 5; i += 1) await settle();
  return { window, document, calls };
}

test('a view that is not built says so in its window, is reported once, and its Close closes the window', async () => {
  const { window, document, calls } = await runEntry('osd', []);
  const root = document.getElementById('root');
  assert.equal(root.querySelector('.view-missing-card p').textContent, 'The Osd view is not available yet.');
  assert.equal(document.documentElement.getAttribute('data-view'), 'osd');
  assert.deepEqual(calls, [{ name: 'log_page', args: { kind: 'error', msg: 'The Osd view is not available yet.' } }]);
  assert.equal(window.__vyreErrors.length, 1);
  assert.ok(document.getElementById('vyre-liquid').textContent.includes('html[data-liquid~="bar"]'));

  const close = [...root.querySelectorAll('button')];
  assert.deepEqual(close.map((b) => b.textContent), ['Close']);
  close[0].dispatchEvent(new window.Event('click', { bubbles: true }));
  await settle();
  assert.deepEqual(calls.at(-1), { name: 'window:close', args: {} });
});

test('a widget window mounts the widget view', async () => {
  const views = [{ name: 'Widget', script: join(dir, 'Widget.js'), style: null }];
  const { document, calls } = await runEntry('widget-clock', views);
  assert.equal(document.documentElement.getAttribute('data-view'), 'widget');
  assert.equal(document.getElementById('root').innerHTML, '<div class="widget">clock</div>');
  assert.deepEqual(calls, []);
});

test('an unknown label falls back to the settings view', async () => {
  const { calls } = await runEntry('no-such-window', []);
  assert.equal(calls.length, 1);
  assert.equal(calls[0].args.msg, 'The Settings view is not available yet.');
});

test('the login window asks what its view shows first while the view loads, and the view takes each answer once', async () => {
  const early = join(ui, 'src', 'lib', 'early.js');
  writeFileSync(
    join(dir, 'Login.js'),
    `import { h } from 'preact';\nimport { takeEarly } from ${JSON.stringify(early)};\n` +
      "const keys = ['settings', 'profile', 'terms', 'account'];\n" +
      "export default function Login() { const first = keys.map((k) => JSON.stringify(takeEarly(k))); " +
      "return h('div', { class: 'login' }, [...first, JSON.stringify(takeEarly('profile'))].join(' ')); }\n",
  );
  const answers = {
    get_settings: () => Promise.resolve({ revision: 1 }),
    profile_view: () => Promise.resolve({ exists: false }),
    terms_state: () => Promise.reject('The terms could not be read.'),
    account_state: () => Promise.resolve({ enabled: false }),
  };
  const { document, calls } = await runEntry('login', [{ name: 'Login', script: join(dir, 'Login.js'), style: null }], (name) => answers[name]());
  assert.deepEqual(calls.map((c) => c.name), ['get_settings', 'profile_view', 'terms_state', 'account_state']);
  assert.equal(
    document.querySelector('.login').textContent,
    '{"ok":true,"value":{"revision":1}} {"ok":true,"value":{"exists":false}} ' +
      '{"ok":false,"error":"The terms could not be read."} {"ok":true,"value":{"enabled":false}} null',
  );
});

test('the login view renders once the faces of its first frame have loaded or failed', async () => {
  writeFileSync(join(dir, 'Login.js'), "import { h } from 'preact';\nexport default function Login() { return h('div', { class: 'login' }, 'in'); }\n");
  for (const outcome of ['loaded', 'failed']) {
    const asked = [];
    let finish;
    const done = new Promise((resolve, reject) => {
      finish = () => (outcome === 'loaded' ? resolve([]) : reject(new Error('no face')));
    });
    const fonts = { load: (face) => (asked.push(face), done) };
    const { document } = await runEntry('login', [{ name: 'Login', script: join(dir, 'Login.js'), style: null }], undefined, fonts);
    assert.deepEqual(asked, ['400 1em Inter', '600 1em Inter'], outcome);
    assert.equal(document.querySelector('.login'), null, `${outcome}: nothing before the faces`);
    finish();
    for (let i = 0; i < 5; i += 1) await settle();
    assert.equal(document.querySelector('.login')?.textContent, 'in', outcome);
  }
});
