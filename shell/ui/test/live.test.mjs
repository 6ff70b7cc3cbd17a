import assert from 'node:assert/strict';
import { afterEach, describe, mock, test } from 'node:test';
import { parseHTML } from 'linkedom';
import { h, render } from 'preact';
import { act } from 'preact/test-utils';
import { setBridge } from '../src/lib/bridge.js';
import { bandLevels, batteryAware, formatClock, mediaPosition, useAudioBands, useMedia, useWeather, weatherGlyphs } from '../src/lib/live.js';
import { fakeBridge } from './fakes.mjs';

const { document } = parseHTML('<!doctype html><html><head></head><body><div id="root"></div></body></html>');
globalThis.document = document;
const mount = document.getElementById('root');

// Lets the bridge's promises settle without any timer.
async function flush() {
  await act(async () => {
    for (let i = 0; i < 6; i += 1) await Promise.resolve();
  });
}

afterEach(async () => {
  await act(() => render(null, mount));
  mock.timers.reset();
});

describe('formatting', () => {
  test('formatClock gives m:ss and counts bad values as 0', () => {
    for (const [seconds, text] of [
      [125.9, '2:05'],
      [0, '0:00'],
      [59.999, '0:59'],
      [3600, '60:00'],
      [-3, '0:00'],
      [Number.NaN, '0:00'],
      [Number.POSITIVE_INFINITY, '0:00'],
      ['90', '0:00'],
      [undefined, '0:00'],
      [null, '0:00'],
    ]) {
      assert.equal(formatClock(seconds), text, String(seconds));
    }
  });

  test('batteryAware doubles only while light-on-battery is in force', () => {
    const root = document.documentElement;
    assert.equal(batteryAware(1500), 1500);
    root.setAttribute('data-battery', '');
    assert.equal(batteryAware(1500), 3000);
    root.removeAttribute('data-battery');
  });

  test('the weather glyphs cover every kind', () => {
    assert.deepEqual(Object.keys(weatherGlyphs), ['clear', 'cloudy', 'fog', 'rain', 'snow', 'storm']);
    assert.equal(weatherGlyphs.storm, 'ϟ');
  });

  test('the media position moves on while playing, up to the duration', () => {
    const at = 1_000_000;
    for (const [state, now, position] of [
      [{ playing: true, position: 10, duration: 200, updated: at }, at + 5500, 15.5],
      [{ playing: true, position: 198, duration: 200, updated: at }, at + 5000, 200],
      [{ playing: true, position: 10, duration: 0, updated: at }, at + 600000, 610],
      [{ playing: false, position: 10, duration: 200, updated: at }, at + 5000, 10],
    ]) {
      assert.equal(mediaPosition(state, now), position, JSON.stringify(state));
    }
  });

  test('band levels are fractions of 255, 32 of them', () => {
    assert.deepEqual(bandLevels(null), new Array(32).fill(0));
    const levels = bandLevels([255, 0, 51, 'x']);
    assert.equal(levels.length, 32);
    assert.deepEqual(levels.slice(0, 5), [1, 0, 0.2, 0, 0]);
  });
});

describe('hooks', () => {
  test('useAudioBands turns the feed on while active and off when done', async () => {
    const bridge = fakeBridge();
    setBridge(bridge);
    const seen = [];
    function View({ active }) {
      seen.push(useAudioBands(active));
      return null;
    }
    await act(() => render(h(View, { active: true }), mount));
    await flush();
    assert.deepEqual(bridge.calls.map((c) => [c.name, c.args]).filter(([n]) => n === 'viz'), [['viz', { on: true }]]);
    bridge.emit('audio://bands', new Array(32).fill(255));
    await flush();
    assert.equal(seen.at(-1)[31], 1);
    await act(() => render(h(View, { active: false }), mount));
    await flush();
    assert.deepEqual(bridge.calls.filter((c) => c.name === 'viz').map((c) => c.args.on), [true, false]);
    assert.ok(!bridge.listeners.has('audio://bands'));
  });

  test('useWeather polls every 30 minutes and keeps the last answer on failure', async () => {
    mock.timers.enable({ apis: ['setInterval'] });
    let fail = false;
    let n = 0;
    const bridge = fakeBridge({
      answer: (name) => {
        if (name !== 'weather') return null;
        if (fail) throw 'weather is not available yet.';
        n += 1;
        return { temp: n };
      },
    });
    setBridge(bridge);
    const seen = [];
    function View() {
      seen.push(useWeather());
      return null;
    }
    await act(() => render(h(View), mount));
    await flush();
    assert.deepEqual(seen.at(-1), { w: { temp: 1 }, err: '' });
    fail = true;
    mock.timers.tick(1_799_999);
    await flush();
    assert.equal(bridge.calls.filter((c) => c.name === 'weather').length, 1);
    mock.timers.tick(1);
    await flush();
    assert.deepEqual(seen.at(-1), { w: { temp: 1 }, err: 'weather is not available yet.' });
    fail = false;
    mock.timers.tick(1_800_000);
    await flush();
    assert.deepEqual(seen.at(-1), { w: { temp: 2 }, err: '' });
  });

  test('useMedia shows nothing before the first answer, then advances while playing', async () => {
    mock.timers.enable({ apis: ['setInterval', 'Date'], now: 2_000_000 });
    const bridge = fakeBridge({
      answer: (name) => (name === 'media_state' ? { playing: true, position: 1, duration: 100, updated: 2_000_000, title: '<b>x</b>' } : null),
    });
    setBridge(bridge);
    const seen = [];
    function View() {
      seen.push(useMedia());
      return null;
    }
    await act(() => render(h(View), mount));
    assert.equal(seen[0], undefined);
    await flush();
    assert.equal(seen.at(-1).position, 1);
    await act(() => mock.timers.tick(3000));
    assert.equal(seen.at(-1).position, 4);
    bridge.emit('media://state', { playing: false, position: 7, duration: 100, updated: 2_003_000 });
    await flush();
    await act(() => mock.timers.tick(3000));
    assert.equal(seen.at(-1).position, 7, 'paused: as received');
  });
});
