// The settings' Widgets tab: the rules its controls follow on the `widgets` list (new records,
// sizes that follow a style, room for the Stickman, the map, the world-clock chips), and its
// sections over a recording bridge with a record the edits really change.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { h, render } from 'preact';
import { act } from 'preact/test-utils';
import { chipState, chosenZones, k_cities, k_default_zones, toggleZone } from '../src/lib/cities.js';
import {
  allOff,
  changeWidget,
  chooseBuddy,
  k_catalogue,
  layoutShown,
  mapBox,
  newWidgetRecord,
  shownStyle,
  weatherLine,
} from '../src/lib/widgetCatalogue.js';
import { replay } from '../src/views/settings/cycle.js';
import { bundleViews, installDom, src } from './dom.mjs';
import { fakeBridge, settle } from './fakes.mjs';

const { window, mount } = installDom();

const { Widgets, widgetsDesc, WorldClock, Layout, Weather, setBridge } = await bundleViews(`
  export { default as Widgets, desc as widgetsDesc } from ${src('views/settings/sections/widgets.jsx')};
  export { default as WorldClock } from ${src('views/settings/sections/worldClock.jsx')};
  export { default as Layout } from ${src('views/settings/sections/layout.jsx')};
  export { default as Weather } from ${src('views/settings/sections/weather.jsx')};
  export { setBridge } from ${src('lib/bridge.js')};`);

const w = (kind, extra = {}) => ({ ...newWidgetRecord(kind, 0), ...extra });

test('the catalogue holds the 23 kinds once each, in the tab order, with the widget sizes', () => {
  assert.deepEqual(
    k_catalogue.map((e) => e.kind),
    ['today', 'clock', 'monitor', 'weather', 'media', 'focus', 'todo', 'buddy', 'note', 'countdown', 'timetable',
      'progress', 'pet', 'doodle', 'games', 'decide', 'worldclock', 'moon', 'fetch', 'user', 'visualiser', 'rain',
      'lava'],
  );
  const byKind = Object.fromEntries(k_catalogue.map((e) => [e.kind, e]));
  assert.deepEqual(byKind.clock.styles, [['', 'Digital'], ['dial', 'Dial'], ['flip', 'Flip'], ['words', 'Words']]);
  assert.deepEqual([byKind.clock.w, byKind.clock.h, byKind.lava.w, byKind.lava.h], [300, 140, 220, 340]);
  assert.equal(byKind.visualiser.name, 'Audio visualiser');
});

test('a kind changed for the first time gets a staggered record with its catalogue size and first style', () => {
  const cases = [
    // n, kind, x, y, w, h, style
    [0, 'clock', 40, 80, 300, 140, ''],
    [1, 'progress', 80, 116, 300, 230, 'bars'],
    [2, 'today', 120, 152, 640, 300, ''],
    [3, 'visualiser', 40, 188, 520, 160, 'bars'],
    [7, 'lava', 80, 332, 220, 340, ''],
  ];
  for (const [n, kind, x, y, width, height, style] of cases) {
    const existing = Array.from({ length: n }, (_, i) => w(`other${i}`));
    const out = changeWidget(existing, kind, { enabled: true });
    assert.equal(out.length, n + 1, kind);
    assert.deepEqual(out[n], { kind, enabled: true, x, y, w: width, h: height, style, lines: [], place: null }, kind);
    assert.equal(existing.length, n, 'the list given is left as it was');
  }
});

