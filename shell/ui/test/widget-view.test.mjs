// The widget view mounted on a page with a recording bridge: the frame, edit mode, the mouse and
// what a few kinds send and show.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { h, render } from 'preact';
import { act } from 'preact/test-utils';
import { fakeBridge, settle } from './fakes.mjs';
import { bundleViews, installDom, src } from './dom.mjs';

const { document, window, mount } = installDom();
globalThis.localStorage = (() => {
  const m = new Map();
  return { getItem: (k) => (m.has(k) ? m.get(k) : null), setItem: (k, v) => m.set(k, String(v)), removeItem: (k) => m.delete(k), clear: () => m.clear() };
})();
// Preact takes lower-case event names only where the element knows them.
for (const name of ['onpointerdown', 'onpointermove', 'onpointerup', 'onpointercancel', 'oncontextmenu']) {
  window.HTMLElement.prototype[name] = null;
}
// linkedom calls a listener with the event's target as `this`; a browser, and Preact's handlers on
// an ancestor, use the element that listens.
{
  let proto = document.createElement('div');
  while (proto && !Object.hasOwn(proto, 'addEventListener')) proto = Object.getPrototypeOf(proto);
  const add = proto.addEventListener;
  const remove = proto.removeEventListener;
  const wrappers = new WeakMap();
  proto.addEventListener = function (type, fn, options) {
    if (typeof fn !== 'function') return add.call(this, type, fn, options);
    if (!wrappers.has(this)) wrappers.set(this, new Map());
    const own = wrappers.get(this);
    if (!own.has(fn)) own.set(fn, (e) => fn.call(this, e));
    return add.call(this, type, own.get(fn), options);
  };
  proto.removeEventListener = function (type, fn) {
    return remove.call(this, type, wrappers.get(this)?.get(fn) ?? fn);
  };
}
globalThis.requestAnimationFrame = (fn) => setTimeout(() => fn(Date.now()), 16);
globalThis.cancelAnimationFrame = (id) => clearTimeout(id);

const { Widget, setBridge } = await bundleViews(`export { default as Widget } from ${src('views/Widget.jsx')};
  export { setBridge } from ${src('lib/bridge.js')};`);

const theme = { accent: '#4fb3ff', background: '#0d1117', surface: '#161b22', foreground: '#e6edf3', surfaces: {} };

// Each round lets the effects of the last render run and their answers arrive.
async function flush() {
  for (let round = 0; round < 3; round += 1) {
    await act(async () => {
      for (let i = 0; i < 6; i += 1) await settle();
    });
  }
}

// For tests on the mock clock, where a timer would never fire: promise turns only.
async function turns() {
  for (let round = 0; round < 3; round += 1) {
    await act(async () => {
      for (let i = 0; i < 30; i += 1) await Promise.resolve();
    });
  }
}

function mountWidget(t, { label, settings, answer = () => null, edit = false }) {
  const bridge = fakeBridge({
    label,
    answer: (name, args) => {
      if (name === 'get_settings') return { theme, widgetLayout: {}, ...settings };
      if (name === 'widgets_edit') return args?.on ?? edit;
      return answer(name, args);
    },
  });
  setBridge(bridge);
  t.after(() => act(() => render(null, mount)));
  act(() => render(h(Widget), mount));
  return bridge;
}

const press = (el, init) => {
  const e = new window.Event('pointerdown', { bubbles: true });
  Object.assign(e, { button: 0, pointerId: 1, screenX: 0, screenY: 0, ...init });
  act(() => el.dispatchEvent(e));
};

test('a widget window with no record of its kind draws nothing', async (t) => {
  mountWidget(t, { label: 'widget-clock', settings: { widgets: [{ kind: 'note', enabled: true }] } });
  await flush();
  assert.equal(mount.innerHTML, '');
});

