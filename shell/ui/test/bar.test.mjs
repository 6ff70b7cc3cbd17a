import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  barLists,
  batteryWanted,
  clockPeriod,
  clockText,
  createIsland,
  createMediaWatch,
  formatTime,
  isDynamicIsland,
  islandColours,
  nextTickDelay,
  statsActivity,
  statsShowChange,
  workspaceStrip,
} from '../src/views/barModel.js';

test('clock formats replace their tokens, longest first, and keep the rest', () => {
  const at = (h, m, s = 0) => new Date(2026, 11, 16, h, m, s);
  const cases = [
    ['hh:mm A', at(13, 5), '01:05 PM'],
    ['H.mm', at(13, 5), '13.05'],
    ['HH:mm:ss', at(7, 3, 9), '07:03:09'],
    ['h:mm A', at(0, 30), '12:30 AM'],
    ['h:mm A', at(12, 0), '12:00 PM'],
    ['H', at(9, 0), '9'],
    ['[HH] o\'clock', at(21, 45), "[21] o'clock"],
  ];
  for (const [format, date, want] of cases) assert.equal(formatTime(date, format), want, format);
  assert.equal(clockText(at(13, 5), { timeFormat: '  hh:mm A ' }), '  01:05 PM ');
});

test('a blank clock format follows the locale, 12-hour unless clock24h', () => {
  const date = new Date(2026, 11, 16, 13, 5, 7);
  assert.match(clockText(date, { timeFormat: ' ', clock24h: false }, 'en-US'), /^01:05\sPM$/);
  assert.equal(clockText(date, { timeFormat: '', clock24h: true }, 'en-GB'), '13:05');
  assert.equal(clockText(date, { timeFormat: '', clock24h: true, showSeconds: true }, 'en-GB'), '13:05:07');
});

test('the clock ticks each second only when it shows seconds, aligned to the wall clock', () => {
  assert.equal(clockPeriod({ timeFormat: 'HH:mm' }), 60000);
  assert.equal(clockPeriod({ timeFormat: 'HH:mm:ss' }), 1000);
  assert.equal(clockPeriod({ timeFormat: '', showSeconds: true }), 1000);
  assert.equal(nextTickDelay(125_250, 60000), 54_750);
  assert.equal(nextTickDelay(125_250, 1000), 750);
});

test('the workspace strip shows the first n, the busy and the active ones', () => {
  const labels = (state, shown) => workspaceStrip(state, shown).map((w) => w.label).join(',');
  const occupied = [false, false, false, false, false, false, true, false, false];
  assert.equal(labels({ active: 4, occupied }, 3), '1,2,3,5,7');
  assert.equal(labels({ active: 0, occupied: [] }, 0), '1,2,3,4,5');
  assert.equal(labels({ active: 8, occupied: [] }, 9), '1,2,3,4,5,6,7,8,9');
  const strip = workspaceStrip({ active: 4, occupied }, 3);
  assert.deepEqual(strip.find((w) => w.index === 4), { index: 4, label: '5', active: true, occupied: false });
});

test('battery insertion goes before the first clock or control, or last', () => {
  const bar = (showBattery, right, left = []) => ({ showBattery, modules: { left, center: [], right } });
  const cases = [
    [bar(true, ['volume', 'clock']), { battery: 80 }, ['volume', 'battery', 'clock']],
    [bar(true, ['volume', 'control', 'clock']), { battery: 80 }, ['volume', 'battery', 'control', 'clock']],
    [bar(true, ['volume']), { battery: 80 }, ['volume', 'battery']],
    [bar(true, ['volume', 'clock']), { battery: null }, ['volume', 'clock']],
    [bar(true, ['volume', 'clock'], ['battery']), { battery: 80 }, ['volume', 'clock']],
    [bar(null, ['volume', 'clock']), { battery: 80 }, ['volume', 'clock']],
    [bar(false, ['volume', 'clock']), { battery: 80 }, ['volume', 'clock']],
  ];
  for (const [settings, stats, want] of cases) assert.deepEqual(barLists(settings, stats).right, want);
  assert.equal(batteryWanted({ showBattery: null, modules: { right: ['battery'] } }), true);
  assert.equal(batteryWanted({ showBattery: null, modules: { right: ['clock'] } }), false);
  assert.equal(batteryWanted({ showBattery: false, modules: { right: ['battery'] } }), false);
});

