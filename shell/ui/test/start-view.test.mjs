// The start menu drawn on a recording bridge: the weather chip, the media card and the picture,
// with their neighbours answering and not yet there.
import assert from 'node:assert/strict';
import { after, test } from 'node:test';
import { h, render } from 'preact';
import { act } from 'preact/test-utils';
import { bundleViews, installDom, src } from './dom.mjs';
import { fakeBridge, settle } from './fakes.mjs';

const { window, mount } = installDom();
// A failed case leaves no poll running that would keep the run alive.
after(() => render(null, mount));
const { StartMenu, setBridge } = await bundleViews(
  `export { default as StartMenu } from ${src('views/StartMenu.jsx')};
  export { setBridge } from ${src('lib/bridge.js')};`,
  { loader: { '.css': 'empty' } },
);

const notYet = (name) => {
  throw `${name} is not available yet.`;
};
const k_settings = { start: { layout: 'center', effect: 'none' }, dock: { pinned: [] }, bar: { clock24h: true } };

// A shell whose weather, media and control answers the case decides.
function shell({ weather, media, control }) {
  return fakeBridge({
    label: 'start',
    answer: (name, args) => {
      if (name === 'get_settings') return structuredClone(k_settings);
      if (name === 'weather') return weather();
      if (name === 'media_state') return media();
      if (name === 'control_state') return control();
      if (name === 'profile_view') return notYet('The profile');
      if (name === 'launcher_apps' || name === 'start_recent' || name === 'todo_list') return [];
      if (name === 'groups_get') return { groups: [], assign: {} };
      return null;
    },
  });
}

async function draw(bridge) {
  setBridge(bridge);
  await act(() => render(h(StartMenu, {}), mount));
  await act(async () => {
    for (let i = 0; i < 6; i += 1) await settle();
  });
}

const text = (selector) => mount.querySelector(selector)?.textContent ?? null;

test('the weather chip and the media card show what their neighbours answer', async () => {
  const bridge = shell({
    weather: () => ({ kind: 'rain', temp: 11.6, unit: '°C', place: 'Oslo' }),
    media: () => ({ active: true, title: '<b>Night</b> Drive', artist: 'Orbit', playing: true, cover: '' }),
    control: () => ({ user: 'ada', avatar: 'data:image/png;base64,iVBORw==' }),
  });
  await draw(bridge);
  assert.equal(text('.start-weather'), '☂12°C');
  assert.equal(text('.start-media-title'), '<b>Night</b> Drive', 'titles stay text');
  assert.equal(mount.querySelector('.start-media b b'), null);
  assert.equal(mount.querySelector('.start-avatar img').getAttribute('src'), 'data:image/png;base64,iVBORw==');
  assert.equal(text('.start-greeting').endsWith(', ada'), true);

  await act(() => mount.querySelector('.start-media-toggle').dispatchEvent(new window.Event('click', { bubbles: true })));
  await act(() => mount.querySelector('.start-media').dispatchEvent(new window.Event('click', { bubbles: true })));
  const asked = bridge.calls.map((c) => c.name).filter((n) => n === 'media_control' || n === 'toggle_player');
  assert.deepEqual(asked, ['media_control', 'toggle_player'], 'the button only toggles; the card opens the player');
  assert.deepEqual(bridge.calls.find((c) => c.name === 'media_control').args.action, 'toggle');

  // A media state change arrives as an event: a state without a title hides the card.
  await act(() => bridge.emit('media://state', { active: true, title: '', playing: false }));
  assert.equal(mount.querySelector('.start-media'), null);
  await act(() => render(null, mount));
});

test('neighbours that are not there yet leave the header and chips whole', async () => {
  const cases = [
    ['not available', { weather: () => notYet('The weather'), media: () => notYet('The media service'), control: () => notYet('The control centre') }],
    ['empty answers', { weather: () => null, media: () => ({ active: false, title: 'Old' }), control: () => ({ user: '' }) }],
    ['no temperature', { weather: () => ({ kind: 'clear', temp: null, unit: '°C' }), media: () => null, control: () => null }],
  ];
  for (const [name, answers] of cases) {
    await draw(shell(answers));
    assert.equal(mount.querySelector('.start-weather'), null, name);
    assert.equal(mount.querySelector('.start-media'), null, name);
    assert.ok(mount.querySelector('.start-avatar svg'), `${name}: the blank picture`);
    assert.equal(text('.start-clock')?.length, 5, name);
    assert.equal(text('.start-chip.start-todo'), 'To-do list', name);
    await act(() => render(null, mount));
  }
});
