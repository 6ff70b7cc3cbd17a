// The release notes, the update card's words and the three update views mounted with a
// recording bridge.
import assert from 'node:assert/strict';
import { after, test } from 'node:test';
import { h, render } from 'preact';
import { act } from 'preact/test-utils';
import { closeAfterSeen, earlierReleases, formatReleaseDate, k_releases } from '../src/lib/changelog.js';
import { offersUpdate, progressPercent, updateCard } from '../src/lib/updateCard.js';
import { k_catalogue } from '../src/lib/widgetCatalogue.js';
import { fakeBridge, settle } from './fakes.mjs';
import { bundleViews, installDom, src } from './dom.mjs';

const { document, window, mount } = installDom();
const { WhatsNew, Updates, updatesDesc, Vyrebrowser, setBridge } = await bundleViews(`export { default as WhatsNew } from ${src('views/WhatsNew.jsx')};
      export { default as Updates, desc as updatesDesc } from ${src('views/settings/sections/updates.jsx')};
      export { default as Vyrebrowser } from ${src('views/settings/sections/vyrebrowser.jsx')};
      export { setBridge } from ${src('lib/bridge.js')};`);

test('the release notes hold every release with the newest first', () => {
  assert.equal(k_releases.length, 29);
  const items = k_releases.flatMap((r) => r.items);
  assert.equal(items.length, 118);
  assert.equal(items.filter((i) => i.go).length, 51);
  assert.equal(k_releases[0].version, '0.3.20');
  assert.deepEqual(
    k_releases[0].items.map((i) => [i.icon, i.title, i.go?.open_settings ?? null]),
    [
      ['grid', 'Six new widgets', 'widgets'],
      ['palette', 'New widget looks', 'widgets'],
      ['user', 'Touchscreens work properly', null],
      ['dock', 'The Win key stays yours', 'start'],
      ['bolt', 'Light mode does more', 'home'],
      ['play', 'Ten new games in the secret corner', null],
    ],
  );
  assert.deepEqual(
    earlierReleases().map((r) => r.version),
    ['0.3.17', '0.3.16', '0.3.15', '0.3.14', '0.3.13', '0.3.12'],
  );
  assert.equal(formatReleaseDate('2026-11-23.1', 'en-GB'), '23 November 2026');
  assert.equal(formatReleaseDate('', 'en-GB'), '');
});

test('the newest notes promise only widgets the gallery has', () => {
  const note = k_releases[0].items.find((i) => i.title === 'Six new widgets').text.toLowerCase();
  const kinds = new Set(k_catalogue.map((e) => e.kind));
  for (const [said, kind] of [['timers', 'countdown'], ['world clock', 'worldclock'], ['moon phase', 'moon']]) {
    assert.ok(note.includes(said), said);
    assert.ok(kinds.has(kind), kind);
  }
  assert.ok(!note.includes('quote') && !kinds.has('quote'), 'no quote widget is promised');
});

