// The media player drawn on a recording bridge: idle and playing records, the live stream's seek
// bar, the transport calls and the spectrum feed following `playing`.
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

const k_idle = 'Nothing is playing. Start music in Spotify, a browser or any player.';
const record = (over) => ({
  active: true, playing: false, title: 'Night Drive', artist: 'Orbit', album: '', cover: '',
  source: 'Spotify', position: 65.9, duration: 200, updated: Date.now(), device: 'Speakers', ...over,
});

async function draw(media) {
  const bridge = fakeBridge({ label: 'player', answer: (name) => (name === 'media_state' ? media : null) });
  setBridge(bridge);
  await act(() => render(h(Player, {}), mount));
  await act(async () => {
    for (let i = 0; i < 4; i += 1) await settle();
  });
  return bridge;
}
const text = (selector) => mount.querySelector(selector)?.textContent ?? null;
const vizCalls = (bridge) => bridge.calls.filter((c) => c.name === 'viz').map((c) => c.args.on);

test('idle records show the hint', async () => {
  for (const media of [{ active: false, title: '' }, record({ title: '' })]) {
    await draw(media);
    assert.equal(text('.player-idle p'), k_idle);
    render(null, mount);
  }
});

test('a paused track, a live stream and the transport', async () => {
  const bridge = await draw(record());
  assert.equal(text('.player-title'), 'Night Drive');
  assert.deepEqual([...mount.querySelectorAll('.player-chip')].map((c) => c.textContent), ['Speakers', 'via Spotify']);
  assert.deepEqual([...mount.querySelectorAll('.player-times span')].map((s) => s.textContent), ['1:05', '3:20']);
  assert.deepEqual(vizCalls(bridge), [], 'no feed while paused');
  const seek = mount.querySelector('.player-seek');
  seek.value = '95';
  await act(() => seek.dispatchEvent(new mount.ownerDocument.defaultView.Event('input', { bubbles: true })));
  for (const cls of ['.player-prev', '.player-toggle', '.player-next']) {
    await act(() => mount.querySelector(cls).click());
  }
  const sent = bridge.calls.filter((c) => c.name === 'media_control').map((c) => [c.args.action, c.args.seconds]);
  assert.deepEqual(sent, [['seek', 95], ['prev', undefined], ['toggle', undefined], ['next', undefined]]);

  await act(() => bridge.emit('media://state', record({ playing: true })));
  assert.deepEqual(vizCalls(bridge), [true]);
  assert.ok(mount.querySelector('.player-cover.spinning'));
  await act(() => bridge.emit('media://state', record({ playing: false, duration: 0, position: 12 })));
  assert.deepEqual(vizCalls(bridge), [true, false], 'stopping turns the feed off');
  assert.equal(mount.querySelector('.player-seek').disabled, true);
  assert.deepEqual([...mount.querySelectorAll('.player-times span')].map((s) => s.textContent), ['0:12', '0:00']);
  render(null, mount);
});
