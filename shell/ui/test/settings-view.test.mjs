// The settings view mounted with a recording bridge: loading, page requests, keys, the arcade
// lock, sections left out, and an edit's save through the frame.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { after, test } from 'node:test';
import { h, render } from 'preact';
import { act } from 'preact/test-utils';
import { fakeBridge, settle } from './fakes.mjs';
import { bundleViews, installDom, installPageGlobals, src } from './dom.mjs';

const { document, window } = installDom();
installPageGlobals(window);
const mount = document.getElementById('root');

const { Settings, setBridge, setArcadeUnlocked } = await bundleViews(`export { default as Settings } from ${src('views/Settings.jsx')};
      export { setBridge } from ${src('lib/bridge.js')};
      export { setArcadeUnlocked } from ${src('views/settings/storage.js')};`);

async function flush() {
  await act(async () => {
    for (let i = 0; i < 8; i += 1) await settle();
  });
}

// Section modules arrive a few turns later; flushes until the page holds them.
async function sectionsDrawn() {
  for (let i = 0; i < 100 && !mount.querySelector('.st-page > *'); i += 1) await flush();
}

const record = {
  theme: { name: 'Nord', accent: '#88c0d0', background: '#2e3440', surface: '#3b4252', foreground: '#eceff4', muted: '#999999', border: '#444444', radius: 8, surfaces: {} },
  motion: { reduce: 'auto', off: [] },
  bar: { enabled: true, autohide: false, height: 32, modules: { left: [], center: [], right: [] } },
  home: { settingsBg: 'plain' },
  launcher: { hotkey: 'Right Shift' },
  wm: { tiling: false },
};

function mountSettings(t, { answer = () => null, pending = null, held = false } = {}) {
  let release;
  const loaded = new Promise((r) => (release = r));
  const bridge = fakeBridge({
    label: 'settings',
    answer: (name, args) => {
      if (name === 'get_settings') return held ? loaded.then(() => structuredClone(record)) : structuredClone(record);
      if (name === 'take_pending_tab') return pending;
      if (name === 'save_settings') return args.settings;
      return answer(name, args);
    },
  });
  setBridge(bridge);
  t.after(() => act(() => render(null, mount)));
  act(() => render(h(Settings), mount));
  return { bridge, release };
}

const heading = () => mount.querySelector('.st-head h1')?.textContent;
// linkedom has no KeyboardEvent: a plain event carrying the key does.
function keyEvent(keyName, handled = false) {
  const e = new window.Event('keydown', { bubbles: true, cancelable: true });
  Object.defineProperty(e, 'key', { value: keyName });
  if (handled) e.preventDefault();
  return e;
}
const key = (target, keyName, handled) => act(() => target.dispatchEvent(keyEvent(keyName, handled)));

test('the window shows Loading… until the record comes; a page request meanwhile still counts', async (t) => {
  const { bridge, release } = mountSettings(t, { held: true });
  await flush();
  assert.equal(mount.textContent, 'Loading…');
  act(() => bridge.emit('settings://tab', 'ap:bar'));
  release();
  await flush();
  assert.equal(heading(), 'Bar');
  act(() => bridge.emit('settings://tab', 'nowhere'));
  await flush();
  assert.equal(heading(), 'Home');
});

test('the pending tab opens its page; Escape hides unless the search box holds text', async (t) => {
  const { bridge } = mountSettings(t, { pending: 'sysinfo' });
  await flush();
  assert.equal(heading(), 'About this PC');
  const hides = () => bridge.calls.filter((c) => c.name === 'settings_hide').length;

  const box = mount.querySelector('.st-search input');
  box.value = 'motion';
  act(() => box.dispatchEvent(new window.Event('input', { bubbles: true })));
  assert.equal(mount.querySelector('.st-hit.on span').firstChild.textContent, 'Motion');
  box.focus();
  key(box, 'Escape');
  await flush();
  assert.equal(box.value, '');
  assert.equal(hides(), 0);

  key(document.body, 'Escape');
  assert.equal(hides(), 1);
  key(document.body, 'Escape', true);
  assert.equal(hides(), 1, 'an Escape something else handled is left alone');
});

// The page sets its chips on a timer once its sections are drawn; a later timer runs after it.
const chipsSet = () => new Promise((resolve) => setTimeout(resolve, 120)).then(flush);
const chipTitles = () => [...mount.querySelectorAll('.st-chip')].map((c) => c.textContent);