test('the update card follows the info, the progress and the switch', () => {
  const newer = { current: '0.3.20', latest: '0.3.21', newer: true, title: 'Sharper', date: '', size: 13107200, ready: false };
  const cases = [
    [{ info: null, version: '0.3.20' }, 'Vyreshell 0.3.20', 'Press Check to look for a new version.', 'Check', null],
    [{ info: { ...newer, newer: false, latest: '0.3.20' }, version: '0.3.20' }, 'Vyreshell 0.3.20 is up to date',
      'Checked just now. The newest version is 0.3.20.', 'Check', null],
    [{ info: newer, version: '0.3.20' }, 'Version 0.3.21 is out: Sharper', 'You have 0.3.20. 12.5 MB download.', 'Update now', null],
    [{ info: { ...newer, title: '', size: 0 } }, 'Version 0.3.21 is out', 'You have 0.3.20. ', 'Update now', null],
    [{ info: newer, progress: { done: 1, total: 0 } }, 'Version 0.3.21 is out: Sharper', 'You have 0.3.20. Downloading… 0%', 'Update now', 3],
    [{ info: newer, progress: { done: 45, total: 100 }, busy: 'installing' }, 'Version 0.3.21 is out: Sharper',
      'You have 0.3.20. Downloading… 45%', 'Downloading 45%', 45],
    [{ info: { ...newer, ready: true }, progress: { done: 5, total: 10 }, auto: true, busy: 'installing' },
      'Version 0.3.21 is out: Sharper', "You have 0.3.20. It's downloaded and goes on the next time you're away from the PC.",
      'Starting…', null],
    [{ info: { ...newer, ready: true }, auto: false }, 'Version 0.3.21 is out: Sharper', "You have 0.3.20. It's downloaded and ready.",
      'Update now', null],
    [{ info: null, busy: 'checking', version: '0.3.20' }, 'Vyreshell 0.3.20', 'Press Check to look for a new version.', 'Checking…', null],
    // a setup that left the version unchanged: put aside, never offered again; a later one is
    [{ info: { ...newer, dropped: '0.3.21' }, version: '0.3.20' }, "Version 0.3.21 didn't install",
      "Its setup left 0.3.20 in place, so that update was put aside. The next version will be offered when it's out.", 'Check', null],
    [{ info: { ...newer, newer: false, latest: '0.3.20', dropped: '0.3.21' } }, "Version 0.3.21 didn't install",
      "Its setup left 0.3.20 in place, so that update was put aside. The next version will be offered when it's out.", 'Check', null],
    [{ info: { ...newer, latest: '0.3.22', dropped: '0.3.21' }, version: '0.3.20' }, 'Version 0.3.22 is out: Sharper',
      'You have 0.3.20. 12.5 MB download.', 'Update now', null],
  ];
  for (const [input, bold, muted, action, bar] of cases) {
    const card = updateCard(input);
    assert.deepEqual([card.bold, card.muted, card.action, card.bar], [bold, muted, action, bar], JSON.stringify(input));
  }
  // The side bar's mark follows the same rule: the version put aside is not offered.
  assert.equal(offersUpdate(newer), true);
  assert.equal(offersUpdate({ ...newer, dropped: '0.3.21' }), false);
  assert.equal(offersUpdate({ ...newer, latest: '0.3.22', dropped: '0.3.21' }), true);
  assert.equal(offersUpdate(null), false);
  assert.equal(progressPercent({ done: 1, total: 200 }), 1); // 0.5 rounds up
  assert.equal(progressPercent({ done: 1, total: 201 }), 0);
});

test("what's new closes after storing the tag, and also when storing fails", async () => {
  for (const fails of [false, true]) {
    const steps = [];
    await closeAfterSeen({
      seen: async () => {
        steps.push('seen');
        if (fails) throw 'Access is denied. (os error 5)';
      },
      close: async () => steps.push('close'),
      log: async (msg) => steps.push(`log ${msg}`),
    });
    assert.deepEqual(
      steps,
      fails ? ['seen', 'log whats_new_seen failed: Access is denied. (os error 5)', 'close'] : ['seen', 'close'],
    );
  }
});

async function flush() {
  await act(async () => {
    for (let i = 0; i < 6; i += 1) await settle();
  });
}
async function show(vnode) {
  await act(() => render(vnode, mount));
  await flush();
}
const text = () => mount.textContent.replace(/\s+/g, ' ');
const button = (label) => [...mount.querySelectorAll('button')].find((b) => b.textContent.trim() === label);

test("what's new shows the newest items and stores the tag on Enter", async () => {
  const bridge = fakeBridge({
    label: 'whatsnew',
    answer: (name) => {
      if (name === 'whats_new_release') return '2026-11-23.1';
      if (name === 'whats_new_seen') throw 'The settings file could not be written.';
      return null;
    },
  });
  setBridge(bridge);
  await show(h(WhatsNew, null));
  assert.match(text(), /Made for school laptops/);
  assert.match(text(), /Six new widgets/);
  assert.match(text(), /Earlier updates/);
  assert.match(text(), /Version 0\.3\.20\. See every update in Settings → Updates & news\./);
  const enter = new window.Event('keydown');
  enter.key = 'Enter';
  await act(() => window.dispatchEvent(enter));
  await flush();
  const names = bridge.calls.map((c) => c.name);
  assert.deepEqual(names.slice(-3), ['whats_new_seen', 'log_page', 'window:close']);
  await act(() => render(null, mount));
});

