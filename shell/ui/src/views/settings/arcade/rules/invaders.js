// Invaders on a 480 by 380 field: a fleet of 5 rows of 10 that steps, turns and drops; bunkers,
// bombs, shots and a saucer.

export const k_width = 480;
export const k_height = 380;
export const k_shipY = 350;
export const k_sprites = [
  [
    ['...##...', '..####..', '.######.', '##.##.##', '########', '..#..#..', '.#.##.#.', '#.#..#.#'],
    ['...##...', '..####..', '.######.', '##.##.##', '########', '.#.##.#.', '#......#', '.#....#.'],
  ],
  [
    ['..#.....#..', '...#...#...', '..#######..', '.##.###.##.', '###########', '#.#######.#', '#.#.....#.#', '...##.##...'],
    ['..#.....#..', '#..#...#..#', '#.#######.#', '###.###.###', '###########', '.#########.', '..#.....#..', '.#.......#.'],
  ],
  [
    ['....####....', '.##########.', '############', '###..##..###', '############', '...##..##...', '..##.##.##..', '##........##'],
    ['....####....', '.##########.', '############', '###..##..###', '############', '..###..###..', '.##..##..##.', '..##....##..'],
  ],
];
export const k_rowSprite = [0, 1, 1, 2, 2];
export const k_points = [30, 20, 10];
export const k_saucerPoints = [50, 100, 150, 300];

export const fleetTop = (wave) => Math.min(100, 40 + 12 * (wave - 1));
export const stepInterval = (living, wave) => Math.max(0.05, (0.06 + (0.62 * living) / 50) * 0.9 ** (wave - 1));

// The sprite box of an alien: its sprite, 2 units a pixel, centred in its 24-unit cell.
export function alienBox(g, a) {
  const w = k_sprites[a.sprite][0][0].length * 2;
  const x = g.fleet.x + a.col * 32 + (24 - w) / 2;
  const y = g.fleet.y + a.row * 26 + 4;
  return { x, y, w, h: 16 };
}

export function newFleet(wave) {
  const aliens = [];
  for (let row = 0; row < 5; row += 1) for (let col = 0; col < 10; col += 1) aliens.push({ row, col, sprite: k_rowSprite[row] });
  return { x: 84, y: fleetTop(wave), dir: 1, nextStep: 0.6, frame: 0, aliens };
}

export function newBunkers() {
  const blocks = [];
  for (let i = 0; i < 4; i += 1) {
    const left = 56 + (320 / 3) * i;
    for (let r = 0; r < 4; r += 1) {
      for (let c = 0; c < 8; c += 1) {
        if (r === 0 && (c === 0 || c === 7)) continue;
        if (r === 3 && (c === 3 || c === 4)) continue;
        blocks.push({ x: left + c * 6, y: 288 + r * 6, hits: 3 });
      }
    }
  }
  return blocks;
}

export function newGame() {
  return { wave: 1, score: 0, lives: 3, ship: { x: 240 }, fleet: newFleet(1), bunkers: newBunkers(), shots: [], bombs: [], sinceShot: 1, saucer: null, saucerIn: 14, safe: 0, shake: 0, banner: 0, over: false };
}

// The fleet's left and right edges (its living aliens' cells).
export function fleetEdges(g) {
  let left = Infinity;
  let right = -Infinity;
  for (const a of g.fleet.aliens) {
    left = Math.min(left, g.fleet.x + a.col * 32);
    right = Math.max(right, g.fleet.x + a.col * 32 + 24);
  }
  return { left, right };
}

export function fleetStep(g) {
  const f = g.fleet;
  const { left, right } = fleetEdges(g);
  if ((f.dir > 0 && right + 8 > 472) || (f.dir < 0 && left - 8 < 8)) {
    f.dir = -f.dir;
    f.y += 12;
  } else f.x += 8 * f.dir;
  f.frame = 1 - f.frame;
}

export function fire(g) {
  if (g.shots.length >= 2 || g.sinceShot < 0.22) return false;
  g.shots.push({ x: g.ship.x, y: 338 });
  g.sinceShot = 0;
  return true;
}