test('the island colours follow islandBg with the opacity kept in range', () => {
  const cases = [
    [{ islandBg: 'black' }, { background: 'rgba(0, 0, 0, 0.92)', color: '#ffffff' }],
    [{ islandBg: 'black', islandOpacity: 0.05 }, { background: 'rgba(0, 0, 0, 0.2)', color: '#ffffff' }],
    [{ islandBg: 'accent', islandOpacity: 3 }, { background: 'rgba(23, 147, 209, 1)', color: '#fff-on' }],
    [{ islandBg: 'custom', islandColor: '#ffffff', islandOpacity: 0.5 }, { background: 'rgba(255, 255, 255, 0.5)', color: '#111' }],
    [{ islandBg: 'custom', islandColor: '' }, { background: 'rgba(0, 0, 0, 0.92)', color: '#ffffff' }],
    [{ islandBg: 'custom', islandColor: '#zzff00' }, { background: 'rgba(0, 255, 0, 0.92)', color: '#111' }],
    [{ islandBg: 'theme' }, { background: null, color: null }],
  ];
  for (const [bar, want] of cases) assert.deepEqual(islandColours(bar, '#1793d1', '#fff-on'), want, JSON.stringify(bar));
});

test('only a horizontal island with dynamicIsland not false is dynamic', () => {
  assert.equal(isDynamicIsland({ style: 'island', position: 'top' }), true);
  assert.equal(isDynamicIsland({ style: 'island', position: 'bottom', dynamicIsland: true }), true);
  assert.equal(isDynamicIsland({ style: 'island', position: 'left', dynamicIsland: true }), false);
  assert.equal(isDynamicIsland({ style: 'island', position: 'right' }), false);
  assert.equal(isDynamicIsland({ style: 'island', position: 'top', dynamicIsland: false }), false);
  assert.equal(isDynamicIsland({ style: 'solid', position: 'top' }), false);
});

function island() {
  const seen = [];
  const control = createIsland((s) => seen.push(s));
  return { control, seen, now: () => control.state() };
}

test('a second volume change updates the activity in place and restarts its 1600 ms', (t) => {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  const { control, now } = island();
  control.start({ kind: 'volume', level: 0.4, muted: false });
  const id = now().activity.id;
  t.mock.timers.tick(1000);
  control.start({ kind: 'volume', level: 0.5, muted: false });
  assert.equal(now().activity.id, id);
  assert.equal(now().activity.level, 0.5);
  t.mock.timers.tick(1599);
  assert.equal(now().leaving, false);
  t.mock.timers.tick(1);
  assert.equal(now().leaving, true);
  t.mock.timers.tick(380);
  assert.equal(now().activity, null);
  control.start({ kind: 'volume', level: 0.5, muted: false });
  assert.notEqual(now().activity.id, id);
  control.start({ kind: 'note', title: 'a', body: 'b' });
  const noteId = now().activity.id;
  control.start({ kind: 'volume', level: 0.5, muted: false });
  assert.notEqual(now().activity.id, noteId);
});

test('each activity keeps its own time on the island', (t) => {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  const cases = [
    [{ kind: 'media', big: false }, 3500],
    [{ kind: 'media', big: true }, 5000],
    [{ kind: 'note' }, 4500],
    [{ kind: 'power', level: 50, charging: true }, 2500],
  ];
  for (const [activity, ms] of cases) {
    const { control, now } = island();
    control.start(activity);
    t.mock.timers.tick(ms - 1);
    assert.equal(now().leaving, false, activity.kind);
    t.mock.timers.tick(1);
    assert.equal(now().leaving, true, activity.kind);
    control.drop();
  }
});

