// The "Running apps" settings section on a recording bridge: the list, its texts and End task.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { h, render } from 'preact';
import { act } from 'preact/test-utils';
import { fakeBridge, settle } from './fakes.mjs';
import { bundleViews, installDom, src } from './dom.mjs';

const { document, window, mount } = installDom();

const { RunningApps, barPercent, setBridge, shownName } = await bundleViews(`export * from ${src('views/settings/sections/runningApps.jsx')};
      export { default as RunningApps } from ${src('views/settings/sections/runningApps.jsx')};
      export { setBridge } from ${src('lib/bridge.js')};`);

async function flush() {
  await act(async () => {
    for (let i = 0; i < 6; i += 1) await settle();
  });
}
const click = (el) => act(() => el.dispatchEvent(new window.Event('click')));
const rows = () => [...mount.querySelectorAll('.ra-row')];
const MB = 1024 * 1024;

const listing = [
  { name: '<b>Code</b>.EXE', count: 3, memory: 400 * MB, path: 'C:\\Apps\\<b>Code</b>.EXE' },
  { name: 'Paint.exe', count: 1, memory: 100 * MB, path: 'C:\\Apps\\Paint.exe' },
  { name: 'tiny', count: 1, memory: 1 * MB, path: '' },
];

function native({ end = () => 2 } = {}) {
  return fakeBridge({
    label: 'settings',
    answer: (name, args) => {
      if (name === 'apps_running') return structuredClone(listing);
      if (name === 'app_end') return end(args.name);
      return null;
    },
  });
}

test('rows, texts and bars follow the answer, names as text', async () => {
  const bridge = native();
  setBridge(bridge);
  await act(() => render(h(RunningApps, {}), mount));
  await flush();
  assert.equal(
    mount.querySelector('.ra-desc').textContent,
    "What's using memory in your session (501.0 MB in the top 3). Windows, security and Vyreshell's own processes aren't listed.",
  );
  assert.deepEqual(
    rows().map((r) => [r.querySelector('.ra-name').textContent, r.querySelector('.ra-bar').style.width, r.querySelector('.ra-memory').textContent, r.getAttribute('title')]),
    [
      ['<b>Code</b> ×3', '100%', '400.0 MB', 'C:\\Apps\\<b>Code</b>.EXE'],
      ['Paint', '25%', '100.0 MB', 'C:\\Apps\\Paint.exe'],
      ['tiny', '2%', '1.0 MB', ''],
    ],
  );
  assert.equal(mount.querySelector('b'), null, 'names are text');
  await click(mount.querySelector('.ra-refresh'));
  await flush();
  assert.equal(bridge.calls.filter((c) => c.name === 'apps_running').length, 2);
  await act(() => render(null, mount));
});

test('the shown name drops only a final .exe, the bar never goes under 2 percent', () => {
  for (const [name, shown] of [['a.EXE', 'a'], ['a.exe.exe', 'a.exe'], ['exe', 'exe'], ['a.exeb', 'a.exeb']]) {
    assert.equal(shownName(name), shown);
  }
  assert.equal(barPercent(1, 1000), 2);
  assert.equal(barPercent(500, 1000), 50);
});

test('End task confirms, ends by the reported name and reloads 800 ms later', async () => {
  const bridge = native();
  setBridge(bridge);
  const timers = [];
  await act(() => render(h(RunningApps, { later: (fn, ms) => timers.push([fn, ms]) }), mount));
  await flush();
  await click(rows()[0].querySelector('.ra-end'));
  const dialog = mount.querySelector('.modal');
  assert.equal(dialog.querySelector('h3').textContent, 'End <b>Code</b>?');
  assert.equal(
    dialog.querySelector('.modal-body').textContent,
    "Closes all 3 processes of <b>Code</b> at once, like Task Manager's End task. Unsaved work in it is lost and this can't be undone; reopen the app afterwards.",
  );
  assert.equal(dialog.querySelector('.modal-body b').textContent, 'Unsaved work in it is lost');
  await click(dialog.querySelector('.btn.danger'));
  assert.equal(mount.querySelector('.btn.danger').textContent, 'Working…');
  await flush();
  assert.deepEqual(bridge.calls.find((c) => c.name === 'app_end').args, { name: '<b>Code</b>.EXE' });
  assert.equal(mount.querySelector('.modal'), null);
  assert.equal(mount.querySelector('.ra-status').textContent, 'Ended <b>Code</b> (2 processes).');
  assert.deepEqual(timers.map(([, ms]) => ms), [800]);
  timers[0][0]();
  await flush();
  assert.equal(bridge.calls.filter((c) => c.name === 'apps_running').length, 2);
  await act(() => render(null, mount));
});

test('one process reads singular, a refusal shows its text and closes the dialog', async () => {
  const cases = [
    [() => 1, 'Ended Paint (1 process).'],
    [
      () => {
        throw 'Couldn\'t end Paint.exe (it may be running as administrator).';
      },
      "Couldn't end Paint.exe (it may be running as administrator).",
    ],
  ];
  for (const [end, text] of cases) {
    setBridge(native({ end }));
    const timers = [];
    await act(() => render(h(RunningApps, { later: (fn, ms) => timers.push(ms) }), mount));
    await flush();
    await click(rows()[1].querySelector('.ra-end'));
    assert.match(mount.querySelector('.modal-body').textContent, /^Closes the process of Paint at once/);
    await click(mount.querySelector('.btn.danger'));
    await flush();
    assert.equal(mount.querySelector('.modal'), null);
    assert.equal(mount.querySelector('.ra-status').textContent, text);
    await act(() => render(null, mount));
  }
});
