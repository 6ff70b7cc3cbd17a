import assert from 'node:assert/strict';
import { test } from 'node:test';
import { parseHTML } from 'linkedom';
import { h, render } from 'preact';
import { act } from 'preact/test-utils';
import { setBridge } from '../src/lib/bridge.js';
import { useEvent, useSettings } from '../src/lib/useSettings.js';
import { fakeBridge, settle } from './fakes.mjs';

const { document } = parseHTML('<!doctype html><html><head></head><body><div id="root"></div></body></html>');
globalThis.document = document;
const root = document.documentElement;
const mount = document.getElementById('root');

const theme = (accent) => ({ accent, background: '#0f1014', surface: '#181a20', foreground: '#e6e8ee', surfaces: {} });

// Runs pending effects and lets the bridge's promises settle.
async function flush() {
  await act(async () => {
    for (let i = 0; i < 4; i += 1) await settle();
  });
}

test('useSettings applies the first answer and every change, and stops at unmount', async () => {
  const bridge = fakeBridge({
    label: 'settings',
    answer: (name) => {
      if (name === 'get_settings') return { theme: theme('#112233'), motion: { reduce: 'on', off: ['dock'] } };
      if (name === 'effects_state') return { win11: true };
      return null;
    },
  });
  setBridge(bridge);
  const seen = [];
  function View() {
    const s = useSettings();
    seen.push(s ? s.theme.accent : 'none');
    return null;
  }
  await act(() => render(h(View), mount));
  await flush();
  assert.equal(seen[0], 'none', 'nothing until the first answer');
  assert.equal(seen.at(-1), '#112233');
  assert.equal(root.style.getPropertyValue('--accent'), '#112233');
  assert.equal(root.getAttribute('data-reduce-motion'), '');
  assert.equal(root.getAttribute('data-motion-off'), 'dock');
  assert.equal(root.getAttribute('data-dwm-round'), '');

  bridge.emit('settings://changed', { theme: theme('#445566'), motion: { reduce: 'off' } });
  await flush();
  assert.equal(seen.at(-1), '#445566');
  assert.equal(root.style.getPropertyValue('--accent'), '#445566');
  assert.equal(root.hasAttribute('data-reduce-motion'), false);

  bridge.emit('effects://changed', { win11: false });
  assert.equal(root.hasAttribute('data-dwm-round'), false);

  await act(() => render(null, mount));
  await flush();
  assert.equal(bridge.listeners.size, 0, 'both subscriptions end');
});

test('an answer that arrives after unmount is dropped', async () => {
  let answer;
  const bridge = fakeBridge();
  setBridge({
    ...bridge,
    // Only the settings answer comes, and only once the view is gone.
    invoke: (name) => new Promise((r) => name === 'get_settings' && (answer = r)),
  });
  root.style.setProperty('--accent', '#000001');
  await act(() => render(h(() => (useSettings(), null)), mount));
  await flush();
  await act(() => render(null, mount));
  answer({ theme: theme('#999999') });
  await flush();
  assert.equal(root.style.getPropertyValue('--accent'), '#000001');
});

test('useSettings leaves a stored record older than one it took', async () => {
  let answer;
  const bridge = fakeBridge();
  setBridge({ ...bridge, invoke: (name) => (name === 'get_settings' ? new Promise((r) => (answer = r)) : bridge.invoke(name)) });
  const seen = [];
  function View() {
    const s = useSettings();
    if (s) seen.push(s);
    return null;
  }
  await act(() => render(h(View), mount));
  await flush();
  // The first answer was read before the write whose event comes ahead of it.
  bridge.emit('settings://changed', { theme: theme('#000006'), revision: 6 });
  answer({ theme: theme('#000005'), revision: 5 });
  await flush();
  assert.equal(seen.at(-1).theme.accent, '#000006');
  assert.equal(root.style.getPropertyValue('--accent'), '#000006');
  assert.equal(Object.hasOwn(seen.at(-1), 'revision'), false, 'the revision is no member of the record');
  bridge.emit('settings://changed', { theme: theme('#000004'), revision: 4 });
  await flush();
  assert.equal(seen.at(-1).theme.accent, '#000006');
  bridge.emit('settings://changed', { theme: theme('#000007'), revision: 7 });
  await flush();
  assert.equal(seen.at(-1).theme.accent, '#000007');
  assert.equal(root.style.getPropertyValue('--accent'), '#000007');
  await act(() => render(null, mount));
  await flush();
});

test('useEvent shows the latest payload of its event, even a function', async () => {
  const bridge = fakeBridge();
  setBridge(bridge);
  const seen = [];
  function View({ name }) {
    seen.push(useEvent(name, 'initial'));
    return null;
  }
  await act(() => render(h(View, { name: 'media://state' }), mount));
  await flush();
  assert.equal(seen.at(-1), 'initial');
  bridge.emit('media://state', { playing: true });
  await flush();
  assert.deepEqual(seen.at(-1), { playing: true });
  const fn = () => 'not called';
  bridge.emit('media://state', fn);
  await flush();
  assert.equal(seen.at(-1), fn);

  await act(() => render(h(View, { name: 'osd://show' }), mount));
  await flush();
  assert.equal(seen.at(-1), 'initial', 'a new name starts over');
  assert.ok(bridge.listeners.has('osd://show'));
  assert.ok(!bridge.listeners.has('media://state'));
  await act(() => render(null, mount));
});
