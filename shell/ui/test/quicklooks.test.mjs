import assert from 'node:assert/strict';
import { afterEach, describe, test } from 'node:test';
import { parseHTML } from 'linkedom';
import { h, render } from 'preact';
import { act } from 'preact/test-utils';
import { setBridge } from '../src/lib/bridge.js';
import {
  WallpaperFolderPicker,
  imagesMatching,
  quickLookList,
  randomOtherLook,
  samePath,
  thumbSource,
  toggleItem,
} from '../src/lib/quickLooks.js';
import { fakeBridge } from './fakes.mjs';

const { document, window } = parseHTML('<!doctype html><html><head></head><body><div id="root"></div></body></html>');
globalThis.document = document;
const mount = document.getElementById('root');

afterEach(async () => {
  await act(() => render(null, mount));
});

const look = (id, name = id) => ({ id, name });
const ids = (looks) => looks.map((l) => l.id);

describe('quick-look functions', () => {
  const all = ['mist', 'forest', 'black', 'synthwave', 'white', 'aurora', 'ocean', 'paper'].map((id) => look(id));

  test('with nothing starred the built-in looks show in their order, those that exist', () => {
    for (const [looks, starred, n, want] of [
      [all, [], 6, ['ocean', 'white', 'black', 'aurora', 'synthwave', 'mist']],
      [all, undefined, 6, ['ocean', 'white', 'black', 'aurora', 'synthwave', 'mist']],
      [all, ['gone'], 3, ['ocean', 'white', 'black']],
      [[look('mist'), look('ocean'), look('mine')], [], 6, ['ocean', 'mist']],
      [[look('mine')], [], 6, []],
    ]) {
      assert.deepEqual(ids(quickLookList(looks, starred, n)), want, JSON.stringify(starred));
    }
  });

  test('starred looks show in the starred order, unknown ids skipped, at most n', () => {
    for (const [starred, n, want] of [
      [['paper', 'ocean', 'gone', 'forest'], 6, ['paper', 'ocean', 'forest']],
      [['paper', 'ocean', 'forest', 'mist', 'black', 'white', 'aurora'], 6, ['paper', 'ocean', 'forest', 'mist', 'black', 'white']],
      [['paper', 'ocean'], 1, ['paper']],
    ]) {
      assert.deepEqual(ids(quickLookList(all, starred, n)), want);
    }
    assert.deepEqual(quickLookList(undefined, ['x']), []);
  });

  test('randomOtherLook never picks the current look unless it is the only one', () => {
    const looks = [look('a', 'Ocean'), look('b', 'Mist'), look('c', 'Paper')];
    for (const r of [0, 0.5, 0.999999]) {
      const picked = randomOtherLook(looks, 'Mist', () => r);
      assert.notEqual(picked.name, 'Mist');
    }
    assert.equal(randomOtherLook(looks, 'Mist', () => 0).id, 'a');
    assert.equal(randomOtherLook(looks, 'Mist', () => 0.99).id, 'c');
    assert.equal(randomOtherLook([look('a', 'Only')], 'Only').id, 'a');
    assert.equal(randomOtherLook([], 'x'), undefined);
  });

  test('toggleItem copies the list with the item removed or appended', () => {
    const list = ['a', 'b'];
    assert.deepEqual(toggleItem(list, 'a'), ['b']);
    assert.deepEqual(toggleItem(list, 'c'), ['a', 'b', 'c']);
    assert.deepEqual(list, ['a', 'b']);
    assert.deepEqual(toggleItem(undefined, 'x'), ['x']);
  });

  test('image search wants every word in the name; paths compare without case', () => {
    const images = [{ name: 'Red Sunset.jpg' }, { name: 'blue-sea.png' }, { name: 'Sunset over sea.webp' }];
    const names = (q) => imagesMatching(images, q).map((i) => i.name);
    assert.deepEqual(names('sunset'), ['Red Sunset.jpg', 'Sunset over sea.webp']);
    assert.deepEqual(names('  SEA   sun '), ['Sunset over sea.webp']);
    assert.deepEqual(names(''), images.map((i) => i.name));
    assert.equal(samePath('C:\\Pics\\A.JPG', 'c:\\pics\\a.jpg'), true);
    assert.equal(samePath('', ''), false);
    assert.equal(thumbSource('/tmp/t.png'), 'asset://localhost/%2Ftmp%2Ft.png');
    assert.equal(thumbSource('data:image/png;base64,AA'), 'data:image/png;base64,AA');
  });
});

// Lets the bridge's chained promises settle.
async function flush() {
  await act(async () => {
    for (let i = 0; i < 10; i += 1) await Promise.resolve();
  });
}

