// The About this PC page: the system card from sysfetch, the version, the support report, its copy
// and log-folder buttons and the log lines, mounted with a recording bridge.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { h, render } from 'preact';
import { act } from 'preact/test-utils';
import { logLines, reportRows, reportText } from '../src/views/settings/aboutModel.js';
import { fakeBridge, settle } from './fakes.mjs';
import { bundleViews, installDom, src } from './dom.mjs';

const { document, window, mount } = installDom();
// The document here has no selection; the copy command stands in for the engine's.
window.HTMLTextAreaElement.prototype.select ??= () => {};
const { About, setBridge } = await bundleViews(`export { default as About } from ${src('views/settings/sections/about.jsx')};
      export { setBridge } from ${src('lib/bridge.js')};`);

const k_report = {
  bar: 'glass top', dock: true, gameMode: false, hotkey: 'Alt+Space', light: true,
  log: ['2026-12-17 03:40:01 [info] shell started', '2026-12-17 03:40:02 [info] bar shown'],
  look: 'Ocean', screen: '1920x1080 @ 100%', shape: 'round', signalRgb: false, tapOpens: 'launcher',
  vyreshell: '0.3.20', wallpaperEngine: false, widgets: ['clock', 'weather'], windows: '10.0.22631',
};
const k_facts = [
  { key: 'title', value: 'vyre@VYRE-PC' },
  { key: 'OS', value: 'Windows 11 Pro 23H2 x86_64' },
  { key: 'Shell', value: 'Vyreshell 0.3.20' },
];

async function flush() {
  await act(async () => {
    for (let i = 0; i < 6; i += 1) await settle();
  });
}
const text = () => mount.textContent.replace(/\s+/g, ' ');
const button = (label) => [...mount.querySelectorAll('button')].find((b) => b.textContent.trim() === label);

test('the report reads as rows; missing facts and a missing report show as such', () => {
  const rows = Object.fromEntries(reportRows(k_report));
  assert.deepEqual(
    [rows.Vyreshell, rows.Screen, rows.Look, rows.Dock, rows.Launcher, rows.Widgets, rows['Light mode'], rows.SignalRGB],
    ['0.3.20', '1920x1080 @ 100%', 'Ocean · round corners', 'On', 'Alt+Space · a tap opens launcher', 'clock, weather', 'On', 'Not installed'],
  );
  const bare = Object.fromEntries(reportRows({ screen: '', widgets: [], log: 'not a list' }));
  assert.deepEqual([bare.Windows, bare.Screen, bare.Widgets, bare.Look], ['—', 'Not found', 'None', '—']);
  assert.deepEqual(reportRows(null), []);
  assert.deepEqual(logLines({ log: ['a', 3, 'b'] }), ['a', 'b']);
  assert.deepEqual(JSON.parse(reportText(k_report)), k_report);
});

test('the page shows the card, the version, the report and the log, and its buttons work', async () => {
  const bridge = fakeBridge({
    answer: (name) => ({ sysfetch: k_facts, app_version: '0.3.20', diagnostics: k_report })[name] ?? null,
  });
  setBridge(bridge);
  let copied = null;
  document.execCommand = (what) => {
    copied = what === 'copy' ? document.querySelector('textarea').value : null;
    return true;
  };
  await act(() => render(h(About, {}), mount));
  await flush();
  const shown = text();
  for (const want of ['vyre@VYRE-PC', 'OS: Windows 11 Pro 23H2 x86_64', 'Shell: Vyreshell 0.3.20', 'Vyreshell 0.3.20',
    '1920x1080 @ 100%', 'clock, weather', 'shell started']) {
    assert.ok(shown.includes(want), want);
  }
  assert.ok(!/not available yet/i.test(shown));
  assert.equal(mount.querySelector('.about-log').textContent, k_report.log.join('\n'));

  await act(() => button('Copy diagnostics').click());
  assert.deepEqual(JSON.parse(copied), k_report);
  assert.ok(text().includes('Diagnostics copied.'));
  assert.equal(document.querySelector('textarea'), null, 'the copy area is gone');

  await act(() => button('Open log folder').click());
  assert.ok(bridge.calls.some((c) => c.name === 'open_log_folder'));
  await act(() => render(null, mount));
});

test('a failing report says why and leaves nothing to copy', async () => {
  setBridge(fakeBridge({
    answer: (name) => {
      if (name === 'diagnostics') throw new Error('The log file cannot be read.');
      return name === 'sysfetch' ? k_facts : '0.3.20';
    },
  }));
  await act(() => render(h(About, {}), mount));
  await flush();
  assert.ok(text().includes('The log file cannot be read.'));
  assert.equal(button('Copy diagnostics').disabled, true);
  assert.ok(text().includes('vyre@VYRE-PC'), 'the card still shows');
  await act(() => render(null, mount));
});