test('a change merges over the existing record in its place; style changes carry their sizes', () => {
  const cases = [
    // name, record, change, expected w and h
    ['disc media', w('media'), { style: 'disc' }, [270, 300]],
    ['media back to card', w('media', { style: 'disc', w: 270, h: 300 }), { style: '' }, [360, 110]],
    ['media resized, style unchanged', w('media', { style: 'disc', w: 300, h: 320 }), { style: 'disc' }, [300, 320]],
    ['media turned on keeps its size', w('media', { w: 400, h: 120 }), { enabled: true }, [400, 120]],
    ['narrow countdown to ring', w('countdown', { w: 260 }), { style: 'ring' }, [320, 190]],
    ['wide countdown to ring', w('countdown', { w: 400 }), { style: 'ring' }, [400, 190]],
    ['ring countdown stays ring', w('countdown', { style: 'ring', w: 200 }), { style: 'ring' }, [200, 190]],
    ['countdown back to number', w('countdown', { style: 'ring', w: 320 }), { style: '' }, [320, 190]],
    ['clock style', w('clock', { w: 500 }), { style: 'words' }, [500, 140]],
  ];
  for (const [name, record, change, [width, height]] of cases) {
    const list = [w('note'), record, w('todo')];
    const out = changeWidget(list, record.kind, change);
    assert.deepEqual(out.map((x) => x.kind), ['note', record.kind, 'todo'], name);
    assert.deepEqual([out[1].w, out[1].h], [width, height], name);
    assert.deepEqual({ ...out[1], w: 0, h: 0 }, { ...record, ...change, w: 0, h: 0 }, name);
  }
  assert.deepEqual(allOff([w('a', { enabled: true }), w('b')]).map((x) => x.enabled), [false, false]);
});

test('the Stickman widens to 560 for company or a fight, never narrows, and is not created', () => {
  const cases = [
    // name, buddy width (null: no record), count, mode, width after
    ['one calm figure', 440, 1, 'chill', 440],
    ['two figures', 440, 2, 'chill', 560],
    ['a fight', 440, 1, 'medieval', 560],
    ['already wide', 700, 3, 'military', 700],
    ['no Stickman record', null, 3, 'fists', null],
  ];
  for (const [name, width, count, mode, after] of cases) {
    const record = { buddy: { count: 1, mode: 'chill' }, widgets: width === null ? [w('clock')] : [w('buddy', { w: width })] };
    chooseBuddy(record, { count, mode });
    assert.deepEqual(record.buddy, { count, mode }, name);
    const stick = record.widgets.find((x) => x.kind === 'buddy');
    assert.equal(stick ? stick.w : null, after, name);
    assert.equal(record.widgets.length, 1, name);
  }
});

test('the map places a widget by its place fractions, else by x and y, clamped inside the screen', () => {
  const cases = [
    // name, widget, screen, left, top, width, height
    ['by x and y', { x: 192, y: 108, w: 384, h: 216 }, [1920, 1080], 0.1, 0.1, 0.2, 0.2],
    ['by place', { x: 0, y: 0, w: 960, h: 540, place: { monitor: 'm', fx: 1, fy: 0.5 } }, [1920, 1080], 0.5, 0.25, 0.5, 0.5],
    ['clamped at the right', { x: 1900, y: -50, w: 384, h: 216 }, [1920, 1080], 0.8, 0, 0.2, 0.2],
    ['wider than the screen', { x: 10, y: 10, w: 4000, h: 2000, place: { fx: 0.7, fy: 0.7 } }, [1920, 1080], 0, 0, 1, 1],
    ['unknown screen', { x: 960, y: 540, w: 192, h: 108 }, [0, 0], 0.5, 0.5, 0.1, 0.1],
  ];
  for (const [name, widget, [sw, sh], left, top, width, height] of cases) {
    const box = mapBox(widget, sw, sh);
    for (const [key, want] of Object.entries({ left, top, width, height })) {
      assert.ok(Math.abs(box[key] - want) < 1e-9, `${name}: ${key} ${box[key]} != ${want}`);
    }
  }
});

