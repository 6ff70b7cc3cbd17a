import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import {
  aboutEntries,
  addSample,
  batteryLine,
  codeGlyph,
  diskFraction,
  fetchLines,
  firstName,
  gigabytes,
  kindGlyph,
  nextHoursLine,
  noteStatus,
  placeLine,
  uptimeOf,
} from '../src/lib/widgetFacts.js';
import {
  countdownRing,
  countdownView,
  dayProgress,
  dialAngles,
  greeting,
  untilNextMinute,
  wordsClock,
} from '../src/lib/widgetTime.js';

// Wednesday 16 December 2026, local time.
const at = (h, m, s = 0, d = 16, mo = 11, y = 2026) => new Date(y, mo, d, h, m, s);

describe('the spoken clock', () => {
  test('says the time as English words', () => {
    for (const [h, m, first, second] of [
      [7, 40, "It's twenty to", 'eight'],
      [7, 13, "It's thirteen minutes past", 'seven'],
      [0, 0, "It's", 'midnight'],
      [12, 0, "It's", 'noon'],
      [12, 15, "It's quarter past", 'noon'],
      [7, 0, "It's", "seven o'clock"],
      [15, 30, "It's half past", 'three'],
      [7, 1, "It's one minute past", 'seven'],
      [7, 59, "It's one minute to", 'eight'],
      [7, 25, "It's twenty-five past", 'seven'],
      [7, 23, "It's twenty-three minutes past", 'seven'],
      [11, 45, "It's quarter to", 'noon'],
      [23, 50, "It's ten to", 'midnight'],
      [0, 20, "It's twenty past", 'midnight'],
      [13, 5, "It's five past", 'one'],
    ]) {
      const words = wordsClock(at(h, m));
      assert.deepEqual([words.first, words.second], [first, second], `${h}:${m}`);
    }
  });

  test('names the part of the day below, or the weekday at midnight and noon', () => {
    for (const [h, m, below] of [
      [3, 10, 'at night · 16 December'],
      [9, 10, 'in the morning · 16 December'],
      [14, 10, 'in the afternoon · 16 December'],
      [19, 10, 'in the evening · 16 December'],
      [22, 10, 'at night · 16 December'],
      [12, 0, 'Wednesday · 16 December'],
      [11, 50, 'Wednesday · 16 December'],
      [0, 0, 'Wednesday · 16 December'],
    ]) {
      assert.equal(wordsClock(at(h, m)).below, below, `${h}:${m}`);
    }
  });

  test('the dial hands and the next redraw follow the minute', () => {
    assert.deepEqual(dialAngles(at(15, 30)), { hour: 105, minute: 180 });
    assert.deepEqual(dialAngles(at(0, 0)), { hour: 0, minute: 0 });
    assert.equal(untilNextMinute(at(10, 0, 59)), 1050);
    assert.equal(untilNextMinute(at(10, 0, 0)), 60050);
  });
});

