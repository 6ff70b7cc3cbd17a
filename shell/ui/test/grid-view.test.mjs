// The grid overlay's page mounted with a recording bridge and a recording canvas: what one state
// draws, the free-move hint, and the fade classes that follow show.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { h, render } from 'preact';
import { act } from 'preact/test-utils';
import { fakeBridge, settle } from './fakes.mjs';
import { bundleViews, installDom, src } from './dom.mjs';

const { window, mount } = installDom();

const { Grid, setBridge } = await bundleViews(`export { default as Grid } from ${src('views/Grid.jsx')};
      export { setBridge } from ${src('lib/bridge.js')};`);

// Every drawing call, by name; the texts drawn and the dashes set.
let drawn = [];
const context = new Proxy(
  {},
  {
    get(target, name) {
      if (name === 'measureText') return (t) => ({ width: 6 * String(t).length });
      if (name in target) return target[name];
      return (...args) => drawn.push([name, ...args]);
    },
    set(target, name, value) {
      target[name] = value;
      return true;
    },
  },
);
window.HTMLCanvasElement.prototype.getContext = () => context;
globalThis.getComputedStyle = () => ({ getPropertyValue: (n) => (n === '--accent' ? '#ff0066' : '') });
globalThis.requestAnimationFrame = () => 1;
globalThis.cancelAnimationFrame = () => {};
window.devicePixelRatio = 1;
window.innerWidth = 256;
window.innerHeight = 128;

async function flush() {
  await act(async () => {
    for (let i = 0; i < 4; i += 1) await settle();
  });
}

const state = {
  show: true,
  grid: 16,
  work: [0, 0, 256, 128],
  margin: 16,
  others: [[160, 16, 64, 48]],
  moving: [16, 16, 64, 48],
  guides: [
    { kind: 'screen', x1: 16, y1: 0, x2: 16, y2: 128 },
    { kind: 'gap', x1: 80, y1: 40, x2: 96, y2: 40 },
  ],
  free: false,
  radius: 11.2,
};

const count = (name) => drawn.filter((c) => c[0] === name).length;

test('a state draws the dots, the outline, the guides and the gap label; free hides the dots', async (t) => {
  const bridge = fakeBridge({ label: 'wgrid', answer: (name) => (name === 'get_settings' ? { theme: {} } : null) });
  setBridge(bridge);
  t.after(() => act(() => render(null, mount)));
  act(() => render(h(Grid), mount));
  await flush();
  assert.equal(mount.querySelector('.grid-shown'), null);

  drawn = [];
  act(() => bridge.emit('wgrid://state', state));
  await flush();
  assert.ok(mount.querySelector('.grid-view.grid-shown'));
  assert.equal(mount.querySelector('.grid-hint'), null);
  assert.ok(count('fillRect') > 20, 'grid dots');
  assert.equal(count('strokeRect'), 1, 'the margin frame');
  assert.deepEqual(drawn.filter((c) => c[0] === 'fillText').map((c) => c[1]), ['16']);
  assert.ok(drawn.some((c) => c[0] === 'setLineDash' && c[1].join() === '6,5'), 'the screen guide is dashed');
  const canvas = mount.querySelector('canvas');
  assert.equal(canvas.width, 256);

  drawn = [];
  act(() => bridge.emit('wgrid://state', { ...state, free: true, guides: [] }));
  await flush();
  assert.equal(count('fillRect'), 0);
  assert.equal(mount.querySelector('.grid-hint').textContent, 'Moving freely · let go of Alt to snap');

  act(() => bridge.emit('wgrid://state', { show: false, grid: 0, work: [0, 0, 0, 0], margin: 0, others: [], moving: [0, 0, 0, 0], guides: [], free: false, radius: 0 }));
  await flush();
  assert.ok(mount.querySelector('.grid-view'));
  assert.equal(mount.querySelector('.grid-shown'), null);
  assert.equal(mount.querySelector('.grid-hint'), null);
});
