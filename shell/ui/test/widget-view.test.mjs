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
