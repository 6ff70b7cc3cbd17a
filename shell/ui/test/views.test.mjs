// The views mounted on a page with a recording bridge: what reaches the
// native side and what the user reads.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { after, test } from 'node:test';
import { fileURLToPath, pathToFileURL } from 'node:url';
import * as esbuild from 'esbuild';
import { parseHTML } from 'linkedom';
import { h, render } from 'preact';
import { act } from 'preact/test-utils';
import { fakeBridge, settle } from './fakes.mjs';

const { document, window } = parseHTML('<!doctype html><html><head></head><body><div id="root"></div></body></html>');
globalThis.document = document;
globalThis.window = window;
const mount = document.getElementById('root');

// Node reads no JSX: the views are compiled into a folder beside the tests,
// so that the bundle and the tests share the one preact of node_modules.
const ui = join(dirname(fileURLToPath(import.meta.url)), '..');
const out = mkdtempSync(join(ui, '.views-test-'));
after(() => rmSync(out, { recursive: true, force: true }));
const src = (path) => JSON.stringify(join(ui, 'src', path));
await esbuild.build({
  stdin: {
    contents: `export { default as Osd } from ${src('views/Osd.jsx')};
      export { default as ControlCentre } from ${src('views/ControlCentre.jsx')};
      export { setBridge } from ${src('lib/bridge.js')};`,
    resolveDir: ui,
    loader: 'js',
  },
  bundle: true,
  format: 'esm',
  packages: 'external',
  jsx: 'automatic',
  jsxImportSource: 'preact',
  outfile: join(out, 'views.mjs'),
  logLevel: 'silent',
});
const loaded = await import(pathToFileURL(join(out, 'views.mjs')).href);
const { Osd, ControlCentre, setBridge } = loaded;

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
  assert.equal(mount.querySelector('.cc-save-look').textContent, 'Not available yet.');
});
