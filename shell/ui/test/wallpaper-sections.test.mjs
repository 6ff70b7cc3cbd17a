// The Wallpaper tab's sections over a recording bridge: the photo search and its chips, the key
// row, and the animated-wallpaper browser's keys, first search, paging and kept videos.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { h, render } from 'preact';
import { act } from 'preact/test-utils';
import { fakeBridge, settle } from './fakes.mjs';
import { bundleViews, installDom, src } from './dom.mjs';

const { window, mount } = installDom();

const { Browser, Animated, OwnFile, setBridge } = await bundleViews(`
  export { default as Browser } from ${src('views/settings/sections/wallpaperBrowser.jsx')};
  export { default as Animated } from ${src('views/settings/sections/animatedWallpapers.jsx')};
  export { default as OwnFile } from ${src('views/settings/sections/yourOwnAnimatedFile.jsx')};
  export { setBridge } from ${src('lib/bridge.js')};`);

async function flush() {
  await act(async () => {
    for (let i = 0; i < 6; i += 1) await settle();
  });
}

const buttons = (text) => [...mount.querySelectorAll('button')].filter((b) => b.textContent.trim() === text);
const calls = (bridge, name) => bridge.calls.filter((c) => c.name === name).map((c) => c.args);

function show(t, View, settings, answer) {
  const bridge = fakeBridge({ label: 'settings', answer });
  setBridge(bridge);
  const edits = [];
  t.after(() => act(() => render(null, mount)));
  act(() =>
    render(
      h(View, { settings, set() {}, setMany: (steps) => edits.push(...steps), update: (fn) => edits.push(fn), status: '', go() {} }),
      mount,
    ),
  );
  return { bridge, edits };
}

test('a chip searches with its word, and again with none when it was on', async (t) => {
  const { bridge } = show(t, Browser, { theme: { accent: '#3b82f6' }, wallpaper: {} }, (name) =>
    name === 'wb_search' ? [] : name === 'wb_cache_size' ? 0 : null,
  );
  await flush();
  buttons('space')[0].click();
  await flush();
  assert.equal(mount.querySelector('.chip.on')?.textContent, 'space');
  buttons('space')[0].click();
  await flush();
  assert.deepEqual(calls(bridge, 'wb_search'), [
    { keyword: 'space', fresh: true },
    { keyword: '', fresh: true },
  ]);
  assert.equal(mount.querySelector('.chip.on'), null);
  assert.equal(calls(bridge, 'wb_cache_size').length, 2, 'the cache size is asked again after each search');
});

test('a saved card reads "Saved" and cannot be saved; a failed search keeps its results', async (t) => {
  let fail = false;
  const cards = [
    { id: 'a1', source: 'wallhaven', score: 0.5, thumb: '', resolution: '1x1', colors: [] },
    { id: 'a2', source: 'wallhaven', score: 0.25, thumb: '', resolution: '1x1', colors: [] },
  ];
  show(t, Browser, { theme: {}, wallpaper: { favourites: [{ id: 'wallhaven-a2' }] } }, (name) => {
    if (name !== 'wb_search') return null;
    if (fail) throw 'Wallhaven: timed out';
    return cards;
  });
  await flush();
  buttons('Find 5 wallpapers')[0].click();
  await flush();
  assert.deepEqual([...mount.querySelectorAll('.wp-match')].map((e) => e.textContent), ['50% match', '25% match']);
  const saveOf = (id) => mount.querySelector(`[data-card="wallhaven-${id}"] .wp-buttons button:last-child`);
  assert.equal(saveOf('a2').textContent.trim(), 'Saved');
  assert.equal(saveOf('a2').disabled, true);
  assert.equal(saveOf('a1').disabled, false);
  fail = true;
  buttons('Refresh (5 new)')[0].click();
  await flush();
  assert.equal(mount.querySelector('.notice.error')?.textContent, 'Wallhaven: timed out');
  assert.equal(mount.querySelectorAll('.wp-match').length, 2);
});

test('the key button removes a stored key with an empty box and keeps the text when it fails', async (t) => {
  let stored = true;
  let refuse = false;
  const { bridge } = show(t, Browser, { theme: {}, wallpaper: {} }, (name, args) => {
    if (name === 'has_unsplash_key') return stored;
    if (name === 'set_unsplash_key') {
      if (refuse) throw 'could not protect the key';
      stored = args.key !== '';
      return stored;
    }
    return null;
  });
  await flush();
  const row = () => mount.querySelector('.wp-key').closest('.row');
  assert.match(row().textContent, / \(a key is saved\)\./);
  buttons('Remove')[0].click();
  await flush();
  assert.deepEqual(calls(bridge, 'set_unsplash_key'), [{ key: '' }]);
  assert.doesNotMatch(row().textContent, /a key is saved/);
  assert.ok(mount.querySelector('[data-guide="unsplash"]'), 'the guide follows once no key is stored');

  refuse = true;
  const box = mount.querySelector('.wp-key');
  box.value = 'typed';
  box.dispatchEvent(new window.Event('input', { bubbles: true }));
  await flush();
  buttons('Save')[0].click();
  await flush();
  assert.equal(mount.querySelector('.wp-key').value, 'typed');
});

const video = (id, source = 'pexels') => ({ id, source, title: '', tags: ['rain'], duration: 5, width: 1, height: 1, thumb: '' });