test('world-clock chips: defaults when none are chosen, four at most, a lit chip always removable', () => {
  assert.deepEqual(chosenZones([]), [...k_default_zones]);
  assert.deepEqual(chosenZones(undefined), [...k_default_zones]);
  assert.deepEqual(chosenZones(['Europe/Paris']), ['Europe/Paris']);
  assert.equal(k_cities.length, 26);
  assert.equal(k_cities.find((c) => c.zone === 'Asia/Kolkata').name, 'Mumbai');

  const four = ['Europe/London', 'Asia/Tokyo', 'Europe/Paris', 'Africa/Cairo'];
  const cases = [
    // zones, zone clicked, chip state before, zones after
    [four, 'Asia/Seoul', { on: false, disabled: true }, four],
    [four, 'Asia/Tokyo', { on: true, disabled: false }, ['Europe/London', 'Europe/Paris', 'Africa/Cairo']],
    [four.slice(0, 3), 'Asia/Seoul', { on: false, disabled: false }, [...four.slice(0, 3), 'Asia/Seoul']],
    [['Asia/Tokyo'], 'Asia/Tokyo', { on: true, disabled: false }, []],
  ];
  for (const [zones, zone, state, after] of cases) {
    assert.deepEqual(chipState(zones, zone), state, zone);
    assert.deepEqual(toggleZone(zones, zone), after, zone);
  }
});

test('shown values: styles, layout defaults and the weather line', () => {
  const clock = k_catalogue.find((e) => e.kind === 'clock');
  const progress = k_catalogue.find((e) => e.kind === 'progress');
  for (const [entry, style, shown] of [
    [clock, 'flip', 'flip'],
    [clock, undefined, ''],
    [clock, 'nonsense', ''],
    [progress, '', 'bars'],
    [progress, 'rings', 'rings'],
  ]) {
    assert.equal(shownStyle(entry, { style }), shown, `${entry.kind} ${style}`);
  }
  assert.deepEqual(layoutShown(undefined), { locked: false, snap: true, grid: 16, showGrid: true, guides: true });
  assert.deepEqual(layoutShown({ locked: true, snap: false, grid: 0, showGrid: false, guides: false }), {
    locked: true, snap: false, grid: 0, showGrid: false, guides: false,
  });
  for (const [report, line] of [
    [{ place: 'London', temp: 12.5, unit: '°C', text: 'Rain' }, 'London: 13°C, Rain'],
    [{ place: 'Oslo', temp: -0.4, unit: '°C', text: 'Snow' }, 'Oslo: 0°C, Snow'],
    [{ place: 'Austin', temp: 88.49, unit: '°F', text: 'Clear' }, 'Austin: 88°F, Clear'],
  ]) {
    assert.equal(weatherLine(report), line);
  }
});

// Sections over a record that the edits change, re-rendered after each, as the page does. Each
// edit is applied twice: the page replays an edit still waiting to be saved on every newer record
// that arrives, so an edit must give the same record however often it runs.
async function flush() {
  await act(async () => {
    for (let i = 0; i < 6; i += 1) await settle();
  });
}

const k_harness_save_ms = 300;

function show(t, View, record, answer = () => null) {
  const bridge = fakeBridge({ label: 'settings', answer });
  setBridge(bridge);
  const state = { record, edits: 0, status: 'saved' };
  const draw = () => act(() => render(h(View, props), mount));
  // As the page does: an edit is "saving" until its save has gone, a while after the last edit.
  let saving = 0;
  const apply = (steps) => {
    state.record = replay(steps, replay(steps, state.record));
    state.edits += 1;
    state.status = 'saving';
    clearTimeout(saving);
    saving = setTimeout(() => {
      state.status = 'saved';
      draw();
    }, k_harness_save_ms);
    draw();
  };
  t.after(() => clearTimeout(saving));
  const props = {
    get settings() {
      return state.record;
    },
    set: (path, value) => apply([[path, value]]),
    setMany: (steps) => apply(steps),
    update: (fn) => apply([fn]),
    get status() {
      return state.status;
    },
    go() {},
  };
  t.after(() => act(() => render(null, mount)));
  draw();
  return { bridge, state };
}

const buttons = (text) => [...mount.querySelectorAll('button')].filter((b) => b.textContent.trim() === text);
const calls = (bridge, name) => bridge.calls.filter((c) => c.name === name).map((c) => c.args);
const card = (kind) => mount.querySelector(`.wg-card[data-kind="${kind}"]`);