test('the chip row holds the page\'s own sections, not the sections inside them', async (t) => {
  mountSettings(t, { pending: 'account' });
  await flush();
  await sectionsDrawn();
  await chipsSet();
  assert.deepEqual(chipTitles(), ['Your account', 'Unlock code', 'Terms & Conditions', 'Account']);

  render(null, mount);
  mountSettings(t, { pending: 'updates' });
  await flush();
  await sectionsDrawn();
  await chipsSet();
  assert.equal(heading(), 'Updates & news');
  assert.ok(mount.querySelectorAll('.section .section[data-title]').length > 2, 'the releases are drawn as sections');
  assert.deepEqual(chipTitles(), [], 'one section of its own: no chip row');
});

test('locking the arcade while it is shown goes Home', async (t) => {
  setArcadeUnlocked(true);
  t.after(() => setArcadeUnlocked(false));
  const { bridge } = mountSettings(t, { pending: 'arcade' });
  await flush();
  assert.equal(heading(), 'Arcade');
  assert.ok(mount.querySelector('.st-nav-item[data-page=arcade]'));
  await sectionsDrawn();
  assert.ok(mount.querySelector('.arcade-home'), 'the arcade page draws its home');
  act(() => setArcadeUnlocked(false));
  await flush();
  assert.equal(heading(), 'Home');
  assert.equal(mount.querySelector('.st-nav-item[data-page=arcade]'), null);
  assert.equal(mount.querySelector('.arcade-home'), null);
  assert.ok(!bridge.calls.some((c) => c.name === 'log_page' && /The Arcade page is not available yet/.test(c.args.msg)));
});

test('a switch edit is saved 300 ms later and the title bar says Saved', async (t) => {
  const { bridge } = mountSettings(t, { pending: 'bar' });
  await flush();
  await sectionsDrawn();
  const titles = [...mount.querySelectorAll('.st-page .section-head h2')].map((e) => e.textContent);
  assert.deepEqual(titles, ['Top bar', 'Bar modules']);
  t.mock.timers.enable({ apis: ['setTimeout'] });
  const row = [...mount.querySelectorAll('.st-page .row')].find((r) => r.querySelector('.row-label span').textContent === 'Auto-hide');
  act(() => row.querySelector('[role=switch]').click());
  assert.equal(mount.querySelector('.st-status').textContent, 'Saving…');
  act(() => t.mock.timers.tick(299));
  assert.equal(bridge.calls.filter((c) => c.name === 'save_settings').length, 0);
  act(() => t.mock.timers.tick(1));
  t.mock.timers.reset();
  await flush();
  const saves = bridge.calls.filter((c) => c.name === 'save_settings');
  assert.equal(saves.length, 1);
  assert.equal(saves[0].args.settings.bar.autohide, true);
  assert.equal(mount.querySelector('.st-status').textContent, 'Saved');
});

test('a section whose module is missing is left out and the rest of the page is drawn', async (t) => {
  // The Optimise page is drawn from modules of several hands: whichever of its sections has no
  // module yet is left out and reported, the others drawn in order.
  const { pageById, sectionModuleName } = await import('../src/views/settings/pages.js');
  const page = pageById('optimise');
  const built = (title) => existsSync(new URL(`../src/views/settings/sections/${sectionModuleName(title)}.jsx`, import.meta.url));
  const { bridge } = mountSettings(t, { pending: 'optimise' });
  await flush();
  await sectionsDrawn();
  assert.deepEqual([...mount.querySelectorAll('.st-page .section-head h2')].map((e) => e.textContent), page.sections.filter(built));
  const reports = bridge.calls.filter((c) => c.name === 'log_page').map((c) => c.args.msg);
  for (const title of page.sections.filter((x) => !built(x))) {
    assert.ok(reports.includes(`The section "${title}" of the Optimise page is not available yet.`), title);
  }
});

test('the About page draws its cards, and no page falls back to the missing line', async (t) => {
  act(() => render(null, mount));
  mountSettings(t, { pending: 'about' });
  await flush();
  await sectionsDrawn();
  assert.equal(heading(), 'About this PC');
  assert.deepEqual([...mount.querySelectorAll('.st-page .about-card h2')].map((e) => e.textContent), ['This PC', 'Diagnostics', 'Log']);
  assert.equal(mount.querySelector('.st-missing'), null);
  act(() => render(null, mount));
  mountSettings(t, { pending: 'apps' });
  await flush();
  await sectionsDrawn();
  assert.equal(mount.querySelector('.st-missing'), null);
});
