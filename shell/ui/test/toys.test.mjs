import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import {
  addLesson,
  agePet,
  canMove,
  cleanTimetable,
  computerMove,
  copiedNote,
  diceText,
  durationText,
  lessonMarks,
  lightsStatus,
  loadDecide,
  loadGames,
  loadPet,
  loadTimetable,
  newGame2048,
  newLights,
  petAction,
  petAge,
  petMood,
  play2048,
  pressLight,
  readStored,
  readText,
  rollDice,
  savedOptions,
  sliceAt,
  slideLine,
  spinAngle,
  status2048,
  stepDay,
  timetableStatus,
  writeStored,
  writeText,
  xoResult,
  xoStatus,
} from '../src/lib/toys.js';

// A repeatable source of chance: a small linear congruential generator.
function seeded(seed) {
  let s = seed >>> 0;
  return () => {
    s = (Math.imul(s, 1664525) + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}
const sequence = (...values) => {
  let i = 0;
  return () => values[i++ % values.length];
};

const lesson = (start, end, subject, room = '') => ({ start, end, subject, room });
const week = (days, weekend = false) => loadTimetable({ days: [...days, ...Array(7 - days.length).fill([])], weekend });
const hm = (h, m) => h * 60 + m;

describe('the timetable', () => {
  test('loads only lessons with a subject and times of the form h:mm or hh:mm, sorted', () => {
    const tt = loadTimetable({
      days: [[lesson('10:00', '10:45', 'Maths'), lesson('8:05', '8:50', 'Art'), lesson('8.05', '8:50', 'Bad'), { start: '9:00', end: '9:45' }, { start: '9:00', end: '9:45', subject: 'Music' }]],
      weekend: 'yes',
    });
    assert.deepEqual(tt.days[0].map((l) => [l.start, l.subject, l.room]), [['8:05', 'Art', ''], ['9:00', 'Music', ''], ['10:00', 'Maths', '']]);
    assert.equal(tt.days.length, 7);
    assert.equal(tt.weekend, false);
    for (const raw of [null, 'x', [], { days: 'x' }, { days: [null, 5] }]) {
      assert.deepEqual(loadTimetable(raw), { days: Array(7).fill([]), weekend: false }, JSON.stringify(raw));
    }
  });

  test('the status names the lesson now, the next one and the day after', () => {
    const tt = week([
      [lesson('09:00', '10:00', 'Maths', 'A1'), lesson('10:45', '11:30', 'Physics', 'Lab')],
      [lesson('08:15', '09:00', 'History')],
    ]);
    for (const [now, first, second] of [
      [hm(10, 30), 'Next: Physics in 15 min', 'Break · then Lab'],
      [hm(7, 0), 'Next: Maths in 2 h', 'Starts at 09:00 · A1'],
      [hm(7, 35), 'Next: Maths in 1 h 25 min', 'Starts at 09:00 · A1'],
      [hm(9, 20), 'Now: Maths', '40 min left · then Physics'],
      [hm(11, 0), 'Now: Physics', '30 min left · last one'],
      [hm(11, 30), "School's out", 'Tomorrow: History at 08:15'],
    ]) {
      assert.deepEqual(timetableStatus(tt, 0, 0, now), { first, second }, String(now));
    }
    assert.deepEqual(timetableStatus(tt, 1, 0, 0), { first: '1 lesson', second: '08:15 – 09:00' });
    assert.deepEqual(timetableStatus(tt, 0, 1, 0), { first: '2 lessons', second: '09:00 – 11:30' });
    assert.deepEqual(timetableStatus(tt, 3, 1, 0), { first: 'No lessons', second: '' });
    assert.deepEqual(timetableStatus(tt, 2, 2, hm(8, 0)), { first: 'No lessons today', second: 'Monday: Maths at 09:00' });
    assert.deepEqual(timetableStatus(week([]), 2, 2, 0), { first: 'No lessons today', second: '' });
  });

  test('marks past, now and next, with the current lesson filled', () => {
    const lessons = [lesson('09:00', '10:00', 'A'), lesson('10:00', '11:00', 'B'), lesson('12:00', '13:00', 'C'), lesson('14:00', '15:00', 'D')];
    assert.deepEqual(lessonMarks(lessons, hm(10, 15)), [
      { mark: 'past', fill: 0 },
      { mark: 'now', fill: 0.25 },
      { mark: 'next', fill: 0 },
      { mark: '', fill: 0 },
    ]);
  });

  test('durations, stepping through the shown days and the copy note', () => {
    assert.deepEqual([durationText(5), durationText(60), durationText(135)], ['5 min', '1 h', '2 h 15 min']);
    const weekdays = week([]);
    assert.deepEqual([stepDay(weekdays, 4, 1), stepDay(weekdays, 0, -1), stepDay(weekdays, 6, 1)], [0, 4, 0]);
    const all = week([], true);
    assert.deepEqual([stepDay(all, 4, 1), stepDay(all, 0, -1)], [5, 6]);
    assert.equal(copiedNote(new Set([4, 0, 2])), 'Copied to Mon, Wed, Fri');
  });

  test('a new lesson follows the last one and lasts as long, within limits', () => {
    for (const [lessons, start, end] of [
      [[], '08:30', '09:15'],
      [[lesson('09:00', '09:50', 'A')], '09:50', '10:40'],
      [[lesson('08:00', '12:00', 'Long')], '12:00', '12:45'],
      [[lesson('09:00', '09:00', 'Zero')], '09:00', '09:45'],
    ]) {
      const added = addLesson(lessons).at(-1);
      assert.deepEqual([added.start, added.end], [start, end], JSON.stringify(lessons));
    }
    const full = Array.from({ length: 14 }, () => lesson('08:00', '08:45', 'X'));
    assert.equal(addLesson(full).length, 14);
  });

  test('saving keeps named lessons, trims them and mends an end before the start', () => {
    const saved = cleanTimetable({
      days: [[lesson('11:00', '10:00', `  ${'S'.repeat(50)} `, ` ${'R'.repeat(30)}`), lesson('09:00', '09:45', '   '), lesson('08:00', '08:45', 'Art')], [], [], [], [], [], []],
      weekend: true,
    });
    assert.deepEqual(saved.days[0], [lesson('08:00', '08:45', 'Art'), lesson('11:00', '11:45', 'S'.repeat(40), 'R'.repeat(20))]);
    assert.equal(saved.weekend, true);
  });
});

describe('the pixel pet', () => {
  const H = 3600000;
  const now = 1_800_000_000_000;
  const pet = (over = {}) => loadPet({ full: 80, fun: 80, energy: 80, asleep: false, t: now, born: now, ...over }, now);

  test('ages by the hours it was left alone', () => {
    for (const [start, hours, want] of [
      [{}, 10, { full: 40, fun: 30, energy: 50, asleep: false }],
      [{ asleep: true, energy: 30 }, 10, { full: 50, fun: 50, energy: 85, asleep: false }],
      [{ asleep: true, energy: 30 }, 3, { full: 74, fun: 77, energy: 72, asleep: true }],
      [{ asleep: true, energy: 100 }, 0, { full: 80, fun: 80, energy: 100, asleep: false }],
      [{}, 100, { full: 0, fun: 0, energy: 0, asleep: false }],
    ]) {
      const aged = agePet(pet(start), now + hours * H);
      assert.deepEqual(
        { full: Math.round(aged.full), fun: Math.round(aged.fun), energy: Math.round(aged.energy), asleep: aged.asleep },
        want,
        `${JSON.stringify(start)} ${hours} h`,
      );
      assert.equal(aged.t, now + hours * H);
    }
    assert.equal(petMood(agePet(pet(), now + 10 * H)), 'ok');
  });

  test('counts at most 30 days of absence', () => {
    const aged = agePet(pet({ asleep: true, energy: 0 }), now + 2000 * H);
    assert.equal(aged.full, 0);
    assert.equal(aged.asleep, false);
  });

  test('its mood follows the first rule that holds', () => {
    for (const [values, mood] of [
      [{ asleep: true, full: 0 }, 'sleeping'],
      [{ full: 24, fun: 10 }, 'hungry'],
      [{ fun: 24 }, 'sad'],
      [{ energy: 10 }, 'sleepy'],
      [{ full: 62, fun: 62, energy: 62 }, 'happy'],
      [{ full: 61, fun: 62, energy: 62 }, 'ok'],
    ]) {
      assert.equal(petMood(pet(values)), mood, JSON.stringify(values));
    }
  });

  test('answers each action and changes only what it should', () => {
    for (const [values, action, say, changed] of [
      [{ full: 96 }, 'feed', "I'm full!", {}],
      [{ full: 20 }, 'feed', 'Yum, thank you!', { full: 50, fun: 83 }],
      [{ full: 90, fun: 99 }, 'feed', 'Yum!', { full: 100, fun: 100 }],
      [{ energy: 11 }, 'play', 'Too tired to play…', {}],
      [{}, 'play', 'Wheee!', { fun: 100, energy: 70, full: 74 }],
      [{ asleep: true }, 'sleep', 'Morning!', { asleep: false }],
      [{ energy: 95 }, 'sleep', 'Not tired yet!', {}],
      [{}, 'sleep', 'Good night…', { asleep: true }],
      [{ asleep: true }, 'pat', 'Shh… sleeping', {}],
      [{}, 'pat', '♥', { fun: 82 }],
    ]) {
      const before = pet(values);
      const out = petAction(before, action, now);
      assert.equal(out.say, say, `${action} ${JSON.stringify(values)}`);
      assert.deepEqual(out.pet, { ...before, ...changed }, `${action} ${JSON.stringify(values)}`);
    }
    assert.equal(petAction(pet({ asleep: true }), 'feed', now), null);
    assert.equal(petAction(pet({ asleep: true }), 'play', now), null);
  });

  test('stored values are checked as they load', () => {
    const loaded = loadPet({ full: 'x', fun: Infinity, energy: 140, t: now + H, name: '' }, now);
    assert.deepEqual([loaded.full, loaded.fun, loaded.energy, loaded.t, loaded.name], [80, 80, 100, now, 'Pip']);
    assert.equal(loadPet({ name: 'Bartholomew the Third' }, now).name, 'Bartholomew the ');
    assert.deepEqual(loadPet(null, now), { full: 80, fun: 80, energy: 80, asleep: false, t: now, born: now, name: 'Pip' });
    assert.deepEqual([petAge(pet(), now + 20 * H), petAge(pet(), now + 25 * H), petAge(pet(), now + 49 * H)], ['new today', '1 day old', '2 days old']);
  });
});

describe('2048', () => {
  test('a move slides towards its side and merges each pair once from that side', () => {
    for (const [line, out, gained] of [
      [[2, 2, 2, 2], [4, 4, 0, 0], 8],
      [[2, 2, 4, 0], [4, 4, 0, 0], 4],
      [[0, 2, 0, 2], [4, 0, 0, 0], 4],
      [[4, 4, 8, 8], [8, 16, 0, 0], 24],
      [[2, 4, 2, 4], [2, 4, 2, 4], 0],
      [[8, 0, 0, 8], [16, 0, 0, 0], 16],
      [[2, 2, 2, 0], [4, 2, 0, 0], 4],
    ]) {
      assert.deepEqual(slideLine(line), { line: out, gained }, JSON.stringify(line));
    }
  });

  test('the four directions, the new tile and the score', () => {
    const board = [2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2];
    const game = { board, score: 10, won: false };
    // The first random number picks the empty cell, the second 2 (below 0.9) or 4.
    const right = play2048(game, 'right', sequence(0, 0.95));
    assert.deepEqual(right.board, [4, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2]);
    assert.equal(right.score, 14);
    const down = play2048(game, 'down', sequence(0, 0.1));
    assert.deepEqual(down.board, [2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 0, 2]);
    const up = play2048({ board: [0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0], score: 0, won: false }, 'up', sequence(0.99, 0.1));
    assert.deepEqual(up.board.slice(0, 4), [0, 0, 0, 4]);
    assert.equal(up.board[15], 2);
    const stuck = { board: [2, 4, 0, 0, ...Array(12).fill(0)], score: 0, won: false };
    assert.equal(play2048(stuck, 'left', seeded(1)), stuck);
  });

  test('status: score, 2048 reached and no moves left', () => {
    const full = [2, 4, 2, 4, 4, 2, 4, 2, 2, 4, 2, 4, 4, 2, 4, 2];
    assert.equal(canMove(full), false);
    assert.deepEqual(status2048({ board: full, score: 320, won: false }, 500), { status: 'No moves left', below: 'Score 320 · Best 500', over: true });
    assert.equal(canMove([...full.slice(0, 15), 4]), true);
    assert.equal(canMove([2, 2, ...full.slice(2)]), true);
    const won = play2048({ board: [1024, 1024, ...Array(14).fill(0)], score: 0, won: false }, 'left', sequence(0.5, 0.1));
    assert.equal(won.won, true);
    assert.deepEqual(status2048(won, 100), { status: '2048! Keep going', below: 'Best 2048', over: false });
    assert.equal(status2048({ board: Array(16).fill(0), score: 12, won: false }, 4).status, 'Score 12');
  });

  test('a new game has two tiles', () => {
    const game = newGame2048(seeded(7));
    assert.equal(game.board.filter(Boolean).length, 2);
    assert.ok(game.board.every((v) => [0, 2, 4].includes(v)));
  });
});

describe('lights out', () => {
  test('a press switches the light and its neighbours on the board', () => {
    const on = (cells) => cells.map((c, i) => (c ? i : -1)).filter((i) => i >= 0);
    const dark = Array(16).fill(false);
    assert.deepEqual(on(pressLight(dark, 0)), [0, 1, 4]);
    assert.deepEqual(on(pressLight(dark, 5)), [1, 4, 5, 6, 9]);
    assert.deepEqual(on(pressLight(dark, 15)), [11, 14, 15]);
    assert.deepEqual(on(pressLight(dark, 7)), [3, 6, 7, 11]);
    assert.deepEqual(pressLight(pressLight(dark, 9), 9), dark);
  });

  test('every new puzzle starts with a light on', () => {
    for (const seed of [1, 2, 3, 42, 99]) {
      const board = newLights(seeded(seed));
      assert.ok(board.some(Boolean), String(seed));
    }
    assert.deepEqual([lightsStatus([true, ...Array(15).fill(false)], 3), lightsStatus(Array(16).fill(true), 0)], ['1 light on', '16 lights on']);
    assert.deepEqual([lightsStatus(Array(16).fill(false), 1), lightsStatus(Array(16).fill(false), 7)], ['Lights out in 1 move!', 'Lights out in 7 moves!']);
  });
});

describe('noughts and crosses', () => {
  const board = (text) => [...text].map((c) => (c === '.' ? null : c));
  test('the computer wins, else blocks, else takes the centre, else a corner, else any cell', () => {
    for (const [cells, want] of [
      ['OO.XX....', 2],
      ['X.X......', 1],
      ['XX..O....', 2],
      ['X........', 4],
      ['....X....', [0, 2, 6, 8]],
      ['XOXOXOOXO'.slice(0, 8) + '.', 8],
      ['OXOXXOXO.', 8],
    ]) {
      const got = computerMove(board(cells), seeded(3));
      if (Array.isArray(want)) assert.ok(want.includes(got), cells);
      else assert.equal(got, want, cells);
    }
    assert.equal(computerMove(board('XOXOXOOXO'), seeded(1)), -1);
  });

  test('results and status', () => {
    assert.deepEqual(xoResult(board('XXX.OO...')), { winner: 'X', line: [0, 1, 2] });
    assert.deepEqual(xoResult(board('O.XO.XO..')), { winner: 'O', line: [0, 3, 6] });
    assert.deepEqual(xoResult(board('XOXXOOOXX')), { winner: null, line: null, draw: true });
    assert.equal(xoResult(board('XO.......')), null);
    assert.deepEqual(
      [xoStatus({ winner: 'X' }), xoStatus({ winner: 'O' }), xoStatus({ draw: true }), xoStatus(null, 'X'), xoStatus(null, 'O')],
      ['You win!', 'The computer wins', 'A draw', 'Your turn', 'Thinking…'],
    );
  });

  test('the stored games fall back where a value is wrong', () => {
    assert.deepEqual(loadGames({ game: '2048', xo: [1, 2, 3], best: 512 }), { game: '2048', xo: [1, 2, 3], best: 512 });
    assert.deepEqual(loadGames({ game: 'chess', xo: [1, 2], best: 'x' }), { game: 'xo', xo: [0, 0, 0], best: 0 });
    assert.deepEqual(loadGames({ xo: [1, '2', 3] }).xo, [0, 0, 0]);
  });
});

describe('the decider', () => {
  test('loads its mode, dice and options, falling back where they are wrong', () => {
    assert.deepEqual(loadDecide({ mode: 'wheel', dice: 2, options: ['A', '', 'B', 3] }), { mode: 'wheel', dice: 2, options: ['A', 'B'] });
    assert.deepEqual(loadDecide({ mode: 'cards', dice: 3, options: ['Only'] }), { mode: 'dice', dice: 1, options: ['Pizza', 'Pasta', 'Curry', 'Tacos'] });
    assert.equal(loadDecide({ options: 'ABCDEFGHIJ'.split('') }).options.length, 8);
  });

  test('options can be saved only with two non-empty texts', () => {
    assert.equal(savedOptions(['Tea', '   ', '']), null);
    assert.deepEqual(savedOptions(['  Tea ', 'Coffee', '', 'x'.repeat(30)]), ['Tea', 'Coffee', 'x'.repeat(24)]);
  });

  test('the wheel stops with the picked slice under the pointer', () => {
    const random = seeded(11);
    let angle = 0;
    for (const count of [2, 3, 5, 8]) {
      for (let index = 0; index < count; index += 1) {
        const next = spinAngle(angle, count, index, random, false);
        assert.equal(sliceAt(next, count), index, `${count} slices, slice ${index}`);
        assert.ok(next - angle >= 720, 'two full turns first');
        angle = next;
      }
    }
    const still = spinAngle(100, 4, 2, () => 0.5, true);
    assert.ok(still - 100 < 360);
    assert.equal(sliceAt(still, 4), 2);
    for (const r of [0, 0.999999]) assert.equal(sliceAt(spinAngle(0, 4, 1, () => r, false), 4), 1);
  });

  test('dice and their text', () => {
    const values = rollDice(2, sequence(0, 0.999));
    assert.deepEqual(values, [1, 6]);
    assert.deepEqual([diceText([4]), diceText(values)], ['You rolled 4', 'Total 7']);
  });
});

test('stored values: unreadable ones and failing storage are ignored', () => {
  const map = new Map([['good', '{"a":1}'], ['bad', '{']]);
  const storage = { getItem: (k) => (map.has(k) ? map.get(k) : null), setItem: (k, v) => map.set(k, v) };
  assert.deepEqual([readStored(storage, 'good'), readStored(storage, 'bad'), readStored(storage, 'none')], [{ a: 1 }, null, null]);
  writeStored(storage, 'v', { b: 2 });
  assert.equal(map.get('v'), '{"b":2}');
  writeStored(storage, 's', 'text');
  assert.deepEqual([map.get('s'), readStored(storage, 's')], ['"text"', 'text']);
  writeText(storage, 'd', 'data:image/png;base64,AA');
  assert.deepEqual([readText(storage, 'd'), readText(storage, 'none')], ['data:image/png;base64,AA', null]);
  const broken = { getItem: () => { throw new Error('denied'); }, setItem: () => { throw new Error('full'); } };
  assert.equal(readStored(broken, 'x'), null);
  assert.doesNotThrow(() => writeStored(broken, 'x', 1));
  assert.equal(readText(broken, 'x'), null);
});