// The bunker block a thing at (x, y) meets (within one unit to its left or right).
const blockAt = (g, x, y) => g.bunkers.find((b) => b.hits > 0 && x >= b.x - 1 && x <= b.x + 7 && y >= b.y && y <= b.y + 6);

function dropBomb(g, random) {
  const cols = [...new Set(g.fleet.aliens.map((a) => a.col))];
  if (!cols.length) return;
  const col = cols[Math.floor(random() * cols.length)];
  const lowest = g.fleet.aliens.filter((a) => a.col === col).reduce((a, b) => (b.row > a.row ? b : a));
  const box = alienBox(g, lowest);
  g.bombs.push({ x: box.x + box.w / 2, y: box.y + box.h });
}

// One sub-step. `input`: { move, target, firing }.
export function step(g, h, input, random) {
  const events = [];
  const ship = g.ship;
  if (input.move) ship.x += input.move * 300 * h;
  else if (input.target != null) ship.x += (input.target - ship.x) * Math.min(1, 18 * h);
  ship.x = Math.max(16, Math.min(464, ship.x));
  g.sinceShot += h;
  g.safe = Math.max(0, g.safe - h);
  g.shake = Math.max(0, g.shake - h);
  g.banner = Math.max(0, g.banner - h);
  if (input.firing) fire(g);

  const f = g.fleet;
  f.nextStep -= h;
  if (f.nextStep <= 0) {
    fleetStep(g);
    f.nextStep = stepInterval(f.aliens.length, g.wave);
  }
  if (random() < h * (0.9 + 0.25 * g.wave) && g.bombs.length < 2 + g.wave) dropBomb(g, random);

  for (const s of g.shots) s.y -= 430 * h;
  for (const b of g.bombs) b.y += (150 + 12 * g.wave) * h;
  g.shots = g.shots.filter((s) => {
    if (s.y < -10) return false;
    const block = blockAt(g, s.x, s.y);
    if (block) {
      block.hits -= 1;
      return false;
    }
    const alien = f.aliens.find((a) => {
      const box = alienBox(g, a);
      return s.x >= box.x && s.x <= box.x + box.w && s.y >= box.y && s.y <= box.y + box.h;
    });
    if (alien) {
      f.aliens.splice(f.aliens.indexOf(alien), 1);
      g.score += k_points[alien.sprite];
      events.push({ kind: 'alien', x: s.x, y: s.y });
      return false;
    }
    if (g.saucer && s.y < 34 && Math.abs(s.x - g.saucer.x) <= 18) {
      const points = k_saucerPoints[Math.floor(random() * 4)];
      g.score += points;
      events.push({ kind: 'saucer', x: g.saucer.x, y: 24, points });
      g.saucer = null;
      g.saucerIn = 16 + 10 * random();
      return false;
    }
    return true;
  });
  g.bombs = g.bombs.filter((b) => {
    if (b.y > k_height) return false;
    const block = blockAt(g, b.x, b.y);
    if (block) {
      block.hits -= 1;
      return false;
    }
    if (g.safe <= 0 && b.y >= 342 && b.y <= 358 && Math.abs(b.x - ship.x) <= 14) {
      g.lives -= 1;
      g.safe = 1.8;
      g.shake = 0.35;
      events.push({ kind: 'hit' });
      if (g.lives <= 0) g.over = true;
      return false;
    }
    return true;
  });

  if (g.saucer) {
    g.saucer.x += g.saucer.vx * h;
    if (g.saucer.x < -30 || g.saucer.x > 510) {
      g.saucer = null;
      g.saucerIn = 16 + 10 * random();
    }
  } else {
    g.saucerIn -= h;
    if (g.saucerIn <= 0) g.saucer = random() < 0.5 ? { x: -20, vx: 90 } : { x: 500, vx: -90 };
  }

  if (f.aliens.some((a) => alienBox(g, a).y + 16 >= 340)) g.over = true;
  if (!g.over && !f.aliens.length) {
    g.wave += 1;
    g.score += 100 * (g.wave - 1);
    g.shots = [];
    g.bombs = [];
    g.fleet = newFleet(g.wave);
    g.banner = 1.6;
    events.push({ kind: 'wave' });
  }
  return events;
}
