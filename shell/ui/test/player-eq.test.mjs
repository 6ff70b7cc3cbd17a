// The player's equaliser section on a recording bridge: the three states of the status, the
// set-up dialog and its failure, the bands and chips of a ready equaliser, and the window staying
// open on focus loss while the dialog is up.
import assert from 'node:assert/strict';
import { after, test } from 'node:test';
import { h, render } from 'preact';
import { act } from 'preact/test-utils';
import { bundleViews, installDom, src } from './dom.mjs';
import { fakeBridge, settle } from './fakes.mjs';

const { mount } = installDom();
after(() => render(null, mount));
const { Player, setBridge } = await bundleViews(
  `export { default as Player } from ${src('views/Player.jsx')};
  export { setBridge } from ${src('lib/bridge.js')};`,
  { loader: { '.css': 'empty' } },
);

const settingsRecord = { eq: { enabled: false, preset: 'Flat', gains: [], custom: [{ name: 'Bass', gains: [1, 1] }] } };

async function draw(answers) {
  const bridge = fakeBridge({
    label: 'player',
    answer: (name) => {
      if (name === 'get_settings') return settingsRecord;
      if (name === 'media_state') return { active: false, title: '' };
      const a = answers[name];
      if (a instanceof Error) throw a;
      return typeof a === 'function' ? a() : a ?? null;
    },
  });
  setBridge(bridge);
  await act(() => render(h(Player, {}), mount));
  await flush();
  return bridge;
}
const flush = () =>
  act(async () => {
    for (let i = 0; i < 6; i += 1) await settle();
  });
const text = (selector) => mount.querySelector(selector)?.textContent ?? null;
const click = (el) => act(() => el.click());
const button = (label) => [...mount.querySelectorAll('button')].find((b) => b.textContent === label);

test('not installed shows the notice and nothing to set', async () => {
  await draw({ eq_status: { installed: false, ready: false } });
  assert.match(text('.player-eq .notice'), /isn't installed/);
  assert.equal(mount.querySelector('.eq-bands'), null);
  assert.equal(mount.querySelector('.eq-on'), null);
  render(null, mount);
});

test('the set-up dialog keeps the window open, runs the set-up and shows its failure', async () => {
  let status = { installed: true, ready: false };
  const bridge = await draw({
    eq_status: () => status,
    eq_setup: () => ({ ok: false, error: 'No user given.' }),
  });
  await click(button('Set up equalizer…'));
  assert.equal(text('.modal h3'), 'Set up the equalizer?');
  const win = mount.ownerDocument.defaultView;
  await act(() => win.dispatchEvent(new win.Event('blur')));
  assert.equal(bridge.calls.filter((c) => c.name === 'window:close').length, 0);
  await click(button('Yes, set it up'));
  await flush();
  assert.equal(mount.querySelector('.modal'), null, 'the dialog closes in every case');
  assert.equal(text('.player-eq .notice.error'), 'No user given.');
  assert.equal(bridge.calls.filter((c) => c.name === 'eq_status').length, 4, 'on opening, on the dialog opening and closing, after the run');

  status = { installed: true, ready: true };
  await click(button('Set up equalizer…'));
  await click(button('Cancel'));
  await flush();
  assert.ok(mount.querySelector('.eq-bands'), 'the status is fetched again when the dialog closes');
  await act(() => win.dispatchEvent(new win.Event('blur')));
  assert.equal(bridge.calls.filter((c) => c.name === 'window:close').length, 1, 'closes again once the dialog is gone');
  render(null, mount);
});

test('a ready equaliser shows ten bands, the chips with the user preset in place, and the switch', async () => {
  await draw({ eq_status: { installed: true, ready: true } });
  assert.equal(mount.querySelectorAll('.eq-slider').length, 10);
  const chips = [...mount.querySelectorAll('.eq-chip')].map((c) => c.textContent);
  assert.deepEqual(chips, ['Flat', 'Bass', 'Treble', 'Vocal', 'Pop', 'Rock', 'Jazz', 'Classic']);
  assert.equal(text('.eq-chip.selected'), 'Flat');
  assert.ok(mount.querySelector('.eq-on input'));
  await click([...mount.querySelectorAll('.eq-chip')][1]);
  assert.equal(text('.eq-chip.selected'), 'Bass');
  assert.equal(text('.eq-preset'), 'Bass');
  assert.ok(mount.querySelector('.eq-on input').hasAttribute('checked'), 'a preset switches the equaliser on');
  assert.ok(button('Save').hasAttribute('disabled'), 'nothing to save under an empty name');
  render(null, mount);
});
