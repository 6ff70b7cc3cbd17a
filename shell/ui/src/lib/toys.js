// The rules of the desk toys: timetable, pixel pet, 2048, lights out, noughts and crosses and the
// decider. Each keeps one value in the page's local storage; the loaders here turn whatever is
// stored into a value the toy can use. Time and chance come in as arguments.

export const k_store = Object.freeze({
  timetable: 'vyre.timetable',
  pet: 'vyre.pet',
  doodle: 'vyre.doodle',
  games: 'vyre.games',
  decide: 'vyre.decide',
  countdown: 'vyre.countdown.start',
});

const isObject = (v) => !!v && typeof v === 'object' && !Array.isArray(v);
const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));

// Reads a stored JSON value; anything unreadable is null. A failing storage is ignored too.
export function readStored(storage, key) {
  try {
    const text = storage?.getItem(key);
    return text == null ? null : JSON.parse(text);
  } catch {
    return null;
  }
}

export function writeStored(storage, key, value) {
  writeText(storage, key, JSON.stringify(value));
}

// The doodle keeps its picture as the bare data URL text.
export function readText(storage, key) {
  try {
    const text = storage?.getItem(key);
    return typeof text === 'string' ? text : null;
  } catch {
    return null;
  }
}

export function writeText(storage, key, text) {
  try {
    storage?.setItem(key, text);
  } catch {
    // A full or refused storage keeps the toy running on its state in memory.
  }
}

/* ---------- Timetable ---------- */

export const k_week = ['Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday', 'Sunday'];
export const k_week_short = ['Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat', 'Sun'];
const k_lesson_time = /^(\d{1,2}):(\d{2})/;
export const k_max_lessons = 14;

export function minutesOf(text) {
  const m = k_lesson_time.exec(String(text ?? ''));
  return m ? Number(m[1]) * 60 + Number(m[2]) : NaN;
}

export function timeText(minutes) {
  const m = ((Math.round(minutes) % 1440) + 1440) % 1440;
  return `${String(Math.floor(m / 60)).padStart(2, '0')}:${String(m % 60).padStart(2, '0')}`;
}

export function durationText(minutes) {
  if (minutes < 60) return `${minutes} min`;
  const h = Math.floor(minutes / 60);
  const m = minutes % 60;
  return m ? `${h} h ${m} min` : `${h} h`;
}

const byStart = (a, b) => minutesOf(a.start) - minutesOf(b.start);

function loadLesson(raw) {
  if (!isObject(raw) || typeof raw.subject !== 'string') return null;
  if (typeof raw.start !== 'string' || typeof raw.end !== 'string') return null;
  if (!k_lesson_time.test(raw.start) || !k_lesson_time.test(raw.end)) return null;
  return { start: raw.start, end: raw.end, subject: raw.subject, room: typeof raw.room === 'string' ? raw.room : '' };
}

export function loadTimetable(raw) {
  const days = Array.from({ length: 7 }, (_, i) => {
    const day = isObject(raw) && Array.isArray(raw.days) && Array.isArray(raw.days[i]) ? raw.days[i] : [];
    return day.map(loadLesson).filter(Boolean).sort(byStart);
  });
  return { days, weekend: isObject(raw) && raw.weekend === true };
}

// Monday is day 0.
export const weekIndex = (date) => (date.getDay() + 6) % 7;

export const shownDays = (tt) => (tt.weekend ? [0, 1, 2, 3, 4, 5, 6] : [0, 1, 2, 3, 4]);

export function stepDay(tt, day, by) {
  const shown = shownDays(tt);
  const at = shown.indexOf(day);
  if (at < 0) return shown[0];
  return shown[(at + by + shown.length) % shown.length];
}

const subjectOf = (l) => l.subject || 'Lesson';

function lookAhead(tt, today) {
  for (let k = 1; k <= 7; k += 1) {
    const day = (today + k) % 7;
    const first = tt.days[day][0];
    if (first) return `${k === 1 ? 'Tomorrow' : k_week[day]}: ${subjectOf(first)} at ${first.start}`;
  }
  return '';
}

