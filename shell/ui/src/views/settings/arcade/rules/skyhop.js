// Sky Hop on a field 360 wide and 520 high: bounce up platforms; the sides wrap.

export const k_width = 360;
export const k_height = 520;
export const k_radius = 13;
export const k_platW = 62;
export const k_platH = 11;
export const k_subStep = 1 / 180;
const between = (random, a, b) => a + (b - a) * random();

// A platform with its top at `y`: moving, crumbling (with a solid one added above) or solid.
export function makePlatform(y, random) {
  const n = -y / 10;
  const x = between(random, 4, 294);
  if (n > 150 && random() < Math.min(0.28, n / 3000)) {
    return [{ x, y, kind: 'moving', vx: between(random, 50, 70 + n / 40) * (random() < 0.5 ? -1 : 1) }];
  }
  if (n > 250 && random() > 0.86) {
    const above = between(random, 14, 28);
    return [{ x, y, kind: 'crumble' }, { x: between(random, 4, 294), y: y - above, kind: 'solid', spring: false }];
  }
  return [{ x, y, kind: 'solid', spring: random() < 0.07 }];
}

export function newGame(random) {
  const g = { x: 180, y: 440, vx: 0, vy: -575, top: 440, viewTop: 0, height: 0, platforms: [{ x: 149, y: 480, kind: 'solid', spring: false }], over: false };
  let y = 480;
  while (y > -520) {
    y -= between(random, 46, 70);
    g.platforms.push(...makePlatform(y, random));
  }
  return g;
}

// The sideways speed aimed at: keys 330 either way, else 7 times the shorter way to the pointer.
export function aimSpeed(g, input) {
  if (input.move) return 330 * input.move;
  if (input.pointer == null) return 0;
  let way = input.pointer - g.x;
  if (way > 193) way -= 386;
  else if (way < -193) way += 386;
  return Math.max(-380, Math.min(380, 7 * way));
}

export function lands(g, p, previousBottom) {
  if (g.vy <= 0 || p.broken) return false;
  const bottom = g.y + k_radius;
  return previousBottom <= p.y + 2 && bottom >= p.y && g.x >= p.x - 7.8 && g.x <= p.x + k_platW + 7.8;
}

// One sub-step; answers 'bounce', 'spring', 'crumble' or ''.
export function step(g, h, input, random) {
  g.vx += (aimSpeed(g, input) - g.vx) * Math.min(1, 10 * h);
  g.x += g.vx * h;
  if (g.x < -13) g.x += 386;
  else if (g.x > 373) g.x -= 386;
  const previousBottom = g.y + k_radius;
  g.vy += 1150 * h;
  g.y += g.vy * h;
  let what = '';
  for (const p of g.platforms) {
    if (p.kind === 'moving') {
      p.x += p.vx * h;
      if (p.x < 2) {
        p.x = 2;
        p.vx = Math.abs(p.vx);
      } else if (p.x > 296) {
        p.x = 296;
        p.vx = -Math.abs(p.vx);
      }
    }
    if (p.broken) p.broken -= h;
    if (!what && lands(g, p, previousBottom)) {
      if (p.kind === 'crumble') {
        p.broken = 0.6;
        what = 'crumble';
      } else {
        const spring = p.spring && Math.abs(g.x - (p.x + k_platW / 2)) <= 16;
        g.y = p.y - k_radius;
        g.vy = spring ? -930 : -575;
        what = spring ? 'spring' : 'bounce';
      }
    }
  }
  g.platforms = g.platforms.filter((p) => !(p.broken !== undefined && p.broken <= 0));
  if (g.y < g.top) g.top = g.y;
  g.viewTop = Math.min(g.viewTop, g.top - 0.42 * k_height);
  g.height = Math.max(0, Math.floor((440 - g.top) / 10));
  let highest = Math.min(...g.platforms.map((p) => p.y));
  while (highest > g.viewTop - 80) {
    highest -= between(random, 48, Math.min(112, 70 + g.height / 25));
    g.platforms.push(...makePlatform(highest, random));
  }
  const bottom = g.viewTop + k_height;
  g.platforms = g.platforms.filter((p) => p.y <= bottom + 40);
  if (g.y - k_radius > bottom + 10) g.over = true;
  return what;
}