describe('WallpaperFolderPicker', () => {
  function pickerBridge({ folder = '/pics', listing, apply = () => null } = {}) {
    const saved = [];
    const settings = { wallpaper: { folder }, theme: { wallpaper: { kind: 'none', path: '' } } };
    const bridge = fakeBridge({
      answer: (name, args) => {
        if (name === 'get_settings') return structuredClone(settings);
        if (name === 'wall_folder') return listing(args.path);
        if (name === 'wall_thumb') throw 'wall_thumb is not available yet.';
        if (name === 'set_wallpaper_image') return apply(args.path);
        if (name === 'save_settings') return saved.push(args.settings), null;
        return null;
      },
    });
    setBridge(bridge);
    return { bridge, saved };
  }

  const click = (el) => el.dispatchEvent(new window.Event('click'));

  test('a failing listing shows its text as text and empties the list', async () => {
    pickerBridge({
      listing: () => {
        throw '<img src=x onerror=alert(1)> wall_folder is not available yet.';
      },
    });
    await act(() => render(h(WallpaperFolderPicker), mount));
    await flush();
    assert.equal(mount.querySelector('.notice.error').textContent, '<img src=x onerror=alert(1)> wall_folder is not available yet.');
    assert.equal(mount.querySelector('img'), null);
    assert.equal(mount.querySelector('.wall-card'), null);
    assert.equal(mount.querySelector('input[type="search"]').disabled, true);
  });

  test('the texts for no folder and for an empty folder', async () => {
    pickerBridge({ folder: '', listing: () => ({ images: [] }) });
    await act(() => render(h(WallpaperFolderPicker), mount));
    await flush();
    assert.match(mount.textContent, /Pick a folder of your own wallpapers \(JPG, PNG, WebP, BMP\)\. Vyreshell only reads it; your files stay where they are\./);
    assert.match(mount.querySelector('.wall-folder').textContent, /Choose folder…$/);
    await act(() => render(null, mount));

    pickerBridge({ folder: '/pics', listing: () => ({ images: [], current: '' }) });
    await act(() => render(h(WallpaperFolderPicker), mount));
    await flush();
    assert.match(mount.textContent, /No images directly in \/pics\./);
    assert.match(mount.querySelector('.wall-folder').textContent, /Folder$/);
  });

  test('clicking an image applies it and stores it in the theme; the current one is marked', async () => {
    const images = [
      { name: 'a.jpg', path: '/pics/a.jpg', thumb: '/cache/a.png' },
      { name: '<b>b</b>.jpg', path: '/pics/b.jpg' },
    ];
    const { bridge, saved } = pickerBridge({ listing: () => ({ images, current: '/PICS/A.JPG' }) });
    await act(() => render(h(WallpaperFolderPicker), mount));
    await flush();
    const cards = [...mount.querySelectorAll('.wall-card')];
    assert.equal(cards.length, 2);
    assert.match(cards[0].textContent, / Current$/);
    assert.equal(cards[0].querySelector('img').getAttribute('src'), 'asset://localhost/%2Fcache%2Fa.png');
    assert.equal(cards[1].querySelector('b'), null, 'a file name is text');
    assert.equal(cards[1].querySelector('img'), null, 'a failed thumbnail leaves the card blank');

    await act(() => click(cards[0]));
    await flush();
    assert.ok(!bridge.calls.some((c) => c.name === 'set_wallpaper_image'), 'the current image is not applied again');

    await act(() => click(cards[1]));
    await flush();
    assert.deepEqual(bridge.calls.filter((c) => c.name === 'set_wallpaper_image').map((c) => c.args), [{ path: '/pics/b.jpg' }]);
    assert.deepEqual(saved.at(-1).theme.wallpaper, { kind: 'image', path: '/pics/b.jpg' });
    assert.deepEqual(saved.at(-1).wallpaper, { folder: '/pics' });
    assert.match(mount.querySelectorAll('.wall-card')[1].textContent, / Current$/);
  });

  test('a failed apply shows its text and stores nothing', async () => {
    const { saved } = pickerBridge({
      listing: () => ({ images: [{ name: 'a.jpg', path: '/pics/a.jpg', thumb: '/t.png' }], current: '' }),
      apply: () => {
        throw 'set_wallpaper_image is not available yet.';
      },
    });
    await act(() => render(h(WallpaperFolderPicker), mount));
    await flush();
    await act(() => click(mount.querySelector('.wall-card')));
    await flush();
    assert.equal(mount.querySelector('.notice.error').textContent, 'set_wallpaper_image is not available yet.');
    assert.deepEqual(saved, []);
    assert.equal(mount.querySelector('.wall-card').disabled, false);
  });
});
