// The "App groups" settings section on a recording bridge: what it saves and what it shows.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { h, render } from 'preact';
import { act } from 'preact/test-utils';
import { fakeBridge, settle } from './fakes.mjs';
import { bundleViews, installDom, src } from './dom.mjs';

const { document, window, mount } = installDom();

const { AppGroups, desc, setBridge } = await bundleViews(`export { default as AppGroups, desc } from ${src('views/settings/sections/appGroups.jsx')};
      export { setBridge } from ${src('lib/bridge.js')};`);

async function flush() {
  await act(async () => {
    for (let i = 0; i < 6; i += 1) await settle();
  });
}

const builtins = ['games', 'launchers', 'browsers', 'chat', 'creative', 'media', 'dev', 'tools', 'other'];
const initial = {
  groups: [{ id: 'g-1', name: '<b>Mine</b>', color: '#123456' }, ...builtins.map((id) => ({ id, name: id, color: '#000000' }))],
  assign: { a: 'g-1', b: 'g-1', c: 'chat' },
};

// A native side that stores what it is sent, dropping choices of groups that are gone.
function native(fail = null) {
  let stored = structuredClone(initial);
  return fakeBridge({
    label: 'settings',
    answer: (name, args) => {
      if (name === 'groups_get') return structuredClone(stored);
      if (name === 'groups_save') {
        if (fail) throw fail;
        const ids = new Set(args.file.groups.map((g) => g.id));
        stored = {
          groups: args.file.groups,
          assign: Object.fromEntries(Object.entries(args.file.assign).filter(([, g]) => ids.has(g))),
        };
        return structuredClone(stored);
      }
      return null;
    },
  });
}

const saves = (bridge) => bridge.calls.filter((c) => c.name === 'groups_save').map((c) => c.args.file);
const rows = () => [...mount.querySelectorAll('.ag-row')];

test('the section edits groups through groups_save and shows what was saved', async () => {
  const bridge = native();
  setBridge(bridge);
  await act(() => render(h(AppGroups, { now: () => 1700000000000 }), mount));
  await flush();
  assert.match(desc, /^The launcher sorts apps into these groups automatically\./);
  assert.equal(rows().length, 10);
  const first = rows()[0];
  assert.equal(first.querySelector('.ag-name').value, '<b>Mine</b>');
  assert.equal(mount.querySelector('b'), null, 'names are text');
  assert.equal(first.querySelector('.ag-count').textContent, '2');
  assert.equal(rows()[4].querySelector('.ag-count').textContent, '1');
  assert.equal(rows()[1].querySelector('.ag-count').textContent, '');
  assert.equal(mount.querySelectorAll('.ag-remove').length, 1, 'only user groups can be removed');
  assert.equal(mount.querySelector('.ag-reset').textContent, 'Reset 3 manual choice(s)');

  // Typing changes only the shown file; the name is saved on blur.
  const name = first.querySelector('.ag-name');
  name.value = 'Renamed';
  await act(() => name.dispatchEvent(new window.Event('input')));
  assert.equal(saves(bridge).length, 0);
  await act(() => rows()[0].querySelector('.ag-name').dispatchEvent(new window.Event('blur')));
  await flush();
  assert.equal(saves(bridge).at(-1).groups[0].name, 'Renamed');

  const color = rows()[0].querySelector('.ag-color');
  color.value = '#abcdef';
  await act(() => color.dispatchEvent(new window.Event('input')));
  await flush();
  assert.equal(saves(bridge).at(-1).groups[0].color, '#abcdef');

  await act(() => mount.querySelector('.ag-add').dispatchEvent(new window.Event('click')));
  await flush();
  assert.deepEqual(saves(bridge).at(-1).groups.at(-1), { id: 'g-1700000000000', name: 'New group', color: '#7aa2f7' });
  assert.equal(rows().length, 11);

  await act(() => mount.querySelector('.ag-remove').dispatchEvent(new window.Event('click')));
  await flush();
  assert.equal(saves(bridge).at(-1).groups[0].id, 'games');
  assert.equal(mount.querySelector('.ag-reset').textContent, 'Reset 1 manual choice(s)');

  await act(() => mount.querySelector('.ag-reset').dispatchEvent(new window.Event('click')));
  await flush();
  assert.deepEqual(saves(bridge).at(-1).assign, {});
  assert.equal(mount.querySelector('.ag-reset'), null);
  await act(() => render(null, mount));
});

test('a failed save shows its text', async () => {
  const bridge = native('Access is denied. (os error 5)');
  setBridge(bridge);
  await act(() => render(h(AppGroups, {}), mount));
  await flush();
  await act(() => mount.querySelector('.ag-add').dispatchEvent(new window.Event('click')));
  await flush();
  assert.equal(mount.querySelector('.notice.error').textContent, 'Access is denied. (os error 5)');
  await act(() => render(null, mount));
});

test('nothing of the section shows before groups_get answers', async () => {
  setBridge(fakeBridge({ answer: () => new Promise(() => {}) }));
  await act(() => render(h(AppGroups, {}), mount));
  await flush();
  assert.equal(mount.innerHTML, '');
  await act(() => render(null, mount));
});
