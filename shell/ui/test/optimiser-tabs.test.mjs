// The optimiser's Display and Game profiles tabs mounted with a recording bridge.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { h, render } from 'preact';
import { act } from 'preact/test-utils';
import { fakeBridge, settle } from './fakes.mjs';
import { bundleViews, installDom, src } from './dom.mjs';

const { document, window } = installDom();
globalThis.addEventListener = window.addEventListener.bind(window);
globalThis.removeEventListener = window.removeEventListener.bind(window);
globalThis.Event = window.Event;
globalThis.requestAnimationFrame = (fn) => setTimeout(fn, 0);
globalThis.cancelAnimationFrame = (id) => clearTimeout(id);
const mount = document.getElementById('root');

const { DisplayTab, GameProfilesTab, setBridge } = await bundleViews(`
  export { default as DisplayTab } from ${src('views/optimiser/DisplayTab.jsx')};
  export { default as GameProfilesTab } from ${src('views/optimiser/GameProfilesTab.jsx')};
  export { setBridge } from ${src('lib/bridge.js')};`);

async function flush() {
  await act(async () => {
    for (let i = 0; i < 8; i += 1) await settle();
  });
}

const monitors = {
  monitors: [
    {
      device: '\\\\.\\DISPLAY1',
      name: 'Generic PnP Monitor',
      primary: true,
      current: { width: 1920, height: 1080, hz: 60 },
      scaling: 'default',
      modes: [
        { width: 1920, height: 1080, hz: 144 },
        { width: 1920, height: 1080, hz: 60 },
        { width: 1280, height: 960, hz: 75 },
        { width: 1280, height: 960, hz: 60 },
      ],
    },
  ],
  saved: { width: 1920, height: 1080, hz: 60 },
};

function mountTab(t, view, answer = () => null) {
  const bridge = fakeBridge({
    label: 'optimiser',
    answer: (name, args) => (name === 'display_monitors' ? structuredClone(monitors) : answer(name, args)),
  });
  setBridge(bridge);
  t.after(() => act(() => render(null, mount)));
  act(() => render(h(view), mount));
  return bridge;
}

const button = (text) => [...mount.querySelectorAll('button')].find((b) => b.textContent.trim() === text);
async function choose(select, value) {
  Object.defineProperty(select, 'value', { configurable: true, get: () => value });
  await act(() => select.dispatchEvent(new window.Event('change')));
  await flush();
}

test('the Display tab tries the chosen mode and keeps it', async (t) => {
  const bridge = mountTab(t, DisplayTab);
  await flush();
  assert.match(mount.textContent, /Desktop mode saved in Windows: 1920×1080 @ 60 Hz/);
  assert.match(mount.textContent, /\\\\\.\\DISPLAY1 · now 1920×1080 @ 60 Hz · default/);
  const [res, rate] = mount.querySelectorAll('.display-card select');
  await choose(res, '1280×960');
  assert.deepEqual([...rate.querySelectorAll('option')].map((o) => o.textContent), ['75 Hz', '60 Hz']);
  await act(() => button('Apply…').click());
  await flush();
  const tried = bridge.calls.find((c) => c.name === 'display_try');
  assert.deepEqual(tried.args, { device: '\\\\.\\DISPLAY1', mode: { width: 1280, height: 960, hz: 75 }, scaling: 'default' });
  assert.match(mount.querySelector('.modal').textContent, /1280×960 @ 75 Hz\. Reverting in 15 s unless you keep them\./);
  assert.equal(button('Apply…').disabled, true);
  await act(() => button('Keep changes').click());
  await flush();
  assert.deepEqual(bridge.calls.find((c) => c.name === 'display_keep').args, tried.args);
  assert.equal(mount.querySelector('.modal'), null);
  assert.match(mount.textContent, /Saved 1280×960 @ 75 Hz as your desktop mode\. "Undo all changes" can put the old one back\./);
});

test('the Display tab shows refusals and the shell revert', async (t) => {
  const bridge = mountTab(t, DisplayTab, (name) => {
    if (name === 'display_try') throw 'Windows refused 1920×1080 @ 60 Hz (code -2)';
    return null;
  });
  await flush();
  await act(() => button('Apply…').click());
  await flush();
  assert.match(mount.querySelector('.notice.error').textContent, /code -2/);
  assert.equal(mount.querySelector('.modal'), null);
  await act(() => bridge.emit('display://reverted', null));
  await flush();
  assert.match(mount.textContent, /No answer, so the previous mode is back\./);
});

test('the Game profiles form follows its rules and adds a profile', async (t) => {
  const record = { games: [] };
  const bridge = mountTab(t, GameProfilesTab, (name, args) => {
    if (name === 'get_settings') return structuredClone(record);
    if (name === 'save_settings') return args.settings;
    if (name === 'running_games') return ['Cs2.EXE'];
    return null;
  });
  await flush();
  assert.match(mount.textContent, /No profiles yet\./);
  // The default form asks for 1440×1080, which the driver does not offer.
  assert.match(mount.textContent, /Your graphics driver doesn't offer 1440×1080 yet/);
  assert.equal(mount.querySelector('.chip.on').textContent, 'VALORANT');
  await act(() => button('Counter-Strike 2').click());
  await flush();
  assert.equal(mount.querySelector('.profile-exe').value, 'cs2.exe');
  assert.equal(mount.querySelector('.chip.on').textContent, 'Counter-Strike 2');

  const exe = mount.querySelector('.profile-exe');
  exe.value = 'cs2.ex';
  await act(() => exe.dispatchEvent(new window.Event('input')));
  await flush();
  assert.equal(button('Add profile').disabled, true);
  exe.value = '  cs2.exe ';
  await act(() => exe.dispatchEvent(new window.Event('input')));
  const pick = [...mount.querySelectorAll('select')].find((s) => s.querySelector('option')?.textContent === 'or pick…');
  await choose(pick, '1280×960');
  assert.doesNotMatch(mount.textContent, /doesn't offer/);
  assert.equal(button('Add profile').disabled, false);
  await act(() => button('Add profile').click());
  let saved;
  for (let i = 0; i < 200 && !saved; i += 1) {
    await flush();
    await new Promise((r) => setTimeout(r, 10));
    saved = bridge.calls.find((c) => c.name === 'save_settings');
  }
  assert.ok(saved, 'the settings were saved');
  assert.deepEqual(saved.args.settings.games, [
    { name: 'Counter-Strike 2', exe: 'cs2.exe', width: 1280, height: 960, hz: 0, scaling: 'stretch', foregroundOnly: false, enabled: true },
  ]);
});