test('with no widget on, the three buttons are off and the map says so; a switch turns one on', async (t) => {
  const { bridge, state } = show(t, Widgets, { widgets: [w('note', { x: 5 })] });
  assert.equal(widgetsDesc({ settings: state.record }).split('.')[0], '0 on');
  for (const label of ['Edit on desktop', 'Reset positions', 'All off']) assert.equal(buttons(label)[0].disabled, true, label);
  assert.equal(mount.querySelector('.wg-map-empty')?.textContent, 'No widgets on. Pick some below.');
  mount.querySelector('.wg-map').click();
  assert.deepEqual(calls(bridge, 'widgets_edit'), [], 'the map does nothing with no widget on');
  assert.equal(mount.querySelectorAll('.wg-card').length, 23);

  card('clock').querySelector('button[role="switch"]').click();
  assert.deepEqual(state.record.widgets[1], {
    kind: 'clock', enabled: true, x: 80, y: 116, w: 300, h: 140, style: '', lines: [], place: null,
  });
  assert.equal(widgetsDesc({ settings: state.record }).split('.')[0], '1 on');
  assert.deepEqual([...mount.querySelectorAll('.wg-map-box')].map((b) => b.textContent), ['Clock']);
  assert.deepEqual([...card('clock').querySelectorAll('option')].map((o) => o.textContent), ['Digital', 'Dial', 'Flip', 'Words']);
  assert.equal(card('note').querySelector('select'), null, 'a widget that is off shows no style picker');

  buttons('Edit on desktop')[0].click();
  mount.querySelector('.wg-map').click();
  buttons('Reset positions')[0].click();
  await flush();
  assert.deepEqual(calls(bridge, 'widgets_edit'), [{ on: true }, { on: true }]);
  assert.equal(calls(bridge, 'widgets_reset').length, 1);
  buttons('All off')[0].click();
  assert.deepEqual(state.record.widgets.map((x) => x.enabled), [false, false]);
});

test('a style picker sets the style with its size; a failed reset shows its text', async (t) => {
  const { state } = show(t, Widgets, { widgets: [w('media', { enabled: true })] }, (name) => {
    if (name === 'widgets_reset') throw "Couldn't save your settings.";
    return null;
  });
  const select = card('media').querySelector('select');
  Object.defineProperty(select, 'value', { configurable: true, get: () => 'disc' });
  act(() => select.dispatchEvent(new window.Event('change')));
  assert.deepEqual([state.record.widgets[0].style, state.record.widgets[0].w, state.record.widgets[0].h], ['disc', 270, 300]);
  buttons('Reset positions')[0].click();
  await flush();
  assert.equal(mount.querySelector('.notice.error')?.textContent, "Couldn't save your settings.");
});

test('the Stickman card writes count and mode together and offers to turn the Stickman on', (t) => {
  const { state } = show(t, Widgets, { buddy: { count: 1, mode: 'chill' }, widgets: [w('buddy')] });
  const stick = mount.querySelector('.wg-buddy');
  assert.equal(stick.querySelector('.chip.on')?.textContent, '1');
  [...stick.querySelectorAll('.chip')].find((c) => c.textContent === 'Medieval').click();
  assert.deepEqual(state.record.buddy, { count: 1, mode: 'medieval' });
  assert.equal(state.record.widgets[0].w, 560);
  [...mount.querySelectorAll('.wg-buddy .chip')].find((c) => c.textContent === '3').click();
  assert.deepEqual(state.record.buddy, { count: 3, mode: 'medieval' });
  buttons('Turn on')[0].click();
  assert.equal(state.record.widgets[0].enabled, true);
  assert.equal(buttons('Turn on').length, 0);
});

