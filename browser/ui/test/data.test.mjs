import assert from 'node:assert/strict';
import { test } from 'node:test';
import { applyActive, applyUpdate, formatSize, progressPercent, ringDash, rowActions, searchDownloads, statusLine } from '../src/lib/downloads.js';
import { dayHeading, groupByDay, visitHost, visitTime } from '../src/lib/history.js';
import { BUILTIN_LOOKS, luminance, newTabLayer, pageVariables, parseColour, resolvePageTheme } from '../src/lib/theme.js';

test('sizes, status lines and the progress bar', () => {
  const sizes = [[0, '—'], [-1, '—'], [1, '1 B'], [1023, '1023 B'], [1024, '1 KB'], [1535, '1 KB'],
    [1048575, '1024 KB'], [1048576, '1.0 MB'], [5.25 * 1048576, '5.3 MB'], [1073741824, '1.00 GB'], [3.5 * 1073741824, '3.50 GB']];
  for (const [n, want] of sizes) assert.equal(formatSize(n), want, String(n));
  const row = (state, received = 2048, total = 4096) => ({ id: 1, name: 'a', state, received, total });
  assert.equal(statusLine(row('progress')), '2 KB of 4 KB');
  assert.equal(statusLine(row('done', 10, -1)), '10 B');
  assert.equal(statusLine(row('done', 0, -1)), '—');
  assert.equal(statusLine(row('paused')), 'Paused');
  assert.equal(statusLine(row('asking')), 'Choosing where to save…');
  assert.equal(statusLine(row('cancelled')), 'Cancelled');
  assert.equal(statusLine(row('')), 'Failed');
  assert.equal(progressPercent(row('progress', 5, 0)), 0);
  assert.equal(progressPercent(row('progress', 50, 40)), 100);
  assert.deepEqual(rowActions(row('paused')).map((a) => a[1]), ['resume', 'cancel']);
  assert.deepEqual(rowActions(row('done')).map((a) => a[0]), ['Show in folder']);
});

test('the ring over the button: mean progress of the active downloads, at least 4', () => {
  let t = new Map();
  assert.equal(ringDash(t), null);
  t = applyActive(t, { id: 1, state: 'progress', received: 25, total: 100 });
  t = applyActive(t, { id: 2, state: 'asking', received: 0, total: -1 });
  assert.equal(ringDash(t), `${0.125 * 100.5} 100.5`);
  t = applyActive(t, { id: 1, state: 'progress', received: 1, total: 1000 });
  assert.equal(ringDash(t), '4 100.5');
  t = applyActive(applyActive(t, { id: 1, state: 'done' }), { id: 2, state: 'failed' });
  assert.equal(t.size, 0);
});

test('updates replace a shown row or come first; the search keeps matching names', () => {
  const list = [{ id: 2, name: 'B.zip', state: 'done' }, { id: 1, name: 'a.pdf', state: 'done' }];
  assert.deepEqual(applyUpdate(list, { id: 1, name: 'a.pdf', state: 'failed' }).map((d) => d.state), ['done', 'failed']);
  assert.deepEqual(applyUpdate(list, { id: 3, name: 'c', state: 'progress' }).map((d) => d.id), [3, 2, 1]);
  assert.deepEqual(searchDownloads(list, 'b.Z').map((d) => d.id), [2]);
  assert.equal(searchDownloads(list, '').length, 2);
});

test('day headings and groups of the history view', () => {
  const now = new Date(2026, 5, 10, 12, 0);
  const at = (y, m, d, h = 9) => new Date(y, m, d, h, 5).getTime();
  assert.equal(dayHeading(at(2026, 5, 10, 0), now), 'Today');
  assert.equal(dayHeading(at(2026, 5, 9, 23), now), 'Yesterday');
  assert.equal(dayHeading(at(2026, 5, 1), now, 'en-GB'), 'Monday 1 June');
  const older = dayHeading(at(2025, 11, 31), now, 'en-GB');
  for (const part of ['Wednesday', '31', 'December', '2025']) assert.ok(older.includes(part), older);
  const groups = groupByDay([{ t: at(2026, 5, 10) }, { t: at(2026, 5, 10, 8) }, { t: at(2026, 5, 9) }, { t: at(2026, 5, 10, 1) }], now);
  assert.deepEqual(groups.map((g) => [g.heading, g.visits.length]), [['Today', 2], ['Yesterday', 1], ['Today', 1]]);
  assert.equal(visitTime(at(2026, 5, 10, 7)), '07:05');
  assert.equal(visitHost('https://www.example.com/x'), 'example.com');
  assert.equal(visitHost('not a url'), '');
});

