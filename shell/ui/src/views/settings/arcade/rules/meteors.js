// Meteors on a 480 by 360 field: a ship that fires by itself, falling rocks that split.

export const k_width = 480;
export const k_height = 360;
export const k_shipY = 330;
export const k_sizes = {
  small: { r: 9, hits: 1, points: 10, smaller: null },
  medium: { r: 15, hits: 2, points: 20, smaller: 'small' },
  large: { r: 23, hits: 4, points: 40, smaller: 'medium' },
};
export const k_powers = {
  rapid: { label: 'R', colour: '#ff9f43' },
  spread: { label: '3', colour: '#4d96ff' },
  shield: { label: 'O', colour: '#4dd0c8' },
  life: { label: '♥', colour: '#ff6b6b' },
};
const k_powerDraw = ['rapid', 'spread', 'shield', 'rapid', 'spread', 'life'];
const between = (random, a, b) => a + (b - a) * random();

export const difficulty = (clock) => Math.min(1, clock / 150);
export const waveOf = (clock) => 1 + Math.floor(clock / 20);
export const spawnGap = (n, random) => between(random, 0.55, 1.15) * (1 - 0.62 * n);

export function sizeFor(value, n) {
  if (value < 0.42 - 0.12 * n) return 'small';
  if (value < 0.8) return 'medium';
  return 'large';
}

export function makeRock(size, x, y, vx, vy, random) {
  const info = k_sizes[size];
  const corners = Array.from({ length: 9 }, () => between(random, 0.72, 1.06));
  return { size, x, y, vx, vy, r: info.r, hits: info.hits, corners, angle: 0, spin: between(random, -1.4, 1.4) };
}

export function newGame() {
  return { clock: 0, ship: { x: 240 }, lives: 3, score: 0, rocks: [], shots: [], powers: [], nextRock: 0.8, fireIn: 0, rapid: 0, spread: 0, shield: false, safe: 0, shake: 0, over: false };
}

export function spawnRock(g, random) {
  const n = difficulty(g.clock);
  const size = sizeFor(random(), n);
  g.rocks.push(makeRock(size, between(random, 24, 456), -30, between(random, -28, 28), between(random, 48, 84) * (1 + 0.9 * n), random));
}

// A shot's hit on a rock: answers the points when it broke.
export function hitRock(g, rock, random) {
  rock.hits -= 1;
  if (rock.hits > 0) return 0;
  g.rocks.splice(g.rocks.indexOf(rock), 1);
  const info = k_sizes[rock.size];
  g.score += info.points;
  if (info.smaller) {
    for (const side of [-1, 1]) {
      g.rocks.push(makeRock(info.smaller, rock.x + side * 0.4 * rock.r, rock.y, side * between(random, 35, 80), rock.vy * between(random, 0.8, 1.15), random));
    }
  }
  if (random() < 0.09) g.powers.push({ kind: k_powerDraw[Math.floor(random() * 6)], x: rock.x, y: rock.y });
  return info.points;
}

export function catchPower(g, kind) {
  if (kind === 'rapid') g.rapid = 8;
  else if (kind === 'spread') g.spread = 8;
  else if (kind === 'shield') g.shield = true;
  else if (kind === 'life') g.lives = Math.min(5, g.lives + 1);
}

// A rock reaching the ship: answers 'shield', 'hit' or 'over'.
export function shipHit(g) {
  if (g.shield) {
    g.shield = false;
    g.safe = 0.6;
    return 'shield';
  }
  g.lives -= 1;
  g.shake = 0.35;
  g.safe = 1.8;
  g.rapid = 0;
  g.spread = 0;
  if (g.lives <= 0) {
    g.over = true;
    return 'over';
  }
  return 'hit';
}

// One sub-step. `input`: { move: −1, 0 or 1, target: x or null }.
export function step(g, h, input, random) {
  g.clock += h;
  const ship = g.ship;
  if (input.move) ship.x += input.move * 390 * h;
  else if (input.target != null) ship.x += (input.target - ship.x) * Math.min(1, 22 * h);
  ship.x = Math.max(12, Math.min(468, ship.x));
  for (const key of ['rapid', 'spread', 'safe', 'shake']) g[key] = Math.max(0, g[key] - h);

  g.nextRock -= h;
  if (g.nextRock <= 0) {
    spawnRock(g, random);
    g.nextRock = spawnGap(difficulty(g.clock), random);
  }
  g.fireIn -= h;
  if (g.fireIn <= 0) {
    g.fireIn = g.rapid > 0 ? 0.1 : 0.2;
    for (const vx of g.spread > 0 ? [-110, 0, 110] : [0]) g.shots.push({ x: ship.x, y: 318, vx });
  }
  for (const s of g.shots) {
    s.x += s.vx * h;
    s.y -= 520 * h;
  }
  g.shots = g.shots.filter((s) => s.y > -10 && s.x > -10 && s.x < k_width + 10);

  for (const r of g.rocks) {
    r.x += r.vx * h;
    r.y += r.vy * h;
    r.angle += r.spin * h;
    if (r.x < r.r) {
      r.x = r.r;
      r.vx = Math.abs(r.vx);
    } else if (r.x > k_width - r.r) {
      r.x = k_width - r.r;
      r.vx = -Math.abs(r.vx);
    }
  }
  g.rocks = g.rocks.filter((r) => r.y < 400);

  const events = [];
  for (const s of g.shots.slice()) {
    const rock = g.rocks.find((r) => Math.hypot(r.x - s.x, r.y - s.y) <= r.r + 2);
    if (!rock) continue;
    g.shots.splice(g.shots.indexOf(s), 1);
    const points = hitRock(g, rock, random);
    if (points) events.push({ kind: 'break', x: rock.x, y: rock.y });
  }
  if (g.safe <= 0) {
    const rock = g.rocks.find((r) => Math.hypot(r.x - ship.x, r.y - k_shipY) <= r.r + 7);
    if (rock) {
      g.rocks.splice(g.rocks.indexOf(rock), 1);
      events.push({ kind: shipHit(g), x: rock.x, y: rock.y });
    }
  }
  for (const p of g.powers) p.y += 80 * h;
  g.powers = g.powers.filter((p) => {
    if (Math.hypot(p.x - ship.x, p.y - k_shipY) <= 22) {
      catchPower(g, p.kind);
      return false;
    }
    return p.y <= 374;
  });
  return events;
}