test('World clock chips follow the chosen zones and stop at four', (t) => {
  const { state } = show(t, WorldClock, { widgets: [] });
  const chip = (name) => [...mount.querySelectorAll('.wg-cities .chip')].find((c) => c.textContent === name);
  assert.deepEqual([...mount.querySelectorAll('.wg-cities .chip.on')].map((c) => c.textContent), ['Tokyo', 'Sydney', 'New York']);
  chip('London').click();
  assert.deepEqual(state.record.widgets[0].lines, [...k_default_zones, 'Europe/London']);
  const disabled = [...mount.querySelectorAll('.wg-cities .chip')].filter((c) => c.disabled).length;
  assert.equal(disabled, 26 - 4);
  chip('Paris').click();
  assert.equal(state.record.widgets[0].lines.length, 4, 'a disabled chip adds nothing');
  chip('Tokyo').click();
  assert.deepEqual(state.record.widgets[0].lines, ['America/New_York', 'Australia/Sydney', 'Europe/London']);
  assert.equal([...mount.querySelectorAll('.wg-cities .chip')].some((c) => c.disabled), false);
  buttons('Turn on')[0].click();
  assert.equal(state.record.widgets[0].enabled, true);
});

test('the Layout card shows the defaults, writes each key and keeps guides off while the grid is hidden', async (t) => {
  const { bridge, state } = show(t, Layout, { activeLook: '', widgetLayout: {}, home: {} });
  const toggles = () => [...mount.querySelectorAll('button[role="switch"]')];
  assert.deepEqual(toggles().map((b) => b.getAttribute('aria-checked')), ['false', 'true', 'true', 'true', 'false']);
  // The page's engine reflects the property; the test document keeps what Preact gave it.
  const shownGrid = (sel) => sel.value ?? sel.getAttribute('value');
  assert.equal(String(shownGrid(mount.querySelector('select'))), '16');
  assert.equal(mount.querySelector('.lk-box b')?.textContent, 'Not kept with a look yet');
  toggles()[2].click();
  assert.equal(state.record.widgetLayout.showGrid, false);
  assert.equal(toggles()[3].disabled, true);
  const select = mount.querySelector('select');
  Object.defineProperty(select, 'value', { configurable: true, get: () => '0' });
  act(() => select.dispatchEvent(new window.Event('change')));
  assert.equal(state.record.widgetLayout.grid, 0);
  toggles()[4].click();
  assert.equal(state.record.home.hideWidgetsCovered, true);
  for (const b of buttons('Looks')) b.click();
  await flush();
  assert.equal(calls(bridge, 'open_looks').length, 2);
});

test('saving the city stores it trimmed and shows the fresh report once the save has gone', async (t) => {
  const { bridge, state } = show(t, Weather, { weather: { city: '', fahrenheit: false } }, (name) => {
    if (name !== 'weather') return null;
    if (state.record.weather.city !== 'Berlin') throw 'City not found.';
    return { place: 'Berlin', temp: 21.6, unit: '°C', text: 'Clear' };
  });
  assert.equal(mount.querySelector('input').placeholder, 'e.g. London');
  const input = mount.querySelector('input');
  input.value = '  Berlin  ';
  act(() => input.dispatchEvent(new window.Event('input')));
  const enter = new window.Event('keydown');
  Object.defineProperty(enter, 'key', { value: 'Enter' });
  act(() => input.dispatchEvent(enter));
  assert.equal(state.record.weather.city, 'Berlin');
  assert.equal(mount.querySelector('.wg-weather-line').textContent, 'Checking…');
  assert.deepEqual(calls(bridge, 'weather'), [], 'the check waits for the save');
  await act(() => new Promise((resolve) => setTimeout(resolve, k_harness_save_ms + 100)));
  await flush();
  assert.deepEqual(calls(bridge, 'weather'), [{ refresh: true }]);
  assert.equal(mount.querySelector('.wg-weather-line').textContent, 'Berlin: 22°C, Clear');

  mount.querySelector('input').value = 'Atlantis';
  act(() => mount.querySelector('input').dispatchEvent(new window.Event('input')));
  buttons('Save')[0].click();
  await act(() => new Promise((resolve) => setTimeout(resolve, k_harness_save_ms + 100)));
  await flush();
  assert.equal(mount.querySelector('.wg-weather-line.error').textContent, 'City not found.');
  mount.querySelector('button[role="switch"]').click();
  assert.equal(state.record.weather.fahrenheit, true);
});
