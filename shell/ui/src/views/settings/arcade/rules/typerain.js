// Type Rain on a 520 by 360 field: words fall; typing the lowest matching one locks onto it.

export const k_width = 520;
export const k_height = 360;
export const k_ground = 336;
export const k_lostAt = 326;
const between = (random, a, b) => a + (b - a) * random();

export const difficulty = (clock) => Math.min(1, clock / 180);
export const maxLetters = (n) => 4 + Math.floor(6 * n);
export const pillWidth = (word) => 9 * word.length + 20;
export const multiplier = (inRow) => Math.min(5, 1 + Math.floor(inRow / 5));

export function newGame() {
  return { clock: 0, words: [], nextIn: 0.3, typed: '', locked: null, lives: 5, score: 0, inRow: 0, letters: 0, finished: 0, shake: 0, flash: 0, gains: [], over: false };
}

// The words that may fall next: short enough, and not sharing a first letter with a falling
// word unless none is left.
export function candidates(list, falling, n) {
  const short = list.filter((w) => w.length <= maxLetters(n));
  const taken = new Set(falling.map((w) => w.text[0]));
  const free = short.filter((w) => !taken.has(w[0]));
  return free.length ? free : short;
}

export function spawn(g, list, random) {
  const n = difficulty(g.clock);
  const pool = candidates(list, g.words, n);
  const text = pool[Math.floor(random() * pool.length)];
  const half = pillWidth(text) / 2;
  g.words.push({ text, x: between(random, 8 + half, k_width - 8 - half), y: -12, speed: between(random, 26, 36) * (1 + 1.4 * n) });
}

// A typed letter: answers 'add', 'lock', 'done' or 'refused'.
export function typeLetter(g, ch) {
  const next = g.typed + ch;
  if (g.locked && g.locked.text.startsWith(next)) {
    g.typed = next;
  } else {
    const lowest = g.words.filter((w) => w.text.startsWith(next)).sort((a, b) => b.y - a.y)[0];
    if (!lowest) {
      g.shake = 0.35;
      g.inRow = 0;
      return 'refused';
    }
    g.locked = lowest;
    g.typed = next;
    if (g.typed !== lowest.text) return 'lock';
  }
  if (g.typed !== g.locked.text) return 'add';
  const word = g.locked;
  const points = 10 * word.text.length * multiplier(g.inRow);
  g.score += points;
  g.inRow += 1;
  g.letters += word.text.length;
  g.finished += 1;
  g.gains.push({ text: `+${points}`, x: word.x, y: word.y, t: 0.8 });
  g.words.splice(g.words.indexOf(word), 1);
  g.locked = null;
  g.typed = '';
  return 'done';
}

export function backspace(g) {
  g.typed = g.typed.slice(0, -1);
  if (!g.typed) g.locked = null;
}

export const wordsPerMinute = (g) => (g.clock < 3 ? 0 : Math.round((g.letters + g.finished) / 5 / (g.clock / 60)));

export function step(g, dt, list, random) {
  g.clock += dt;
  g.shake = Math.max(0, g.shake - dt);
  g.flash = Math.max(0, g.flash - dt);
  for (const gain of g.gains) {
    gain.t -= dt;
    gain.y -= 30 * dt;
  }
  g.gains = g.gains.filter((x) => x.t > 0);
  const n = difficulty(g.clock);
  g.nextIn -= dt;
  if (g.nextIn <= 0 && g.words.length < 4 + 6 * n) {
    spawn(g, list, random);
    g.nextIn = between(random, 1.3, 2.2) * (1 - 0.5 * n);
  }
  for (const w of g.words) w.y += w.speed * dt;
  const landed = g.words.filter((w) => w.y >= k_lostAt);
  if (!landed.length) return;
  g.words = g.words.filter((w) => w.y < k_lostAt);
  g.lives = Math.max(0, g.lives - landed.length);
  g.inRow = 0;
  g.flash = 0.4;
  if (landed.includes(g.locked)) {
    g.locked = null;
    g.typed = '';
  }
  if (g.lives <= 0) g.over = true;
}