describe('the countdown', () => {
  const now = at(10, 0);
  test('counts days to go, the hours of the day itself, and days ago', () => {
    for (const [countdown, big, caption, today] of [
      [{ date: '2026-12-17', time: '' }, '1', 'day to go', false],
      [{ date: '2026-12-25', time: '' }, '9', 'days to go', false],
      [{ date: '2026-12-16', time: '12:05' }, '2h 5m', 'to go today', false],
      [{ date: '2026-12-16', time: '10:30' }, '30m', 'to go today', false],
      [{ date: '2026-12-16', time: '09:00' }, 'Today', "it's the day!", true],
      [{ date: '2026-12-16', time: '' }, 'Today', "it's the day!", true],
      [{ date: '2026-12-15', time: '' }, '1', 'day ago', false],
      [{ date: '2026-12-01', time: '23:00' }, '15', 'days ago', false],
      // The day after tomorrow at one in the morning is still two calendar days away.
      [{ date: '2026-12-18', time: '01:00' }, '2', 'days to go', false],
    ]) {
      const view = countdownView(countdown, now);
      assert.deepEqual([view.big, view.caption, view.today], [big, caption, today], JSON.stringify(countdown));
    }
  });

  test('rounds the minutes left up', () => {
    assert.equal(countdownView({ date: '2026-12-16', time: '12:05' }, at(9, 59, 30)).big, '2h 6m');
  });

  test('names the title and the date, with the year only when it is another', () => {
    assert.deepEqual(
      [countdownView({ title: '  Trip ', date: '2026-12-24', time: '18:30' }, now)].map((v) => [v.title, v.when])[0],
      ['Trip', 'Thu 24 December · 18:30'],
    );
    assert.equal(countdownView({ date: '2027-01-02' }, now).when, 'Sat 2 January 2027');
    assert.equal(countdownView({ date: '2027-01-02' }, now).title, 'Countdown');
  });

  test('a missing or malformed date shows the form', () => {
    for (const date of ['', undefined, '2026-13-01', '2026-02-30', '16/12/2026']) {
      assert.equal(countdownView({ date }, now), null, String(date));
    }
  });

  test('the ring keeps its start for one target and restarts for another', () => {
    const first = countdownRing(null, '2026-12-26', now);
    assert.deepEqual(first.record, { date: '2026-12-26', start: '2026-12-16' });
    assert.equal(first.line, 'Counting from today');
    const later = countdownRing(first.record, '2026-12-26', at(9, 0, 0, 20));
    assert.equal(later.line, '4 days gone · 40%');
    assert.equal(later.fraction, 0.4);
    assert.equal(countdownRing(first.record, '2026-12-26', at(9, 0, 0, 17)).line, '1 day gone · 10%');
    assert.equal(countdownRing(first.record, '2026-12-26', at(9, 0, 0, 27)).fraction, 1);
    const moved = countdownRing(first.record, '2027-01-10', at(9, 0, 0, 20));
    assert.deepEqual(moved.record, { date: '2027-01-10', start: '2026-12-20' });
    assert.equal(moved.line, 'Counting from today');
  });
});

describe('the day progress', () => {
  test('tells how much of the day, week, month and year has gone and what is left', () => {
    const rows = dayProgress(at(18, 0));
    assert.deepEqual(
      rows.map((r) => [r.name, r.label, r.percent, r.left]),
      [
        ['Today', 'Wednesday', 75, '6 hours left'],
        ['Week', 'Day 3 of 7', 39, '4 days left'],
        ['Month', 'December', 50, '15 days left'],
        ['Year', '2026', 95, '15 days left'],
      ],
    );
  });

  test('counts the last hour in minutes, singular at one', () => {
    for (const [h, m, left] of [
      [22, 59, '1 hour left'],
      [23, 0, '1 hour left'],
      [23, 1, '59 minutes left'],
      [23, 59, '1 minute left'],
    ]) {
      assert.equal(dayProgress(at(h, m))[0].left, left, `${h}:${m}`);
    }
  });

  test('Monday is day 1, Sunday day 7, and the last day of a year ends at 100', () => {
    assert.equal(dayProgress(at(9, 0, 0, 14))[1].label, 'Day 1 of 7');
    assert.equal(dayProgress(at(9, 0, 0, 20))[1].label, 'Day 7 of 7');
    const last = dayProgress(new Date(2028, 11, 31, 23, 59, 59));
    assert.deepEqual([last[2].left, last[3].left, last[3].percent], ['0 days left', '0 days left', 99]);
    assert.equal(dayProgress(new Date(2028, 1, 29, 12, 0))[2].percent, 98);
  });

  test('greets by the hour', () => {
    for (const [h, text] of [[4, 'Good night'], [5, 'Good morning'], [12, 'Good afternoon'], [17, 'Good afternoon'], [18, 'Good evening']]) {
      assert.equal(greeting(h), text);
    }
  });
});

