// Moles: nine burrows, thirty seconds; critters pop up faster as the round goes on.

export const k_round = 30;
const between = (random, a, b) => a + (b - a) * random();

export function newGame() {
  return { clock: 0, nextPop: 0.4, burrows: Array.from({ length: 9 }, () => null), score: 0, shake: 0, notes: [], over: false };
}

export const difficulty = (clock) => Math.min(1, clock / k_round);
export const upTime = (kind, p) => (1.3 - 0.68 * p) * (kind === 'bomb' ? 1.5 : kind === 'gold' ? 0.8 : 1);
export const popGap = (p, random) => (0.85 - 0.49 * p) * between(random, 0.8, 1.2);

export function kindFor(value, p) {
  if (value < 0.12 + 0.14 * p) return 'bomb';
  if (value > 0.93) return 'gold';
  return 'mole';
}

export function pop(g, random) {
  const p = difficulty(g.clock);
  const count = p > 0.5 && random() < 0.3 ? 2 : 1;
  for (let k = 0; k < count; k += 1) {
    const empty = g.burrows.flatMap((b, i) => (b ? [] : [i]));
    if (!empty.length) return;
    const at = empty[Math.floor(random() * empty.length)];
    const kind = kindFor(random(), p);
    g.burrows[at] = { kind, state: 'up', t: upTime(kind, p) };
  }
}

// A whack on burrow i: answers the points (negative for a bomb), or null when nothing is up.
export function whack(g, i) {
  const b = g.burrows[i];
  if (g.over || !b || b.state !== 'up') return null;
  b.state = 'whacked';
  b.t = 0.3;
  const points = b.kind === 'gold' ? 3 : b.kind === 'bomb' ? -3 : 1;
  g.score = Math.max(0, g.score + points);
  if (points < 0) g.shake = 0.35;
  g.notes.push({ at: i, text: points < 0 ? '−3' : `+${points}`, t: 0.7 });
  return points;
}

export function step(g, dt, random) {
  g.clock = Math.min(k_round, g.clock + dt);
  g.shake = Math.max(0, g.shake - dt);
  for (const n of g.notes) n.t -= dt;
  g.notes = g.notes.filter((n) => n.t > 0);
  g.burrows = g.burrows.map((b) => {
    if (!b) return null;
    b.t -= dt;
    if (b.t > 0) return b;
    if (b.state === 'up') return { ...b, state: 'sinking', t: 0.22 };
    return null;
  });
  if (g.clock >= k_round) {
    g.burrows = g.burrows.map((b) => (b ? { ...b, state: 'sinking', t: 0.22 } : null));
    g.over = true;
    return;
  }
  g.nextPop -= dt;
  if (g.nextPop <= 0 && g.clock < 29.7) {
    pop(g, random);
    g.nextPop = popGap(difficulty(g.clock), random);
  }
}