test('the frame carries the kind, style and state, and the overlay shows in edit mode', async (t) => {
  const bridge = mountWidget(t, {
    label: 'widget-clock',
    settings: { widgets: [{ kind: 'clock', style: 'words', enabled: true }], widgetLayout: { locked: true } },
  });
  await flush();
  const frame = () => mount.querySelector('.widget');
  assert.equal(frame().className, 'widget widget-clock wstyle-words locked');
  assert.equal(frame().getAttribute('title'), null, 'no move hint while locked');
  assert.match(mount.querySelector('.words-first').textContent, /^It's/);
  assert.equal(mount.querySelector('.widget-edit'), null);

  act(() => bridge.emit('widgets://edit', true));
  assert.equal(frame().className, 'widget widget-clock wstyle-words editing');
  assert.equal(frame().getAttribute('title'), 'Drag to move');
  assert.equal(mount.querySelector('.widget-edit-label').textContent, 'Clock');
  assert.equal(mount.querySelector('.widget-grip').getAttribute('title'), 'Drag to resize');
  act(() => bridge.emit('widget://drag', true));
  assert.ok(frame().classList.contains('dragging'));

  act(() => mount.querySelector('.widget-edit-done').click());
  await flush();
  assert.deepEqual(bridge.calls.filter((c) => c.name === 'widgets_edit').map((c) => c.args), [{}, { on: false }]);
});

test('the mouse moves the window natively unless locked; the grip resizes; buttons and the overlay keep their presses', async (t) => {
  const bridge = mountWidget(t, { label: 'widget-media', settings: { widgets: [{ kind: 'media', enabled: true }], widgetLayout: { locked: true } } });
  await flush();
  const native = () => bridge.calls.filter((c) => c.name.startsWith('window:start')).map((c) => c.name);
  press(mount.querySelector('.media-empty'), { pointerType: 'mouse' });
  await flush();
  assert.deepEqual(native(), [], 'locked');
  act(() => bridge.emit('widgets://edit', true));
  press(mount.querySelector('.media-empty'), { pointerType: 'mouse' });
  press(mount.querySelector('.widget-edit-label'), { pointerType: 'mouse' });
  press(mount.querySelector('.widget-edit-done'), { pointerType: 'mouse' });
  press(mount.querySelector('.widget-grip'), { pointerType: 'mouse' });
  press(mount.querySelector('.media-empty'), { pointerType: 'mouse', button: 2 });
  await flush();
  assert.deepEqual(native(), ['window:start_dragging', 'window:start_resize_dragging']);
});

test('a touch press that is held enters edit mode through the shell', async (t) => {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  const bridge = mountWidget(t, {
    label: 'widget-moon',
    settings: { widgets: [{ kind: 'moon', enabled: true }], widgetLayout: { locked: true } },
    answer: (name) => (name === 'window:outer_position' ? { x: 10, y: 20 } : name === 'window:outer_size' ? { width: 300, height: 150 } : null),
  });
  await turns();
  press(mount.querySelector('.sky-moon'), { pointerType: 'touch' });
  await turns();
  act(() => t.mock.timers.tick(600));
  await turns();
  assert.deepEqual(bridge.calls.filter((c) => c.name === 'widgets_edit').map((c) => c.args), [{}, { on: true }]);
});

test('the note saves its whole text 700 ms after the last key and then counts the words', async (t) => {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  const bridge = mountWidget(t, { label: 'widget-note', settings: { widgets: [{ kind: 'note', enabled: true }], note: 'old text' } });
  await turns();
  const area = mount.querySelector('textarea');
  assert.equal(area.value, 'old text');
  assert.equal(area.getAttribute('placeholder'), 'Write a note…');
  assert.equal(mount.querySelector('.note-status').textContent, 'Saved · 2 words');
  const type = (text) => {
    area.value = text;
    act(() => area.dispatchEvent(new window.Event('input', { bubbles: true })));
  };
  type('one');
  act(() => t.mock.timers.tick(500));
  type('one two three');
  assert.equal(mount.querySelector('.note-status').textContent, 'Saving…');
  act(() => t.mock.timers.tick(699));
  assert.equal(bridge.calls.filter((c) => c.name === 'note_save').length, 0);
  act(() => t.mock.timers.tick(1));
  await turns();
  assert.deepEqual(bridge.calls.filter((c) => c.name === 'note_save').map((c) => c.args), [{ text: 'one two three' }]);
  assert.equal(mount.querySelector('.note-status').textContent, 'Saved · 3 words');
  type('x'.repeat(4100));
  assert.equal(area.value.length, 4000);
});

test('a failed note save keeps saying Saving…', async (t) => {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  mountWidget(t, {
    label: 'widget-note',
    settings: { widgets: [{ kind: 'note', enabled: true }], note: '' },
    answer: (name) => {
      if (name === 'note_save') throw 'The disk is full.';
      return null;
    },
  });
  await turns();
  const area = mount.querySelector('textarea');
  area.value = 'hello';
  act(() => area.dispatchEvent(new window.Event('input', { bubbles: true })));
  act(() => t.mock.timers.tick(700));
  await turns();
  assert.equal(mount.querySelector('.note-status').textContent, 'Saving…');
});

test('the system card lists the sysfetch lines under its heading and rule', async (t) => {
  mountWidget(t, {
    label: 'widget-fetch',
    settings: { widgets: [{ kind: 'fetch', enabled: true, lines: ['OS'] }] },
    answer: (name) => {
      if (name === 'sysfetch') return [{ key: 'title', value: 'ada@box' }, { key: 'OS', value: 'Windows 11' }, { key: 'CPU', value: 'x' }];
      if (name === 'stats_now') return { cpu: 5, ramUsed: 1, ramTotal: 4, disk: [1, 2], battery: null };
      return null;
    },
  });
  await flush();
  assert.equal(mount.querySelector('.fetch-title').textContent, 'ada@box');
  assert.equal(mount.querySelector('.fetch-rule').textContent, '-------');
  assert.deepEqual([...mount.querySelectorAll('.fetch-line')].map((e) => e.textContent), ['OS: Windows 11']);
  assert.equal(mount.querySelector('.fetch-ram').getAttribute('title'), 'RAM 25%');
  assert.equal(mount.querySelectorAll('.fetch-blocks span').length, 8);
});

test('restart and shut down ask once more; lock acts at once', async (t) => {
  const bridge = mountWidget(t, {
    label: 'widget-user',
    settings: { widgets: [{ kind: 'user', enabled: true }] },
    answer: (name) => (name === 'control_state' ? { user: 'Ada', avatar: null } : null),
  });
  await flush();
  const button = (text) => [...mount.querySelectorAll('.power-btn')].find((b) => b.textContent === text);
  assert.match(mount.querySelector('.user-greeting').textContent, /^Good (night|morning|afternoon|evening), Ada$/);
  act(() => button('Lock').click());
  act(() => button('Restart').click());
  assert.ok(button('Restart now?'));
  await flush();
  assert.deepEqual(bridge.calls.filter((c) => c.name === 'power_action').map((c) => c.args.action), ['lock']);
  act(() => button('Restart now?').click());
  await flush();
  assert.deepEqual(bridge.calls.filter((c) => c.name === 'power_action').map((c) => c.args.action), ['lock', 'restart']);
});

test('the decider starts in its stored mode and stores the one chosen', async (t) => {
  localStorage.setItem('vyre.decide', JSON.stringify({ mode: 'coin', dice: 2 }));
  mountWidget(t, { label: 'widget-decide', settings: { widgets: [{ kind: 'decide', enabled: true }] } });
  await flush();
  assert.equal(mount.querySelector('.decide-result').textContent, 'Heads or tails?');
  act(() => [...mount.querySelectorAll('.toy-tabs button')].find((b) => b.textContent === 'Wheel').click());
  assert.equal(JSON.parse(localStorage.getItem('vyre.decide')).mode, 'wheel');
  assert.equal(mount.querySelector('.decide-result').textContent, 'Tap the wheel to spin');
});

test('the place is stored once, 350 ms after the last move or resize notice', async (t) => {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  const bridge = mountWidget(t, { label: 'widget-moon', settings: { widgets: [{ kind: 'moon', enabled: true }] } });
  await turns();
  const places = () => bridge.calls.filter((c) => c.name === 'widget_place').map((c) => c.args);
  act(() => bridge.emit('window://moved', { x: 10, y: 10 }));
  act(() => t.mock.timers.tick(300));
  act(() => bridge.emit('window://resized', { width: 310, height: 150 }));
  act(() => t.mock.timers.tick(349));
  assert.deepEqual(places(), []);
  act(() => t.mock.timers.tick(1));
  assert.deepEqual(places(), [{ kind: 'moon' }]);
});

test('the countdown form saves the trimmed title, the date and the time into the whole settings', async (t) => {
  const bridge = mountWidget(t, {
    label: 'widget-countdown',
    settings: { widgets: [{ kind: 'countdown', enabled: true }], countdown: { title: '', date: '', time: '' }, note: 'kept' },
  });
  await flush();
  assert.equal(mount.querySelector('.countdown-form-title').textContent, 'Count down to…');
  assert.equal(mount.querySelector('.countdown-form .btn'), null, 'no Cancel without a date, no Start without one');
  const fill = (selector, value) => {
    const el = mount.querySelector(selector);
    el.value = value;
    act(() => el.dispatchEvent(new window.Event('input', { bubbles: true })));
  };
  fill('.cd-title', `  ${'Summer holidays '.repeat(5)}`);
  fill('.cd-date', '2027-07-20');
  fill('.cd-time', '15:30');
  const start = [...mount.querySelectorAll('.countdown-form .btn')].find((b) => b.textContent === 'Start counting');
  act(() => start.click());
  await flush();
  const saved = bridge.calls.find((c) => c.name === 'save_settings').args.settings;
  assert.deepEqual(saved.countdown, { title: 'Summer holidays '.repeat(5).trim().slice(0, 60), date: '2027-07-20', time: '15:30' });
  assert.equal(saved.note, 'kept');
});

test('a visualiser that hears silence for 2 seconds shows its hint, and sound wakes it', async (t) => {
  t.mock.timers.enable({ apis: ['setTimeout', 'setInterval', 'Date'] });
  const bridge = mountWidget(t, { label: 'widget-visualiser', settings: { widgets: [{ kind: 'visualiser', enabled: true, w: 520, h: 160 }] } });
  await turns();
  assert.deepEqual(bridge.calls.filter((c) => c.name === 'viz').map((c) => c.args), [{ on: true }]);
  const hint = () => mount.querySelector('.viz-hint')?.textContent ?? null;
  act(() => bridge.emit('audio://bands', Array(32).fill(2)));
  act(() => t.mock.timers.tick(1750));
  assert.equal(hint(), null);
  act(() => t.mock.timers.tick(250));
  assert.equal(hint(), 'Play something and the bars wake up');
  act(() => bridge.emit('audio://bands', Array(32).fill(200)));
  assert.equal(hint(), null);
});

test('a doodle drawn and closed before its 900 ms save is still stored', async (t) => {
  // linkedom draws nothing: the canvas answers with a context that takes every call.
  const proto = window.HTMLCanvasElement.prototype;
  const stub = { getContext: () => new Proxy({}, { get: () => () => {} }), toDataURL: () => 'data:image/png;base64,AAAA', getBoundingClientRect: () => ({ left: 0, top: 0 }) };
  const saved = Object.fromEntries(Object.keys(stub).map((k) => [k, proto[k]]));
  Object.assign(proto, stub);
  t.after(() => Object.assign(proto, saved));
  localStorage.removeItem('vyre.doodle');
  mountWidget(t, { label: 'widget-doodle', settings: { widgets: [{ kind: 'doodle', enabled: true }] } });
  await flush();
  assert.ok(mount.querySelector('.doodle-hint'));
  const canvas = mount.querySelector('.doodle-canvas');
  for (const type of ['pointerdown', 'pointerup']) {
    const e = new window.Event(type, { bubbles: true });
    Object.assign(e, { button: 0, buttons: 1, pointerId: 1, pointerType: 'mouse', clientX: 5, clientY: 5 });
    act(() => canvas.dispatchEvent(e));
  }
  assert.equal(mount.querySelector('.doodle-hint'), null);
  assert.equal(localStorage.getItem('vyre.doodle'), null, 'not yet: the save waits 900 ms');
  act(() => render(null, mount));
  assert.equal(localStorage.getItem('vyre.doodle'), 'data:image/png;base64,AAAA');
});

test("Today's About tab asks once, however often it is opened", async (t) => {
  const bridge = mountWidget(t, {
    label: 'widget-today',
    settings: { widgets: [{ kind: 'today', enabled: true }] },
    answer: (name) => {
      if (name === 'control_state') return { user: 'Ada', avatar: null };
      if (name === 'sysfetch') return ['title', 'OS', 'Host', 'Kernel', 'Shell', 'Uptime', 'CPU', 'GPU'].map((key) => ({ key, value: `${key}!` }));
      if (name === 'weather') throw 'Set your city first.';
      return null;
    },
  });
  await flush();
  const tab = (name) => act(() => [...mount.querySelectorAll('.today-tabs button')].find((b) => b.textContent === name).click());
  tab('About');
  await flush();
  assert.deepEqual([...mount.querySelectorAll('.about-facts dt')].map((e) => e.textContent), ['OS', 'Host', 'Kernel', 'Uptime', 'CPU']);
  tab('Today');
  assert.equal(mount.querySelector('.today-weather').textContent, 'Set your city in Settings for the weather.');
  tab('About');
  await flush();
  assert.equal(bridge.calls.filter((c) => c.name === 'sysfetch').length, 1);
  assert.equal(mount.querySelector('.about-user strong').textContent, 'Ada');
});