test('with no key nothing searches, the box and chips are off and the Pexels guide is open', async (t) => {
  const { bridge } = show(t, Animated, { wallpaper: {}, liveBrowser: {} }, (name) =>
    name === 'live_keys' ? [false, false] : name === 'live_recommend' ? ['rain', 'neon city'] : name === 'we_list' ? { installed: false, items: [] } : null,
  );
  await flush();
  assert.equal(calls(bridge, 'live_search').length, 0);
  assert.equal(mount.querySelector('.wp-live-search').disabled, true);
  assert.equal(mount.querySelector('.wp-live-search').placeholder, 'Add a key above to search');
  assert.ok([...mount.querySelectorAll('.wp-recommend .chip')].every((c) => c.disabled));
  assert.ok(mount.querySelector('[data-guide="pexels"]').classList.contains('open'));
  assert.ok(!mount.querySelector('[data-guide="pixabay"]').classList.contains('open'));
  assert.match(mount.querySelector('[data-part="engine"]').textContent, /not installed on this PC/);
  assert.ok(mount.querySelector('[data-guide="engine"]'));
});

test('saving a first key searches the first recommendation; More appends, a failing More keeps them', async (t) => {
  let keys = [false, false];
  let failNext = false;
  const { bridge } = show(t, Animated, { wallpaper: {}, liveBrowser: { saved: [{ id: '2', source: 'pixabay', path: 'p' }] } }, (name, args) => {
    if (name === 'live_keys') return keys;
    if (name === 'live_recommend') return ['rain', 'neon city'];
    if (name === 'we_list') throw 'no Steam';
    if (name === 'live_set_key') {
      keys = [true, false];
      return null;
    }
    if (name === 'live_search') {
      if (failNext) throw 'Pexels: HTTP 500 Internal Server Error';
      return args.page === 1 ? [video('1'), video('2')] : [video('3')];
    }
    return null;
  });
  await flush();
  assert.equal(mount.querySelector('[data-part="engine"]'), null, 'a failed we_list hides the section');
  mount.querySelector('[data-provider="pexels"] .wp-link').click();
  await flush();
  const box = mount.querySelector('.wp-key-form input');
  box.value = 'k';
  box.dispatchEvent(new window.Event('input', { bubbles: true }));
  await flush();
  buttons('Save')[0].click();
  await flush();
  assert.deepEqual(calls(bridge, 'live_set_key'), [{ provider: 'pexels', key: 'k' }]);
  assert.deepEqual(calls(bridge, 'live_search'), [{ q: 'rain', page: 1 }]);
  assert.equal(mount.querySelector('.wp-key-form'), null);
  const results = () => [...mount.querySelectorAll('[data-part="browse"] [data-video]')].map((e) => e.dataset.video);
  assert.deepEqual(results(), ['pexels-1', 'pexels-2']);
  // The same id from the other provider is not the saved one.
  assert.ok([...mount.querySelectorAll('[data-part="browse"] [data-video="pexels-2"] button')].some((b) => b.textContent.trim() === 'Save'));

  buttons('More')[0].click();
  await flush();
  assert.deepEqual(calls(bridge, 'live_search').at(-1), { q: 'rain', page: 2 });
  assert.deepEqual(results(), ['pexels-1', 'pexels-2', 'pexels-3']);
  failNext = true;
  buttons('More')[0].click();
  await flush();
  assert.deepEqual(results(), ['pexels-1', 'pexels-2', 'pexels-3']);
  assert.equal(mount.querySelector('.notice.error')?.textContent, 'Pexels: HTTP 500 Internal Server Error');
  buttons('neon city')[0].click();
  await flush();
  assert.deepEqual(results(), [], 'a failing first page empties the results');
});

test('Wallpaper Engine projects that fit the recommendations come first and say so', async (t) => {
  const { bridge } = show(t, Animated, { wallpaper: {}, liveBrowser: {}, weLast: 'b' }, (name) => {
    if (name === 'live_keys') return [false, false];
    if (name === 'live_recommend') return ['ocean waves', 'up'];
    if (name === 'we_list')
      return {
        installed: true,
        items: [
          { id: 'a', title: 'Alps', kind: 'scene', tags: ['up'] },
          { id: 'b', title: 'Bay', kind: 'video', tags: ['Ocean'] },
        ],
      };
    return null;
  });
  await flush();
  const cards = [...mount.querySelectorAll('[data-project]')];
  assert.deepEqual(cards.map((c) => c.dataset.project), ['b', 'a']);
  assert.match(cards[0].textContent, /for you/);
  assert.doesNotMatch(cards[1].textContent, /for you/);
  assert.deepEqual(cards.map((c) => c.querySelector('button').textContent.trim()), ['Again', 'Apply']);
  cards[1].querySelector('button').click();
  await flush();
  assert.deepEqual(calls(bridge, 'we_apply'), [{ id: 'a' }], 'Apply names the project by its id');
});

test("the animated wallpaper's file dialog opens in the user's Documents, and its pick becomes the live path", async (t) => {
  const { bridge, edits } = show(t, OwnFile, { theme: { accent: '#3b82f6' }, wallpaper: {} }, (name, args) => {
    if (name === 'path:resolve_directory') return args.directory === 'document' ? '/home/u/Documents' : null;
    if (name === 'dialog:open') return ['/home/u/Videos/rain.webm'];
    return null;
  });
  await flush();
  buttons('Choose file…')[0].click();
  await flush();
  const [asked] = calls(bridge, 'dialog:open');
  assert.equal(asked.defaultPath, '/home/u/Documents');
  assert.deepEqual(asked.filters, [{ name: 'Animated wallpaper', extensions: ['mp4', 'webm', 'gif'] }]);
  assert.deepEqual(edits, [[['wallpaper', 'livePath'], '/home/u/Videos/rain.webm']]);
});