// The two status lines for the shown day; `now` is minutes since midnight of today.
export function timetableStatus(tt, day, today, now) {
  const lessons = tt.days[day];
  if (day !== today) {
    if (!lessons.length) return { first: 'No lessons', second: '' };
    const n = lessons.length;
    return { first: `${n} ${n === 1 ? 'lesson' : 'lessons'}`, second: `${lessons[0].start} – ${lessons[n - 1].end}` };
  }
  if (!lessons.length) return { first: 'No lessons today', second: lookAhead(tt, today) };
  const at = lessons.findIndex((l) => minutesOf(l.start) <= now && now < minutesOf(l.end));
  if (at >= 0) {
    const l = lessons[at];
    const next = lessons[at + 1];
    return {
      first: `Now: ${subjectOf(l)}`,
      second: `${durationText(minutesOf(l.end) - now)} left${next ? ` · then ${subjectOf(next)}` : ' · last one'}`,
    };
  }
  const nextAt = lessons.findIndex((l) => minutesOf(l.start) > now);
  if (nextAt >= 0) {
    const l = lessons[nextAt];
    const room = l.room ? l.room : '';
    return {
      first: `Next: ${subjectOf(l)} in ${durationText(minutesOf(l.start) - now)}`,
      second: nextAt === 0 ? `Starts at ${l.start}${room ? ` · ${room}` : ''}` : `Break${room ? ` · then ${room}` : ''}`,
    };
  }
  return { first: "School's out", second: lookAhead(tt, today) };
}

// Each of today's lessons as past, now or next, and the current one's filled fraction.
export function lessonMarks(lessons, now) {
  const nextAt = lessons.findIndex((l) => minutesOf(l.start) > now);
  return lessons.map((l, i) => {
    const s = minutesOf(l.start);
    const e = minutesOf(l.end);
    if (s <= now && now < e) return { mark: 'now', fill: (now - s) / Math.max(1, e - s) };
    if (e <= now) return { mark: 'past', fill: 0 };
    return { mark: i === nextAt ? 'next' : '', fill: 0 };
  });
}

export function addLesson(lessons) {
  if (lessons.length >= k_max_lessons) return lessons;
  const last = lessons[lessons.length - 1];
  const start = last ? minutesOf(last.end) : 8 * 60 + 30;
  const length = last ? minutesOf(last.end) - minutesOf(last.start) : 0;
  const lasting = length >= 1 && length <= 239 ? length : 45;
  return [...lessons, { start: timeText(start), end: timeText(start + lasting), subject: '', room: '' }];
}

// What the editor's Save keeps: lessons with a subject and valid times, trimmed, each end after
// its start, every day in order.
export function cleanTimetable(tt) {
  const days = tt.days.map((day) =>
    day
      .filter((l) => String(l.subject ?? '').trim() && k_lesson_time.test(l.start) && k_lesson_time.test(l.end))
      .map((l) => {
        const s = minutesOf(l.start);
        const end = minutesOf(l.end) > s ? l.end : timeText(s + 45);
        return { start: l.start, end, subject: l.subject.trim().slice(0, 40), room: String(l.room ?? '').trim().slice(0, 20) };
      })
      .sort(byStart),
  );
  return { days, weekend: !!tt.weekend };
}

export function copiedNote(days) {
  return `Copied to ${[...days].sort((a, b) => a - b).map((d) => k_week_short[d]).join(', ')}`;
}

/* ---------- Pixel pet ---------- */

const k_hour = 3600000;

export function loadPet(raw, now) {
  const r = isObject(raw) ? raw : {};
  const num = (v, d) => (typeof v === 'number' && Number.isFinite(v) ? v : d);
  const name = typeof r.name === 'string' && r.name.trim() ? r.name.slice(0, 16) : 'Pip';
  return {
    full: clamp(num(r.full, 80), 0, 100),
    fun: clamp(num(r.fun, 80), 0, 100),
    energy: clamp(num(r.energy, 80), 0, 100),
    asleep: r.asleep === true,
    t: Math.min(num(r.t, now), now),
    born: num(r.born, now),
    name,
  };
}

