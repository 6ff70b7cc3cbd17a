// The views mounted on a page with a recording bridge: what reaches the
// native side and what the user reads.
import assert from 'node:assert/strict';
import { after, test } from 'node:test';
import { h, options, render } from 'preact';
import { act } from 'preact/test-utils';
import { fakeBridge, settle } from './fakes.mjs';
import { bundleViews, installDom, src } from './dom.mjs';

const { document, window, mount } = installDom();
// linkedom lays nothing out; the tour card reads its layout height.
Object.defineProperty(window.HTMLElement.prototype, 'offsetHeight', { configurable: true, get: () => 180 });

const loaded = await bundleViews(`export { default as Osd } from ${src('views/Osd.jsx')};
      export { default as ControlCentre } from ${src('views/ControlCentre.jsx')};
      export { default as Bar } from ${src('views/Bar.jsx')};
      export { default as Tutorial } from ${src('views/Tutorial.jsx')};
      export { setBridge } from ${src('lib/bridge.js')};`);
const { Osd, ControlCentre, Bar, Tutorial, setBridge } = loaded;

async function flush() {
  await act(async () => {
    for (let i = 0; i < 6; i += 1) await settle();
  });
}

const theme = { accent: '#4fb3ff', background: '#0d1117', surface: '#161b22', foreground: '#e6edf3', surfaces: {} };

test('the OSD shows the payload osd_last kept, then each osd://show, and hides its window after the fade', async (t) => {
  const bridge = fakeBridge({
    label: 'osd',
    answer: (name) => {
      if (name === 'get_settings') return { theme };
      if (name === 'osd_last') return { kind: 'volume', value: -1, muted: true };
      return null;
    },
  });
  setBridge(bridge);
  t.after(() => act(() => render(null, mount)));
  act(() => render(h(Osd), mount));
  await flush();
  assert.equal(mount.querySelector('.osd-number').textContent, 'muted');

  t.mock.timers.enable({ apis: ['setTimeout'] });
  act(() => bridge.emit('osd://show', { kind: 'saved', text: '<b>Widgets saved to Ocean</b>' }));
  assert.equal(mount.querySelector('.osd-text').textContent, '<b>Widgets saved to Ocean</b>');
  assert.equal(mount.querySelector('.osd-text b'), null);
  const hides = () => bridge.calls.filter((c) => c.name === 'window:hide').length;
  act(() => t.mock.timers.tick(2600));
  assert.ok(mount.querySelector('.osd-pill.osd-out'));
  assert.equal(hides(), 0);
  act(() => t.mock.timers.tick(300));
  assert.equal(hides(), 1);
});

test('a failing sound switch reverts and shows the text; quick looks stay hidden while looks_list fails', async (t) => {
  const bridge = fakeBridge({
    label: 'control',
    answer: (name) => {
      if (name === 'get_settings') return { theme, home: { gameMode: false }, starredLooks: [] };
      if (name === 'control_state') {
        return { airplane: false, dnd: false, keepAwake: false, micMuted: null, muted: false, radios: { wifi: true, bluetooth: null }, power: [null, false, false] };
      }
      if (name === 'set_volume' || name === 'looks_list') throw `${name} is not available yet.`;
      return null;
    },
  });
  setBridge(bridge);
  t.after(() => act(() => render(null, mount)));
  act(() => render(h(ControlCentre), mount));
  await flush();
  const tile = (label) => [...mount.querySelectorAll('.cc-tile')].find((b) => b.textContent.includes(label));
  assert.equal(tile('Sound').textContent, 'SoundOn');
  assert.equal(tile('Microphone').disabled, true);
  assert.equal(tile('Night light').textContent, 'Night light…Windows settings');
  assert.equal(mount.querySelector('.cc-looks'), null);

  tile('Sound').click();
  await flush();
  assert.deepEqual(bridge.calls.find((c) => c.name === 'set_volume').args, { mute: true });
  assert.equal(tile('Sound').textContent, 'SoundOn');
  assert.equal(mount.querySelector('.notice.error').textContent, 'set_volume is not available yet.');
  assert.equal(mount.querySelector('.cc-save-look button').textContent.trim(), 'Save this setup as a look');
});

const barSettings = {
  theme,
  bar: {
    enabled: true,
    position: 'top',
    style: 'solid',
    height: 36,
    modules: { left: ['launcher', 'workspaces', 'nonsense'], center: ['title'], right: ['volume', 'clock'] },
    showBattery: true,
    timeFormat: 'HH:mm',
    workspacesShown: 3,
  },
};

