import assert from 'node:assert/strict';
import { beforeEach, describe, test } from 'node:test';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { api, cachedAppIcon, commandTable, directCommands, errorText, formatBytes, showsBattery } from '../src/lib/api.js';
import { setBridge } from '../src/lib/bridge.js';
import { fakeBridge, settle } from './fakes.mjs';

// Wrappers whose behaviour is more than passing their parameters on.
const k_special = new Set([
  'appIcon',
  'exeIcon',
  'listApps',
  'launcherApps',
  'weather',
  'liveSearch',
  'peekHide',
  'peekShow',
  'barRegion',
  'widgetTouch',
  'toggleControl',
  'togglePlayer',
  'todosSave',
]);

let bridge;
beforeEach(() => {
  bridge = fakeBridge();
  setBridge(bridge);
});

describe('command table', () => {
  test('names every command once, with a wrapper for each', () => {
    assert.equal(commandTable.length, 201);
    assert.equal(new Set(commandTable.map((c) => c.command)).size, 201);
    assert.equal(new Set(commandTable.map((c) => c.wrapper)).size, 201);
    for (const { wrapper, command } of commandTable) {
      assert.match(command, /^[a-z][a-z0-9_]{2,24}$/, command);
      assert.equal(typeof api[wrapper], 'function', wrapper);
    }
    assert.equal(Object.keys(api).length, 201);
    assert.deepEqual(
      directCommands.map((c) => c.command),
      ['log_page', 'fade_source'],
    );
    assert.ok(!commandTable.some((c) => c.command === 'log_page' || c.command === 'fade_source'));
  });

  test('wrappers are named in lower camel case except the eleven renamed ones', () => {
    const byCommand = Object.fromEntries(commandTable.map((c) => [c.command, c.wrapper]));
    assert.equal(byCommand.wb_search, 'wbSearch');
    assert.equal(byCommand.lockscreen_from_wallpaper, 'lockscreenFromWallpaper');
    assert.equal(byCommand.vyrebrowser_default_apps, 'vyrebrowserDefaultApps');
    // Found in the table itself: a wrapper renamed there, or renamed back, shows here.
    const camel = (command) => command.replace(/_([a-z0-9])/g, (_, c) => c.toUpperCase());
    const renamed = Object.fromEntries(commandTable.filter((c) => c.wrapper !== camel(c.command)).map((c) => [c.command, c.wrapper]));
    assert.deepEqual(renamed, {
      get_wm_state: 'wmState',
      quit_app: 'quit',
      profile_view: 'profile',
      looks_list: 'looks',
      effects_state: 'effects',
      groups_get: 'groups',
      media_state: 'media',
      todo_list: 'todos',
      todo_save: 'todosSave',
      power_action: 'power',
      notes_list: 'notes',
    });
  });

  test('every api call in the pages names a wrapper of the table', () => {
    const root = fileURLToPath(new URL('../src/', import.meta.url));
    const sources = readdirSync(root, { recursive: true }).filter((f) => /\.(js|jsx|mjs)$/.test(f));
    const wrappers = new Set(commandTable.map((c) => c.wrapper));
    const used = new Map();
    for (const file of sources) {
      for (const m of readFileSync(join(root, file), 'utf8').matchAll(/(?<![\w$.\/'"])api\.([A-Za-z_$][\w$]*)/g)) {
        if (!used.has(m[1])) used.set(m[1], file);
      }
    }
    assert.ok(used.size > 100, `only ${used.size} wrappers found in the pages`);
    for (const [name, file] of used) assert.ok(wrappers.has(name), `${file} calls api.${name}, which the command table lacks`);
  });

  test('every plain wrapper sends its parameters under the command keys, in order', async () => {
    for (const { wrapper, command, keys } of commandTable) {
      if (k_special.has(wrapper)) continue;
      bridge.calls.length = 0;
      const values = keys.map((k, i) => ({ [k]: i }));
      await api[wrapper](...values);
      assert.equal(bridge.calls.length, 1, wrapper);
      assert.equal(bridge.calls[0].name, command);
      assert.deepEqual(Object.keys(bridge.calls[0].args), keys, wrapper);
      assert.deepEqual(Object.values(bridge.calls[0].args), values, wrapper);
    }
  });

  test('a parameter left out is a missing key, not null', async () => {
    await api.wmAction('focus');
    await api.setVolume(undefined, true);
    assert.deepEqual(bridge.calls[0].args, { action: 'focus' });
    assert.deepEqual(bridge.calls[1].args, { mute: true });
  });

  test('wrappers pass results and failures through unchanged and never throw', async () => {
    setBridge(
      fakeBridge({
        answer: (name) => {
          if (name === 'app_version') return { version: '1.2.3' };
          throw 'The settings could not be read.';
        },
      }),
    );
    assert.deepEqual(await api.appVersion(), { version: '1.2.3' });
    await assert.rejects(api.getSettings(), (e) => e === 'The settings could not be read.');
    setBridge({
      invoke() {
        throw new Error('bridge broke');
      },
    });
    await assert.rejects(api.viz(true), /bridge broke/);
    setBridge(null);
    await assert.rejects(api.viz(true), (e) => e === 'The page bridge is not available.');
  });
});

describe('wrappers with defaults', () => {
  test('fill their defaults and shape their arguments', async () => {
    const cases = [
      [() => api.listApps(), 'list_apps', { refresh: false }],
      [() => api.launcherApps(true), 'launcher_apps', { refresh: true }],
      [() => api.weather(), 'weather', { refresh: false }],
      [() => api.liveSearch('rain'), 'live_search', { q: 'rain', page: 1 }],
      [() => api.liveSearch('rain', 3), 'live_search', { q: 'rain', page: 3 }],
      [() => api.peekHide(), 'peek_hide', { ms: 0 }],
      [
        () => api.peekShow([1, 2], 'Code', { x: 5, y: 6, w: 7, h: 8, name: 'ignored' }),
        'peek_show',
        { wins: [1, 2], name: 'Code', x: 5, y: 6, w: 7, h: 8 },
      ],
      [() => api.peekShow([3], 'Mail'), 'peek_show', { wins: [3], name: 'Mail' }],
      [
        () => api.barRegion({ x: 1, y: 2, w: 3, h: 4, r: 5, extra: 9 }),
        'bar_region',
        { x: 1, y: 2, w: 3, h: 4, r: 5 },
      ],
      [() => api.barRegion(), 'bar_region', {}],
      [() => api.widgetTouch('clock', 'start'), 'widget_touch', { kind: 'clock', phase: 'start', rect: null, resize: false }],
      [
        () => api.widgetTouch('clock', 'end', { x: 1 }, true),
        'widget_touch',
        { kind: 'clock', phase: 'end', rect: { x: 1 }, resize: true },
      ],
      [() => api.toggleControl(), 'toggle_control', { anchor: null, zone: null }],
      [() => api.toggleControl({ anchor: 120, zone: 'right' }), 'toggle_control', { anchor: 120, zone: 'right' }],
      [() => api.togglePlayer({ zone: 'center' }), 'toggle_player', { anchor: null, zone: 'center' }],
      [() => api.appIcon('code'), 'app_icon', { appId: 'code', size: 48 }],
      [() => api.exeIcon('C:\\a.exe', 32), 'exe_icon', { path: 'C:\\a.exe', size: 32 }],
    ];
    for (const [call, name, args] of cases) {
      bridge.calls.length = 0;
      await call();
      assert.deepEqual(bridge.calls, [{ name, args }], name);
    }
  });
});

describe('icon request cache', () => {
  test('two asks at once share one call and the value is kept', async () => {
    let resolve;
    setBridge({ ...bridge, invoke: (name, args) => (bridge.calls.push({ name, args }), new Promise((r) => (resolve = r))) });
    const a = api.appIcon('shared.app');
    const b = api.appIcon('shared.app');
    assert.equal(cachedAppIcon('shared.app'), null);
    resolve('data:image/png;base64,AAA');
    assert.equal(await a, 'data:image/png;base64,AAA');
    assert.equal(await b, 'data:image/png;base64,AAA');
    assert.equal(await api.appIcon('shared.app'), 'data:image/png;base64,AAA');
    assert.equal(bridge.calls.length, 1);
    assert.equal(cachedAppIcon('shared.app'), 'data:image/png;base64,AAA');
    assert.equal(cachedAppIcon('shared.app', 32), null, 'another size is another key');
  });

  test('a failed or empty answer is forgotten so the next ask calls again', async () => {
    const answers = ['fail', '', 'icon'];
    setBridge(
      fakeBridge({
        answer: () => {
          const next = answers.shift();
          if (next === 'fail') throw 'No icon.';
          return next;
        },
      }),
    );
    await assert.rejects(api.exeIcon('C:\\x.exe'), (e) => e === 'No icon.');
    assert.equal(await api.exeIcon('C:\\x.exe'), '');
    assert.equal(await api.exeIcon('C:\\x.exe'), 'icon');
    assert.equal(await api.exeIcon('C:\\x.exe'), 'icon');
    assert.equal(answers.length, 0);
    assert.equal(cachedAppIcon('C:\\x.exe'), null, 'file icons are not app icons');
  });
});

describe('to-do write chain', () => {
  test('writes reach the native side in call order even after a failure', async () => {
    const order = [];
    const pending = [];
    setBridge({
      invoke: (name, args) =>
        new Promise((resolve, reject) => {
          order.push(args.items);
          pending.push({ resolve, reject });
        }),
    });
    const first = api.todosSave(['a']);
    const second = api.todosSave(['b']);
    const third = api.todosSave(['c']);
    await settle();
    assert.deepEqual(order, [['a']], 'the second write waits for the first');
    pending[0].reject('Disk full.');
    await assert.rejects(first, (e) => e === 'Disk full.');
    await settle();
    assert.deepEqual(order, [['a'], ['b']]);
    pending[1].resolve(null);
    assert.equal(await second, null);
    await settle();
    pending[2].resolve(null);
    await third;
    assert.deepEqual(order, [['a'], ['b'], ['c']]);
  });
});

describe('helpers', () => {
  test('formatBytes', () => {
    for (const [n, text] of [
      [0, '0 B'],
      [undefined, '0 B'],
      [null, '0 B'],
      [512, '512 B'],
      [1.5 * 1024, '2 KB'],
      [1.5 * 1024 * 1024, '1.5 MB'],
      [3 * 1024 ** 3, '3.0 GB'],
      [2 * 1024 ** 5, '2048.0 TB'],
      [0.5, '1 B'],
    ]) {
      assert.equal(formatBytes(n), text, String(n));
    }
  });

  test('errorText shows texts, error messages and anything else as JSON', () => {
    assert.equal(errorText('Plain text.'), 'Plain text.');
    assert.equal(errorText(new TypeError('Broken.')), 'Broken.');
    assert.equal(errorText({ code: 5 }), '{"code":5}');
    assert.equal(errorText(null), 'null');
    assert.equal(errorText(undefined), 'undefined');
  });

  test('showsBattery follows the setting, else the module lists', () => {
    assert.equal(showsBattery({ showBattery: false, modules: { right: ['battery'] } }), false);
    assert.equal(showsBattery({ showBattery: true, modules: { right: [] } }), true);
    assert.equal(showsBattery({ showBattery: null, modules: { left: [], center: ['battery'], right: [] } }), true);
    assert.equal(showsBattery({ modules: { left: ['clock'], right: ['volume'] } }), false);
    assert.equal(showsBattery(undefined), false);
  });
});