// The pet after the hours since its last update: sleep first, then waking hours.
export function agePet(pet, now) {
  const h = Math.min(720, Math.max(0, (now - pet.t) / k_hour));
  let { full, fun, energy, asleep } = pet;
  let awake = h;
  if (asleep) {
    const s = Math.min(h, Math.max(0, (100 - energy) / 14));
    energy = clamp(energy + 14 * s, 0, 100);
    full = clamp(full - 2 * s, 0, 100);
    fun = clamp(fun - s, 0, 100);
    awake = h - s;
    if (awake > 0 || energy >= 100) asleep = false;
    else awake = 0;
  }
  full = clamp(full - 4 * awake, 0, 100);
  fun = clamp(fun - 5 * awake, 0, 100);
  energy = clamp(energy - 3 * awake, 0, 100);
  return { ...pet, full, fun, energy, asleep, t: now };
}

export function petMood(pet) {
  if (pet.asleep) return 'sleeping';
  if (pet.full < 25) return 'hungry';
  if (pet.fun < 25 || pet.full < 10) return 'sad';
  if (pet.energy < 20) return 'sleepy';
  if ((pet.full + pet.fun + pet.energy) / 3 >= 62) return 'happy';
  return 'ok';
}

export const k_idle = Object.freeze({
  happy: 'Feeling great!',
  ok: 'Hi there!',
  hungry: "I'm hungry…",
  sad: 'Play with me?',
  sleepy: 'So sleepy…',
  sleeping: 'Zzz…',
});

const bump = (pet, changes) => {
  const out = { ...pet };
  for (const [k, d] of Object.entries(changes)) out[k] = clamp(out[k] + d, 0, 100);
  return out;
};

// One action on the pet at `now`: the pet aged first, then changed, and what it answers. An action
// the pet cannot take asleep answers null.
export function petAction(stored, action, now) {
  const pet = agePet(stored, now);
  switch (action) {
    case 'feed':
      if (pet.asleep) return null;
      if (pet.full >= 95) return { pet, say: "I'm full!" };
      return { pet: bump(pet, { full: 30, fun: 3 }), say: pet.full < 25 ? 'Yum, thank you!' : 'Yum!' };
    case 'play':
      if (pet.asleep) return null;
      if (pet.energy < 12) return { pet, say: 'Too tired to play…' };
      return { pet: bump(pet, { fun: 25, energy: -10, full: -6 }), say: 'Wheee!' };
    case 'sleep':
      if (pet.asleep) return { pet: { ...pet, asleep: false }, say: 'Morning!' };
      if (pet.energy >= 95) return { pet, say: 'Not tired yet!' };
      return { pet: { ...pet, asleep: true }, say: 'Good night…' };
    case 'pat':
      if (pet.asleep) return { pet, say: 'Shh… sleeping' };
      return { pet: bump(pet, { fun: 2 }), say: '♥' };
    default:
      return null;
  }
}

export function petAge(pet, now) {
  const days = Math.floor(Math.max(0, now - pet.born) / (24 * k_hour));
  if (days < 1) return 'new today';
  return `${days} ${days === 1 ? 'day' : 'days'} old`;
}

/* ---------- Pocket games ---------- */

export function loadGames(raw) {
  const r = isObject(raw) ? raw : {};
  const xo = Array.isArray(r.xo) && r.xo.length === 3 && r.xo.every((n) => typeof n === 'number' && Number.isFinite(n)) ? r.xo : [0, 0, 0];
  return {
    game: ['xo', '2048', 'lights'].includes(r.game) ? r.game : 'xo',
    xo: [...xo],
    best: typeof r.best === 'number' && Number.isFinite(r.best) ? r.best : 0,
  };
}

// 2048 on a row-major board of 16 cells; 0 is empty.

