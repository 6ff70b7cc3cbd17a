// The Tidy desktop into folders section over a recording bridge: the plan by
// folder, the skipped and public notes, and the move with its answer.
import assert from 'node:assert/strict';
import { after, test } from 'node:test';
import { h, render } from 'preact';
import { act } from 'preact/test-utils';
import { fakeBridge, settle } from './fakes.mjs';
import { tidyMessage } from '../src/views/settings/tidyModel.js';
import { bundleViews, installDom, src } from './dom.mjs';

const { document, window, mount } = installDom();

const { Tidy, setBridge } = await bundleViews(`export { default as Tidy } from ${src('views/settings/sections/tidyDesktopIntoFolders.jsx')};
      export { setBridge } from ${src('lib/bridge.js')};`);

async function flush() {
  await act(async () => {
    for (let i = 0; i < 4; i += 1) await settle();
  });
}

const plan = {
  desktop: 'C:\\Users\\vyre\\Desktop',
  iconsHidden: false,
  moves: [
    { file: 'App.LNK', from: 'a', group: 'A/B', name: '<b>App</b>', to: 'b' },
    { file: 'Site.Url', from: 'c', group: 'Other', name: 'Site', to: 'd' },
    { file: 'Lower.url', from: 'e', group: 'A/B', name: 'Lower', to: 'f' },
  ],
  publicCount: 2,
  skipped: [{ file: 'Taken.lnk', reason: 'Other already has a file with this name' }],
};

test('the answer reads as a message: ok, or a warning with what was not moved', () => {
  assert.deepEqual(tidyMessage({ moved: 2, errors: [] }), {
    kind: 'ok',
    text: 'Moved 2 shortcut(s) into folders. Undo: Optimiser → Undo all changes.',
  });
  assert.deepEqual(tidyMessage({ moved: 1, errors: ['A.lnk: x', 'B.lnk: y'] }), {
    kind: 'warn',
    text: 'Moved 1 shortcut(s) into folders. Not moved: A.lnk: x; B.lnk: y Undo: Optimiser → Undo all changes.',
  });
});

test('the plan by folder, unticking, and a move the journal refuses', async (t) => {
  let tidyAnswer = () => {
    throw 'Access is denied. (os error 5)';
  };
  const bridge = fakeBridge({
    label: 'settings',
    answer: (name) => (name === 'desktop_plan' ? plan : name === 'desktop_tidy' ? tidyAnswer() : null),
  });
  setBridge(bridge);
  t.after(() => act(() => render(null, mount)));
  act(() => render(h(Tidy, { settings: {}, set() {}, setMany() {}, status: '', go() {} }), mount));
  await flush();
  const button = (text) => [...mount.querySelectorAll('button')].find((b) => b.textContent.startsWith(text));
  button('Show what would move').click();
  await flush();
  assert.deepEqual([...mount.querySelectorAll('.tidy-group h4')].map((e) => e.textContent), ['Desktop\\A/B 2', 'Desktop\\Other 1']);
  assert.equal(mount.querySelector('.tidy-item span').textContent, '<b>App</b>');
  assert.equal(mount.querySelector('.tidy-item b'), null);
  assert.equal(mount.querySelector('.notice.warn').textContent, 'Skipped: Taken.lnk (Other already has a file with this name)');
  assert.match(mount.querySelector('.tidy-public').textContent, /^2 shortcut\(s\) on the shared Public desktop/);
  assert.equal(button('Move').textContent, 'Move 3 shortcut(s)…');

  const boxes = [...mount.querySelectorAll('.tidy-item input')];
  for (const b of boxes) {
    act(() => b.dispatchEvent(new window.Event('change')));
  }
  assert.equal(button('Move').disabled, true);
  act(() => boxes[1].dispatchEvent(new window.Event('change')));
  button('Move').click();
  await flush();
  assert.equal(mount.querySelector('.modal h3').textContent, 'Move 1 shortcut(s)?');
  button('Yes, move them').click();
  await flush();
  assert.deepEqual(bridge.calls.find((c) => c.name === 'desktop_tidy').args, { files: ['Lower.url'] });
  assert.equal(mount.querySelector('.notice.error').textContent, 'Access is denied. (os error 5)');
  assert.equal(mount.querySelector('.modal'), null);

  tidyAnswer = () => ({ errors: [], moved: 1 });
  button('Re-check').click();
  await flush();
  button('Move').click();
  await flush();
  button('Yes, move them').click();
  await flush();
  assert.equal(mount.querySelector('.notice.ok').textContent, 'Moved 1 shortcut(s) into folders. Undo: Optimiser → Undo all changes.');
  assert.equal(mount.querySelector('.tidy-group'), null);
});