describe('what the system widgets show', () => {
  test('an hour of the forecast takes its glyph from its code', () => {
    for (const [code, glyph] of [
      [0, '☀'], [1, '☀'], [2, '☁'], [3, '☁'], [44, '☁'], [45, '≋'], [48, '≋'], [51, '☂'], [67, '☂'],
      [71, '❄'], [77, '❄'], [80, '☂'], [82, '☂'], [85, '❄'], [86, '❄'], [87, '☂'], [95, 'ϟ'], [99, 'ϟ'],
    ]) {
      assert.equal(codeGlyph(code), glyph, String(code));
    }
    assert.equal(kindGlyph('snow'), '❄');
    assert.equal(kindGlyph('hail'), '☁');
    assert.equal(kindGlyph('toString'), '☁');
  });

  test('the place line adds the felt temperature only when it rounds differently', () => {
    assert.equal(placeLine({ place: 'Oslo', temp: 3.4, feels: 1.6 }), 'Oslo · feels 2°');
    assert.equal(placeLine({ place: 'Oslo', temp: 3.4, feels: 3.1 }), 'Oslo');
    assert.equal(placeLine({ place: 'Oslo', temp: 3.4 }), 'Oslo');
  });

  test('the next hours span the current temperature and the first eight hours', () => {
    const hours = [
      { time: '12:00', temp: 4, code: 3 },
      { time: '15:00', temp: 6.6, code: 61 },
      { time: '18:00', temp: 1.2, code: 0 },
      { time: '21:00', temp: -0.6, code: 73 },
    ];
    assert.equal(nextHoursLine({ temp: 3, hours }), 'Next hours -1° – 7° · 21:00 ❄');
    assert.equal(nextHoursLine({ temp: 3, hours: hours.slice(0, 2) }), 'Next hours 3° – 7°');
    assert.equal(nextHoursLine({ temp: 3, hours: [] }), '');
  });

  test('amounts in gigabytes, the disk share and the battery', () => {
    const g = 1024 ** 3;
    assert.deepEqual([gigabytes(7.26 * g), gigabytes(99.94 * g), gigabytes(128.4 * g), gigabytes(undefined)], ['7.3', '99.9', '128', '0.0']);
    assert.deepEqual([diskFraction([50, 200]), diskFraction([50, 0]), diskFraction({ used: 3, total: 4 }), diskFraction(null)], [0.25, 0, 0.75, 0]);
    assert.deepEqual(
      [batteryLine({ battery: 54.6, charging: true }), batteryLine({ battery: 80 }), batteryLine({ battery: null })],
      ['55% · charging', '80%', ''],
    );
  });

  test('the monitor keeps the newest 60 samples, clamped to 0..100', () => {
    let h = { cpu: [], mem: [] };
    for (let i = 0; i < 65; i += 1) h = addSample(h, { cpu: i, ramUsed: 1, ramTotal: 4 });
    assert.equal(h.cpu.length, 60);
    assert.equal(h.cpu[0], 5);
    assert.equal(h.mem[59], 25);
    h = addSample(h, { cpu: 140, ramUsed: 9, ramTotal: 0 });
    assert.deepEqual([h.cpu.at(-1), h.mem.at(-1)], [100, 0]);
    assert.equal(addSample({ cpu: [], mem: [] }, { cpu: -3 }).cpu[0], 0);
  });

  test('the system card: a rule as long as the heading, at most 24, and the listed keys', () => {
    const entries = [
      { key: 'title', value: 'ada@engine' },
      { key: 'OS', value: 'Windows 11 Pro' },
      { key: 'CPU', value: 'Ryzen' },
    ];
    assert.deepEqual(fetchLines(entries, []), { title: 'ada@engine', rule: '----------', lines: ['OS: Windows 11 Pro', 'CPU: Ryzen'] });
    assert.deepEqual(fetchLines(entries, ['CPU']).lines, ['CPU: Ryzen']);
    assert.equal(fetchLines([{ key: 'title', value: 'x'.repeat(40) }], []).rule.length, 24);
    assert.deepEqual(fetchLines(null, null), { title: '', rule: '', lines: [] });
  });

  test('About shows at most five known keys, and the user card finds the uptime in any case', () => {
    const entries = ['title', 'OS', 'Host', 'Kernel', 'Shell', 'Uptime', 'CPU', 'GPU'].map((key) => ({ key, value: key }));
    assert.deepEqual(aboutEntries(entries).map((e) => e.key), ['OS', 'Host', 'Kernel', 'Uptime', 'CPU']);
    assert.equal(uptimeOf(entries), 'Uptime');
    assert.equal(uptimeOf([]), '');
  });

  test('the note counts its words, and the name its first word', () => {
    for (const [text, status] of [['', ''], ['   ', ''], ['one', 'Saved · 1 word'], ['  two\n words\t here ', 'Saved · 3 words']]) {
      assert.equal(noteStatus(text), status, JSON.stringify(text));
    }
    assert.deepEqual([firstName('Ada Lovelace'), firstName('  '), firstName(null)], ['Ada', 'you', 'you']);
  });
});