test('hovering keeps an activity; leaving the island hides it 1400 ms later', (t) => {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  const { control, now } = island();
  control.start({ kind: 'note', title: 't', body: 'b' });
  control.hover(true);
  t.mock.timers.tick(10000);
  assert.equal(now().leaving, false);
  assert.ok(now().activity);
  control.hover(false);
  t.mock.timers.tick(1399);
  assert.equal(now().leaving, false);
  t.mock.timers.tick(1);
  assert.equal(now().leaving, true);
  t.mock.timers.tick(380);
  assert.equal(now().activity, null);
});

test('statistics start a volume activity past 0.004 or on mute, else a charger change', () => {
  const s = (volume, muted, charging, battery = 60) => ({ volume, muted, charging, battery });
  const cases = [
    [null, s(0.5, false, true), null],
    [s(0.5, false, true), s(0.503, false, true), null],
    [s(0.5, false, true), s(0.51, false, true), { kind: 'volume', level: 0.51, muted: false }],
    [s(0.5, false, true), s(0.5, true, true), { kind: 'volume', level: 0.5, muted: true }],
    [s(0.5, false, true), s(0.5, false, false, 42), { kind: 'power', level: 42, charging: false }],
    [s(0.5, false, null), s(0.5, false, true), null],
    [s(0.5, false, false), s(0.5, false, true, null), { kind: 'power', level: 0, charging: true }],
  ];
  for (const [previous, next, want] of cases) assert.deepEqual(statsActivity(previous, next), want);
});

test('a statistics sample is shown whenever it changes what the bar shows, however little', () => {
  const gib = 1024 ** 3;
  const base = { cpu: 12.2, ramUsed: 3.1 * gib, ramTotal: 16 * gib, netDown: 300, netUp: 0, battery: null, charging: false, onBattery: false, volume: 0.5, muted: false };
  const cases = [
    ['the processor within its whole percent', { cpu: 12.4 }, false],
    ['memory by less than its shown tenth', { ramUsed: 3.1 * gib + 4096 }, false],
    ['the processor by a point', { cpu: 13.6 }, true],
    ['the processor by ten points', { cpu: 22.2 }, true],
    ['the processor past its warning', { cpu: 85.2, from: { cpu: 84.9 } }, true],
    ['memory by a tenth', { ramUsed: 3.2 * gib }, true],
    ['background bytes', { netDown: 700 }, true],
    ['a rate growing by half', { netDown: 3000, from: { netDown: 2000 } }, true],
    ['the volume a little', { volume: 0.503 }, true],
    ['mute', { muted: true }, true],
    ['the charger', { charging: true }, true],
  ];
  for (const [what, change, want] of cases) {
    const { from = {}, ...to } = change;
    const shown = { ...base, ...from };
    assert.equal(statsShowChange(shown, { ...shown, ...to }), want, what);
  }
  assert.equal(statsShowChange(null, base), true);
  assert.equal(statsShowChange(null, null), false);
});

test('media: a start after more than 3 s of pause or of a new track is big; a change while playing small', () => {
  const watch = createMediaWatch();
  const m = (playing, title = 'Song', artist = 'Band') => ({ active: true, playing, title, artist });
  assert.equal(watch(undefined, 0), null, 'nothing known yet');
  assert.equal(watch(m(false), 0), null, 'the first state known starts nothing');
  assert.equal(watch(m(true), 0).big, true);
  assert.equal(watch(m(true), 500), null);
  assert.equal(watch(m(false), 1000), null);
  assert.equal(watch(m(true), 3900), null, 'resumed within 3 s');
  watch(m(false), 5000);
  assert.equal(watch(m(true), 8001).big, true, 'resumed after more than 3 s');
  const small = watch(m(true, 'Other'), 9000);
  assert.equal(small.big, false);
  assert.equal(small.title, 'Other');
  watch(m(false, 'Other'), 10000);
  assert.equal(watch(m(true, 'Third'), 10500).big, true, 'a new track after a short pause');
  assert.equal(watch({ active: true, playing: true, title: '' }, 11000), null);
  assert.equal(createMediaWatch()(m(true), 0), null, 'music already playing when the bar comes up');
});