// Slides one line towards its start, merging equal neighbours once from that side.
export function slideLine(line) {
  const tiles = line.filter((v) => v);
  const out = [];
  let gained = 0;
  for (let i = 0; i < tiles.length; i += 1) {
    if (tiles[i] === tiles[i + 1]) {
      out.push(tiles[i] * 2);
      gained += tiles[i] * 2;
      i += 1;
    } else {
      out.push(tiles[i]);
    }
  }
  while (out.length < line.length) out.push(0);
  return { line: out, gained };
}

const k_lines = {
  left: (r) => [0, 1, 2, 3].map((c) => r * 4 + c),
  right: (r) => [3, 2, 1, 0].map((c) => r * 4 + c),
  up: (c) => [0, 1, 2, 3].map((r) => r * 4 + c),
  down: (c) => [3, 2, 1, 0].map((r) => r * 4 + c),
};

export function slideBoard(board, dir) {
  const cells = k_lines[dir];
  if (!cells) return { board, gained: 0, moved: false };
  const out = [...board];
  let gained = 0;
  for (let k = 0; k < 4; k += 1) {
    const idx = cells(k);
    const r = slideLine(idx.map((i) => board[i]));
    idx.forEach((i, j) => {
      out[i] = r.line[j];
    });
    gained += r.gained;
  }
  return { board: out, gained, moved: out.some((v, i) => v !== board[i]) };
}

export function addTile(board, random) {
  const empty = board.flatMap((v, i) => (v ? [] : [i]));
  if (!empty.length) return board;
  const at = empty[Math.min(empty.length - 1, Math.floor(random() * empty.length))];
  const out = [...board];
  out[at] = random() < 0.9 ? 2 : 4;
  return out;
}

export function newGame2048(random) {
  return { board: addTile(addTile(new Array(16).fill(0), random), random), score: 0, won: false };
}

export function canMove(board) {
  if (board.some((v) => !v)) return true;
  for (let i = 0; i < 16; i += 1) {
    if (i % 4 < 3 && board[i] === board[i + 1]) return true;
    if (i < 12 && board[i] === board[i + 4]) return true;
  }
  return false;
}

// A move of the game: nothing happens when no tile can go that way.
export function play2048(game, dir, random) {
  const r = slideBoard(game.board, dir);
  if (!r.moved) return game;
  const board = addTile(r.board, random);
  return { board, score: game.score + r.gained, won: game.won || r.board.includes(2048) };
}

export function status2048(game, best) {
  const over = !canMove(game.board);
  const status = over ? 'No moves left' : game.won ? '2048! Keep going' : `Score ${game.score}`;
  const below = `${over ? `Score ${game.score} · ` : ''}Best ${Math.max(best, game.score)}`;
  return { status, below, over };
}

export const tileMix = (value) => Math.min(100, 10 + 8 * Math.log2(value));

// Lights out on a 4 x 4 board of booleans.
export function pressLight(board, i) {
  const out = [...board];
  const r = Math.floor(i / 4);
  const c = i % 4;
  for (const [dr, dc] of [[0, 0], [-1, 0], [1, 0], [0, -1], [0, 1]]) {
    const rr = r + dr;
    const cc = c + dc;
    if (rr >= 0 && rr < 4 && cc >= 0 && cc < 4) out[rr * 4 + cc] = !out[rr * 4 + cc];
  }
  return out;
}

// A puzzle made by pressing 5 to 9 different lights of a dark board, so it can always be undone.
export function newLights(random) {
  for (;;) {
    const cells = [...Array(16).keys()];
    const presses = 5 + Math.min(4, Math.floor(random() * 5));
    let board = new Array(16).fill(false);
    for (let k = 0; k < presses; k += 1) {
      const at = k + Math.min(cells.length - k - 1, Math.floor(random() * (cells.length - k)));
      [cells[k], cells[at]] = [cells[at], cells[k]];
      board = pressLight(board, cells[k]);
    }
    if (board.some(Boolean)) return board;
  }
}