test('the kinds table: 23 kinds, unknown styles draw the first, and the frame classes', async () => {
  const { drawnStyle, frameClasses, k_widget_kinds, kindOfLabel, widgetRecord } = await import('../src/lib/widgetKinds.js');
  assert.equal(Object.keys(k_widget_kinds).length, 23);
  for (const [kind, style, drawn] of [
    ['clock', 'words', 'words'],
    ['clock', 'neon', ''],
    ['progress', '', 'bars'],
    ['visualiser', 'circular', 'circular'],
    ['visualiser', 'x', 'bars'],
    ['pet', 'any', ''],
    ['nosuch', 'x', ''],
  ]) {
    assert.equal(drawnStyle(kind, style), drawn, `${kind}/${style}`);
  }
  assert.equal(frameClasses('clock', 'dial', { editing: false, locked: true, dragging: false }), 'widget widget-clock wstyle-dial locked');
  assert.equal(frameClasses('note', '', { editing: true, locked: true, dragging: true }), 'widget widget-note editing dragging');
  assert.deepEqual([kindOfLabel('widget-clock'), kindOfLabel('widget-'), kindOfLabel('clock')], ['clock', '', '']);
  const settings = { widgets: [{ kind: 'note', style: 'plain' }, { kind: 'clock' }] };
  assert.equal(widgetRecord(settings, 'clock'), settings.widgets[1]);
  assert.equal(widgetRecord(settings, 'moon'), null);
  assert.equal(widgetRecord({}, 'clock'), null);
});

test('the world clock shows at most four known zones, the moon its phase', async () => {
  const { clockZones, cityName, moonPhase, zoneTime } = await import('../src/lib/sky.js');
  assert.deepEqual(clockZones([]), ['America/New_York', 'Asia/Tokyo', 'Australia/Sydney']);
  assert.deepEqual(clockZones(['Europe/Paris', 'Mars/Olympus', 'Asia/Tokyo', 'Europe/London', 'Asia/Dubai', 'Africa/Cairo']), ['Europe/Paris', 'Asia/Tokyo', 'Europe/London', 'Asia/Dubai']);
  assert.deepEqual([cityName('Asia/Kolkata'), cityName('America/Argentina/Buenos_Aires')], ['Mumbai', 'Buenos Aires']);
  assert.deepEqual(zoneTime(new Date(Date.UTC(2026, 0, 1, 12, 30)), 'Asia/Tokyo'), { hour: 21, minute: 30 });
  assert.equal(moonPhase(new Date(Date.UTC(2000, 0, 6, 18, 14))).name, 'New moon');
  assert.equal(moonPhase(new Date(Date.UTC(2000, 0, 21, 12))).name, 'Full moon');
});
