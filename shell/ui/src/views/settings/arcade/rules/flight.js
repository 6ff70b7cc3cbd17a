// Night Flight: a bird flapping between towers on a field 360 high and `width` wide.

export const k_height = 360;
export const k_ground = 334;
export const k_radius = 9.5;
export const k_towerWidth = 54;
export const k_restartMs = 500;

export const worldSpeed = (score) => Math.min(215, 150 + 2.2 * score);
export const gapSize = (score) => Math.max(92, 124 - 1.1 * score);

export function newGame(width) {
  return { width, birdX: 0.3 * width, y: 180, vy: 0, score: 0, towers: [], lastCentre: 160, state: 'play' };
}

export function flap(g) {
  if (g.state === 'play') g.vy = -335;
}

// The next tower's gap centre: the previous one moved by up to 95 either way, kept on the field.
export function nextCentre(previous, gap, random) {
  const c = previous + (random() * 2 - 1) * 95;
  return Math.max(36 + gap / 2, Math.min(298 - gap / 2, c));
}

function placeTowers(g, random) {
  const last = g.towers[g.towers.length - 1];
  if (last && last.x >= g.width - 200) return;
  const gap = gapSize(g.score);
  const x = last ? Math.max(g.width + 10, last.x + 200) : g.width + 10;
  const centre = nextCentre(g.lastCentre, gap, random);
  g.lastCentre = centre;
  g.towers.push({ x, top: centre - gap / 2, bottom: centre + gap / 2, scored: false });
}

function circleHitsRect(cx, cy, r, x, y, w, h) {
  const nx = Math.max(x, Math.min(cx, x + w));
  const ny = Math.max(y, Math.min(cy, y + h));
  return (cx - nx) ** 2 + (cy - ny) ** 2 < r * r;
}

export function hitsTower(g, t) {
  return circleHitsRect(g.birdX, g.y, k_radius, t.x, -1000, k_towerWidth, t.top + 1000) || circleHitsRect(g.birdX, g.y, k_radius, t.x, t.bottom, k_towerWidth, 1000);
}

// One sub-step; answers 'score', 'crash', 'down' (the fall after a crash ended) or ''.
export function step(g, h, random) {
  g.vy += 1150 * h;
  g.y += g.vy * h;
  if (g.state === 'falling') {
    if (g.y >= 323) {
      g.y = 323;
      g.state = 'down';
      return 'down';
    }
    return '';
  }
  if (g.y < 11) {
    g.y = 11;
    if (g.vy < 0) g.vy = 0;
  }
  const speed = worldSpeed(g.score);
  for (const t of g.towers) t.x -= speed * h;
  g.towers = g.towers.filter((t) => t.x >= -64);
  placeTowers(g, random);
  let what = '';
  for (const t of g.towers) {
    if (!t.scored && t.x + k_towerWidth < g.birdX - 11) {
      t.scored = true;
      g.score += 1;
      what = 'score';
    }
  }
  if (g.y >= 323 || g.towers.some((t) => hitsTower(g, t))) {
    g.state = 'falling';
    g.vy = Math.min(g.vy, -160);
    return 'crash';
  }
  return what;
}