export function lightsStatus(board, moves) {
  const on = board.filter(Boolean).length;
  if (on) return `${on} ${on === 1 ? 'light' : 'lights'} on`;
  return `Lights out in ${moves} ${moves === 1 ? 'move' : 'moves'}!`;
}

// Noughts and crosses: cells hold 'X', 'O' or null.
const k_wins = [[0, 1, 2], [3, 4, 5], [6, 7, 8], [0, 3, 6], [1, 4, 7], [2, 5, 8], [0, 4, 8], [2, 4, 6]];

export function xoResult(board) {
  for (const line of k_wins) {
    const [a, b, c] = line;
    if (board[a] && board[a] === board[b] && board[a] === board[c]) return { winner: board[a], line };
  }
  return board.every(Boolean) ? { winner: null, line: null, draw: true } : null;
}

function completing(board, mark) {
  for (const line of k_wins) {
    const marks = line.map((i) => board[i]);
    if (marks.filter((m) => m === mark).length === 2 && marks.includes(null)) return line[marks.indexOf(null)];
  }
  return -1;
}

const pick = (list, random) => list[Math.min(list.length - 1, Math.floor(random() * list.length))];

// The computer's cell: win, else block, else the centre, else a corner, else any free cell.
export function computerMove(board, random) {
  const win = completing(board, 'O');
  if (win >= 0) return win;
  const block = completing(board, 'X');
  if (block >= 0) return block;
  if (!board[4]) return 4;
  const corners = [0, 2, 6, 8].filter((i) => !board[i]);
  if (corners.length) return pick(corners, random);
  const free = board.flatMap((v, i) => (v ? [] : [i]));
  return free.length ? pick(free, random) : -1;
}

export function xoStatus(result, turn) {
  if (result?.winner === 'X') return 'You win!';
  if (result?.winner === 'O') return 'The computer wins';
  if (result?.draw) return 'A draw';
  return turn === 'X' ? 'Your turn' : 'Thinking…';
}

export const xoScore = ([w, d, l]) => `You ${w} · Draws ${d} · Computer ${l}`;

/* ---------- Decider ---------- */

export const k_default_options = Object.freeze(['Pizza', 'Pasta', 'Curry', 'Tacos']);

export function loadDecide(raw) {
  const r = isObject(raw) ? raw : {};
  const options = Array.isArray(r.options) ? r.options.filter((o) => typeof o === 'string' && o !== '').slice(0, 8) : [];
  return {
    mode: ['dice', 'coin', 'wheel'].includes(r.mode) ? r.mode : 'dice',
    dice: r.dice === 2 ? 2 : 1,
    options: options.length >= 2 ? options : [...k_default_options],
  };
}

// The options the editor may save, or null when fewer than two are left.
export function savedOptions(fields) {
  const kept = fields.map((f) => String(f ?? '').trim().slice(0, 24)).filter(Boolean).slice(0, 8);
  return kept.length >= 2 ? kept : null;
}

export function rollDice(count, random) {
  return Array.from({ length: count }, () => 1 + Math.min(5, Math.floor(random() * 6)));
}

export function diceText(values) {
  return values.length === 1 ? `You rolled ${values[0]}` : `Total ${values.reduce((a, b) => a + b, 0)}`;
}

export const flipCoin = (random) => (random() < 0.5 ? 'Heads' : 'Tails');

/* The wheel's angle after a spin landing on slice `index` of `count`: two turns (none under reduced
   motion), then the angle that brings the slice's middle under the pointer at the top, then an
   offset of up to 30 % of a slice either way. Slices run clockwise from the top. */
export function spinAngle(current, count, index, random, reduced) {
  const slice = 360 / count;
  const aim = (((-(index + 0.5) * slice - current) % 360) + 360) % 360;
  const offset = (random() * 2 - 1) * 0.3 * slice;
  return current + (reduced ? 0 : 720) + aim + offset;
}

// The slice under the pointer at the top for a wheel turned by `angle` degrees.
export function sliceAt(angle, count) {
  const under = (((-angle % 360) + 360) % 360) / (360 / count);
  return Math.min(count - 1, Math.floor(under));
}