// The bar mounted over a bridge that answers its settings and window-manager state.
async function mountBar(t, settings, wm = null, answers = {}) {
  const bridge = fakeBridge({
    label: 'bar',
    answer: (name) => {
      if (name in answers) return answers[name];
      if (name === 'get_settings') return settings;
      if (name === 'get_wm_state' && wm) return wm;
      if (name === 'profile_view') return { exists: true, showLogin: false, greeting: '' };
      if (name === 'effects_state') return {};
      throw `${name} is not available yet.`;
    },
  });
  setBridge(bridge);
  t.after(() => act(() => render(null, mount)));
  act(() => render(h(Bar), mount));
  await flush();
  return bridge;
}

test('the bar draws its modules from the settings, titles as text, and follows the tour and away events', async (t) => {
  const bridge = await mountBar(t, barSettings, {
    workspaces: true, active: 4, occupied: [true, false, false, false, false, false, true, false, false], title: '<img src=x>Inbox', exe: 'Mail.EXE', layout: 'grid',
  });
  // A slot whose module draws nothing is empty, and the sheet gives it no room.
  const drawn = (selector) => [...mount.querySelectorAll(selector)].filter((el) => el.childNodes.length).map((el) => el.dataset.key);
  const keys = drawn('.bar-slot');
  assert.deepEqual(keys, ['launcher', 'workspaces', 'title', 'clock']);
  assert.deepEqual([...mount.querySelectorAll('.ws-btn')].map((b) => b.textContent), ['1', '2', '3', '5', '7']);
  assert.equal(mount.querySelector('.title-exe').textContent, 'mail');
  assert.equal(mount.querySelector('.title-text').textContent, '<img src=x>Inbox');
  assert.equal(mount.querySelector('.title img'), null);

  await act(async () => bridge.emit('sys://stats', { volume: 0.5, muted: false, battery: 80, charging: true }));
  await flush();
  const right = drawn('.list-right .bar-slot');
  assert.deepEqual(right, ['volume', 'battery', 'clock']);

  act(() => bridge.emit('tutorial://point', 'clock'));
  await flush();
  assert.ok(mount.querySelector('[data-key=clock]').classList.contains('glow'));
  assert.deepEqual(Object.keys(bridge.calls.find((c) => c.name === 'tutorial_anchor').args), ['x', 'y', 'w', 'h']);
  act(() => bridge.emit('tutorial://point', ''));
  assert.equal(mount.querySelector('.glow'), null);

  act(() => bridge.emit('bar://away', true));
  assert.equal(document.documentElement.hasAttribute('data-bar-away'), true);
  act(() => bridge.emit('bar://away', false));
  assert.equal(document.documentElement.hasAttribute('data-bar-away'), false);
});

test('the bar shows each statistics sample, two seconds apart, the processor counting to it', async (t) => {
  const settings = { ...barSettings, bar: { ...barSettings.bar, modules: { left: [], center: [], right: ['cpu', 'ram', 'network'] } } };
  const bridge = await mountBar(t, settings);
  t.mock.timers.enable({ apis: ['setTimeout', 'Date'] });
  const gib = 1024 ** 3;
  const text = (selector) => mount.querySelector(selector)?.textContent ?? null;
  // An idle machine's samples: a point of the processor, a tenth of memory, a few bytes.
  const samples = [
    { cpu: 12.2, ramUsed: 3.1 * gib, ramTotal: 16 * gib, netDown: 300, netUp: 0 },
    { cpu: 13.6, ramUsed: 3.1 * gib, ramTotal: 16 * gib, netDown: 300, netUp: 0 },
    { cpu: 13.6, ramUsed: 3.2 * gib, ramTotal: 16 * gib, netDown: 300, netUp: 0 },
    { cpu: 13.6, ramUsed: 3.2 * gib, ramTotal: 16 * gib, netDown: 700, netUp: 0 },
    { cpu: 9.4, ramUsed: 3.2 * gib, ramTotal: 16 * gib, netDown: 700, netUp: 0 },
  ];
  const between = [];
  for (const sample of samples) {
    act(() => bridge.emit('sys://stats', sample));
    act(() => t.mock.timers.tick(100));
    between.push(text('.cpu .count-up'));
    for (let ms = 100; ms < 2000; ms += 100) act(() => t.mock.timers.tick(100));
    assert.equal(text('.cpu .count-up'), `${Math.round(sample.cpu)}%`);
    assert.equal(text('.ram span'), `${(sample.ramUsed / gib).toFixed(1)}G`);
    assert.ok(text('.mod.network').includes(`${sample.netDown}`), text('.mod.network'));
  }
  // From 14 % down to 9 % the text passes through the figures between.
  assert.ok(!['14%', '9%'].includes(between.at(-1)), between.at(-1));
});