test('resolve_page_theme: following, fallback, custom, overrides, light, glass and source', () => {
  const shell = (theme, extra = {}) => ({ installed: true, theme, weatherCity: '', fahrenheit: false, effectsAllowed: true, windowsLight: false, ...extra });
  const cases = [
    [{}, null, { name: 'Vyre Dark', radius: 10, monoFont: 'JetBrains Mono', glass: true, source: 'Fallback (Vyreshell not found)', anim: 160 }],
    [{}, shell(null), { name: 'Vyre Dark', source: 'Fallback (Vyreshell not found)' }],
    [{}, shell({ name: 'Dusk', accent: '#ff0000', animationMs: 200 }), { accent: '#ff0000', radius: 10, source: 'Vyreshell · Dusk', anim: 200 }],
    [{ animation: 0.5 }, shell({ name: 'Dusk', animationMs: 201 }), { anim: 101 }],
    [{}, shell({ name: 'W', background: '#f4f5f7' }), { light: true, glass: false }],
    [{}, shell({ name: 'D', surfaces: { settings: { style: 'solid', opacity: 0.5 } } }), { glass: false, opacity: 0.5 }],
    [{}, shell({ name: 'D' }, { effectsAllowed: false }), { glass: false, opacity: 0.86 }],
    [{ accentOverride: '#ABCDEF' }, null, { accent: '#ABCDEF' }],
    [{ accentOverride: 'ABCDEF' }, null, { accent: '#1793d1' }],
    [{ accentOverride: '#abc' }, null, { accent: '#1793d1' }],
    [{ radius: 0, font: 'Georgia' }, null, { radius: 0, font: 'Georgia' }],
    [{ radius: -1 }, null, { radius: 10 }],
    [{ followVyreshell: false, custom: BUILTIN_LOOKS[10] }, shell({ name: 'Dusk' }), { name: 'White', light: true, source: 'White' }],
    [{ glass: false }, null, { glass: false }],
  ];
  for (const [appearance, sh, want] of cases) {
    const got = resolvePageTheme(appearance, sh);
    for (const [k, v] of Object.entries(want)) assert.equal(got[k], v, `${JSON.stringify(appearance)} ${JSON.stringify(sh?.theme)}: ${k}`);
  }
  assert.deepEqual(parseColour('#fff'), [255, 255, 255]);
  assert.deepEqual(parseColour('12zz'), [18, 0, 0]);
  assert.deepEqual(parseColour(''), [0, 0, 0]);
  assert.ok(luminance('#f4f5f7') > 0.55);
  assert.equal(BUILTIN_LOOKS.length, 13);
});

test('the new-tab layer: the shell wallpaper, else the browser\'s own choice', () => {
  const sh = (wallpaper) => ({ installed: true, theme: { name: 'D', wallpaper }, effectsAllowed: true });
  assert.deepEqual(newTabLayer({}, sh({ kind: 'image', path: '/w a.jpg' })),
    { css: 'center / cover no-repeat url("asset://localhost/%2Fw%20a.jpg")', dim: 0.25 });
  assert.deepEqual(newTabLayer({}, sh({ kind: 'image', path: '' })), { css: 'linear-gradient(135deg, #0f1014, rgba(23, 147, 209, 0.35))', dim: 0 });
  assert.equal(newTabLayer({}, sh({ kind: 'gradient', gradientAngle: 90, gradientFrom: '#000', gradientTo: '#fff' })).css, 'linear-gradient(90deg, #000, #fff)');
  assert.equal(newTabLayer({ kind: 'color', color: '#123456' }, sh({ kind: 'image', path: '/w.jpg' })).css, '#123456');
  assert.equal(newTabLayer({ kind: 'none' }, null).css, '');
  assert.equal(pageVariables(resolvePageTheme({ radius: 4 }, null))['--radius'], '4px');
});

test('the weather card: its city, icon, rounding and lines', async () => {
  const { weatherCity, weatherLines, whole } = await import('../src/lib/weather.js');
  assert.equal(weatherCity({ weatherCity: 'Rome' }, { weatherCity: 'Oslo' }), 'Rome');
  assert.equal(weatherCity({ weatherCity: '' }, { weatherCity: 'Oslo' }), 'Oslo');
  assert.equal(weatherCity({}, null), '');
  assert.deepEqual([whole(2.5), whole(-2.5), whole(-2.6), whole(3.49)], [3, -2, -3, 3]);
  assert.deepEqual(weatherLines({ place: 'Berlin', temp: 3.5, feels: -0.5, hi: 5.5, lo: -2.5, code: 1, text: 'Partly cloudy', unit: '°C' }),
    { icon: 'sun', temp: '4°C', line: 'Partly cloudy · Berlin', small: 'H 6° · L -2° · feels 0°' });
  assert.equal(weatherLines({ code: 3, temp: 0, unit: '°F', text: 'Cloudy', place: 'X' }).icon, 'cloud');
});