test('the updates page checks, follows the download and switches automatic updates', async () => {
  const info = { current: '0.3.20', latest: '0.3.21', newer: true, title: 'Sharper', date: '2026-12-01', size: 2048, ready: false };
  let installs = 0;
  const bridge = fakeBridge({
    label: 'settings',
    answer: (name) => {
      if (name === 'app_version') return '0.3.20';
      if (name === 'update_status') return null;
      if (name === 'update_check') return info;
      if (name === 'update_install') {
        installs += 1;
        if (installs === 1) throw 'The download failed (404).';
        return new Promise(() => {});
      }
      return null;
    },
  });
  setBridge(bridge);
  const edits = [];
  const settings = { manualUpdates: false };
  await show(h(Updates, { settings, set: (path, value) => edits.push([path, value]) }));
  assert.match(text(), /Press Check to look for a new version\./);
  await act(() => button('Check').click());
  await flush();
  assert.match(text(), /Version 0\.3\.21 is out: Sharper/);
  assert.match(text(), /2 KB download\./);
  await act(() => button('Update now').click());
  await flush();
  assert.match(text(), /The download failed \(404\)\./);
  await act(() => button('Update now').click());
  await flush();
  await act(() => bridge.emit('update://progress', { done: 50, total: 100 }));
  assert.match(text(), /Downloading 50%/);
  assert.match(text(), /Vyreshell will close for a moment/);
  await act(() => bridge.emit('update://ready', { ...info, ready: true }));
  assert.match(text(), /It's downloaded and goes on the next time you're away from the PC\./);
  assert.equal(mount.querySelector('.up-bar'), null);
  assert.match(text(), /Newest/);
  await act(() => mount.querySelector('[role="switch"]').click());
  assert.deepEqual(edits, [[['manualUpdates'], true]]);
  assert.equal(updatesDesc({ settings: { manualUpdates: true } }).startsWith('Vyreshell tells you'), true);
  await act(() => render(null, mount));
});

test('the browser page installs, pins and uninstalls', async () => {
  const installed = { installed: true, version: '0.1.5', path: '/x/vyrebrowser.exe', bundled: true, bundledVersion: '0.1.6', running: false };
  const missing = { ...installed, installed: false, version: '' };
  let state = missing;
  let release;
  const bridge = fakeBridge({
    label: 'settings',
    answer: (name) => {
      if (name === 'vyrebrowser_status') return state;
      if (name === 'vyrebrowser_install') return new Promise((r) => (release = () => r((state = installed))));
      if (name === 'vyrebrowser_uninstall') return (state = missing);
      if (name === 'app_for_window') return { name: 'Vyrebrowser', appId: 'vb' };
      return null;
    },
  });
  setBridge(bridge);
  const edits = [];
  const settings = { dock: { pinned: [] } };
  await show(h(Vyrebrowser, { settings, set: (path, value) => edits.push([path, value]) }));
  assert.match(text(), /Not installed/);
  assert.match(text(), /Installs for your account only \(no admin needed\), version 0\.1\.6\. Nothing is downloaded\./);
  await act(() => button('Install').click());
  await flush();
  assert.match(text(), /Starting…/);
  await act(() => bridge.emit('vyrebrowser://progress', { pct: 42, stage: 'Installing…' }));
  assert.equal(mount.querySelector('.vb-track > span').style.width, '42%');
  await act(() => release());
  await flush();
  assert.match(text(), /Vyrebrowser is installed\. It's in the Start menu and the launcher\./);
  assert.match(text(), /Installed · 0\.1\.5/);
  assert.ok(button('Update to 0.1.6'));
  await act(() => button('Pin to dock').click());
  await flush();
  assert.deepEqual(edits.at(-1), [['dock', 'pinned'], [{ name: 'Vyrebrowser', appId: 'vb' }]]);
  await act(() => button('Open').click());
  await act(() => button('Uninstall').click());
  assert.match(text(), /Uninstall Vyrebrowser\?/);
  await act(() => [...mount.querySelectorAll('.modal button')].find((b) => b.textContent === 'Uninstall').click());
  await flush();
  assert.match(text(), /Vyrebrowser was removed\./);
  assert.ok(bridge.calls.some((c) => c.name === 'vyrebrowser_open'));
  await act(() => render(null, mount));
});