test('a sample renders only the modules whose figures it changes, and the volume wheel still hears each one', async (t) => {
  const settings = { ...barSettings, bar: { ...barSettings.bar, modules: { left: ['launcher'], center: [], right: ['cpu', 'ram', 'network', 'volume'] } } };
  const bridge = await mountBar(t, settings, null, { set_volume: null });
  // Every element a render makes, by the component or tag it is of.
  const made = [];
  const given = options.vnode;
  options.vnode = (vnode) => {
    made.push(typeof vnode.type === 'function' ? vnode.type.name : vnode.type);
    given?.(vnode);
  };
  t.after(() => {
    options.vnode = given;
  });
  const gib = 1024 ** 3;
  const text = (selector) => mount.querySelector(selector)?.textContent ?? null;
  const first = { cpu: 12.2, ramUsed: 3.1 * gib, ramTotal: 16 * gib, netDown: 300, netUp: 0, volume: 0.5, muted: false };
  // A component that renders again makes its own element anew, by its name.
  const modules = ['Cpu', 'Ram', 'Network', 'Volume', 'Bar', 'Lists', 'Launcher'];
  const steps = [
    ['the first sample', first, ['Cpu', 'Ram', 'Network', 'Volume']],
    ['the memory alone', { ...first, ramUsed: 3.2 * gib }, ['Ram']],
    ['the network alone', { ...first, ramUsed: 3.2 * gib, netDown: 900 }, ['Network']],
    ['the processor alone', { ...first, ramUsed: 3.2 * gib, netDown: 900, cpu: 40 }, ['Cpu']],
    ['a tenth of a point: nothing on screen moves', { ...first, ramUsed: 3.2 * gib, netDown: 900, cpu: 40.1 }, []],
    ['the volume alone', { ...first, ramUsed: 3.2 * gib, netDown: 900, cpu: 40.1, volume: 0.6 }, ['Volume']],
  ];
  for (const [what, sample, renders] of steps) {
    made.length = 0;
    await act(async () => bridge.emit('sys://stats', sample));
    await flush();
    assert.deepEqual(modules.filter((name) => made.includes(name)), renders, what);
    assert.equal(text('.ram span'), `${(sample.ramUsed / gib).toFixed(1)}G`, what);
    assert.ok(text('.mod.network').includes(`${sample.netDown}`), what);
  }

  // A notch answered, then a sample with the volume where it was (the system kept it): the next
  // notch counts from that sample again, not from the level the first one asked for.
  const notch = async () => {
    const button = mount.querySelector('.mod.volume');
    // This document's elements have no onwheel, so Preact listens under the name as written.
    const event = new window.Event('onwheel' in button ? 'wheel' : 'Wheel', { bubbles: true, cancelable: true });
    event.deltaY = -100;
    await act(async () => button.dispatchEvent(event));
    await flush();
  };
  const asked = () => bridge.calls.filter((c) => c.name === 'set_volume').map((c) => c.args.level);
  await notch();
  await act(async () => bridge.emit('sys://stats', { ...first, volume: 0.6, cpu: 60 }));
  await flush();
  await notch();
  assert.deepEqual(asked(), [0.65, 0.65]);
});

test('the tour completes a step on the focus of its window and skipping finishes it', async (t) => {
  const settings = {
    theme,
    bar: { enabled: true, modules: { left: ['launcher'], center: [], right: ['control'] } },
    launcher: { hotkey: 'Alt+Space', tapOpens: 'settings' },
    start: { winKey: false },
    dock: { enabled: false },
  };
  const bridge = fakeBridge({ label: 'tutorial', answer: (name) => (name === 'get_settings' ? settings : null) });
  setBridge(bridge);
  t.after(() => act(() => render(null, mount)));
  act(() => render(h(Tutorial), mount));
  await flush();
  const title = () => mount.querySelector('.tour-words h2').textContent;
  const points = () => bridge.calls.filter((c) => c.name === 'tutorial_point').map((c) => c.args);
  assert.equal(title(), 'Welcome to Vyreshell');
  assert.equal(mount.querySelector('.tour-note').textContent, '3 quick steps');
  assert.deepEqual(points().at(-1), { spot: 'centre', height: 204, glow: '' });

  act(() => mount.querySelector('.tour-foot .btn').click());
  await flush();
  assert.equal(title(), 'Find anything');
  assert.deepEqual(points().at(-1), { spot: 'bar-start', height: 204, glow: 'launcher' });

  t.mock.timers.enable({ apis: ['setTimeout'] });
  act(() => bridge.emit('tutorial://saw', 'settings'));
  assert.equal(title(), 'Find anything', 'a focus of another window completes nothing');
  act(() => bridge.emit('tutorial://saw', 'start'));
  assert.equal(title(), 'Nice!');
  assert.equal(mount.querySelector('.tour-words p').textContent, 'Done, moving on…');
  act(() => t.mock.timers.tick(900));
  assert.equal(title(), 'The Control Centre');

  act(() => [...mount.querySelectorAll('button')].find((b) => b.textContent === 'Skip tutorial').click());
  assert.equal(bridge.calls.filter((c) => c.name === 'tutorial_finish').length, 1);
});
