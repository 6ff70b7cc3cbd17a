// The Lighting tab mounted in the settings window with a recording bridge: what it shows by
// SignalRGB's state and what its send buttons hand to rgb_apply.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { h, render } from 'preact';
import { act } from 'preact/test-utils';
import { fakeBridge, settle } from './fakes.mjs';
import { bundleViews, installDom, installPageGlobals, src } from './dom.mjs';

const { document, window } = installDom();
installPageGlobals(window);
const mount = document.getElementById('root');
const tap = (el) => act(() => el.dispatchEvent(new window.Event('click')));

const { Settings, setBridge } = await bundleViews(`export { default as Settings } from ${src('views/Settings.jsx')};
      export { setBridge } from ${src('lib/bridge.js')};`);

async function flush() {
  await act(async () => {
    for (let i = 0; i < 8; i += 1) await settle();
  });
}

const record = {
  theme: { name: 'Nord', accent: '#88c0d0', background: '#2e3440', surface: '#3b4252', foreground: '#eceff4', muted: '#999999', border: '#444444', radius: 8, surfaces: {} },
  motion: { reduce: 'auto', off: [] },
  bar: { enabled: true, autohide: false, height: 32, modules: { left: [], center: [], right: [] } },
  home: { settingsBg: 'plain' },
  launcher: { hotkey: 'Right Shift' },
  wm: { tiling: false },
  rgbLast: 'Fire',
  rgbParams: { speed: '7' },
};

const effects = [
  { name: 'Fire', description: '', image: '', kind: 'built-in', requiresPro: false, tags: ['Effects'],
    settings: [{ id: 'speed', label: 'Speed', kind: 'number', min: 1, max: 10, values: [], default: '5' }] },
  { name: 'Rain', description: 'audio drops', image: '', kind: 'library', requiresPro: false, tags: [], settings: [] },
  { name: 'Aurora Pro', description: '', image: '', kind: 'library', requiresPro: true, tags: ['audio'], settings: [] },
];

async function mountLighting(t, status) {
  const bridge = fakeBridge({
    label: 'settings',
    answer: (name, args) => {
      if (name === 'get_settings') return structuredClone(record);
      if (name === 'take_pending_tab') return 'lighting';
      if (name === 'rgb_status') return status;
      if (name === 'rgb_effects') return effects;
      if (name === 'rgb_apply') return args.name === 'Rain' ? Promise.reject('That effect isn\'t in SignalRGB\'s list.') : null;
      return null;
    },
  });
  setBridge(bridge);
  t.after(() => act(() => render(null, mount)));
  act(() => render(h(Settings), mount));
  for (let i = 0; i < 100 && !mount.querySelector('.rgb-grid'); i += 1) await flush();
  return bridge;
}

const section = (title) => mount.querySelector(`.section[data-title="${title}"]`);
const button = (root, text) => [...root.querySelectorAll('button')].find((b) => b.textContent.trim() === text);
const applies = (bridge) => bridge.calls.filter((c) => c.name === 'rgb_apply').map((c) => c.args);

test('installed but closed: every send button is off and the open button on', async (t) => {
  await mountLighting(t, { installed: true, running: false, api: 'off' });
  const head = section('RGB lighting');
  assert.equal(button(head, 'Open SignalRGB').disabled, false);
  assert.match(head.textContent, /SignalRGB isn't running\. Open it/);
  const sends = [...mount.querySelectorAll('.rgb-preset, .rgb-colour .btn.primary, .rgb-custom .btn.primary, .rgb-card .btn.primary')];
  assert.ok(sends.length > 16);
  assert.ok(sends.every((b) => b.disabled));
});

test('running: chips, presets with the theme and cards by kind; a send reports back', async (t) => {
  const bridge = await mountLighting(t, { installed: true, running: true, api: 'locked' });
  const head = section('RGB lighting');
  assert.match(head.textContent, /SignalRGB running/);
  assert.match(head.textContent, /Last sent: Fire/);
  assert.match(head.textContent, /Free version/);
  assert.match(head.textContent, /only in SignalRGB Pro's API/);

  tap(button(section('Presets'), 'Theme waveSide To Side'));
  await flush();
  assert.deepEqual(applies(bridge).at(-1), {
    name: 'Side To Side',
    params: { color1: '#88c0d0', color2: '#999999', direction: 'Side to Side', speed: '10' },
  });
  assert.match(head.textContent, /"Theme wave" sent to SignalRGB\./);

  // The customised effect starts from what was last sent to it.
  const pick = section('Customise an effect').querySelector('select');
  for (const o of pick.querySelectorAll('option')) o.toggleAttribute('selected', o.value === 'Fire');
  act(() => pick.dispatchEvent(new window.Event('change')));
  tap(button(section('Customise an effect'), 'Apply Fire'));
  await flush();
  assert.deepEqual(applies(bridge).at(-1), { name: 'Fire', params: { speed: '7' } });

  const cards = [...mount.querySelectorAll('.rgb-card')];
  assert.equal(cards.length, 3);
  assert.ok(cards[0].classList.contains('current'));
  assert.ok(button(cards[0], 'Customise'));
  assert.equal(button(cards[1], 'Customise'), undefined);
  assert.equal(button(cards[2], 'Apply').disabled, true);
  tap(button(cards[1], 'Apply'));
  await flush();
  assert.match(head.textContent, /That effect isn't in SignalRGB's list\./);

  const search = mount.querySelector('.rgb-search');
  search.value = 'rain AUDIO';
  act(() => search.dispatchEvent(new window.Event('input')));
  assert.deepEqual([...mount.querySelectorAll('.rgb-card b')].map((b) => b.textContent), ['Rain']);
  search.value = 'nothing';
  act(() => search.dispatchEvent(new window.Event('input')));
  assert.match(section('All effects').textContent, /No effects match\./);
  assert.match(section('All effects').textContent, /3 effects: SignalRGB's built-ins/);
});

test('not installed: the notice and a disabled open button', async (t) => {
  await mountLighting(t, { installed: false, running: false, api: 'off' });
  const head = section('RGB lighting');
  assert.equal(button(head, 'Open SignalRGB').disabled, true);
  assert.match(head.textContent, /SignalRGB isn't installed\. Get it free from https:\/\/signalrgb\.com, then come back here\./);
});
