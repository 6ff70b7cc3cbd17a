// Night Run: a runner on the rooftops, 300 high; the world moves by `distance`, and the runner
// stands 84 in from the field's left edge.

export const k_height = 300;
export const k_roof = 246;
export const k_runnerX = 84;
export const k_runnerW = 14;
export const k_restartMs = 450;
const between = (random, a, b) => a + (b - a) * random();

export const speedAt = (distance) => Math.min(530, 250 + 0.009 * distance);
export const metres = (distance) => Math.floor(distance / 12);

export function newRun(width) {
  return { width, distance: 0, y: k_roof, vy: 0, onRoof: true, coyote: 0, buffer: 0, ducking: false, obstacles: [], nextAt: 520, state: 'run' };
}

// The next obstacle at world position x: drones from 260 m, gaps from 60 m, vents otherwise.
export function makeObstacle(x, m, speed, random) {
  if (m > 260 && random() < 0.22) return { kind: 'drone', x, w: 34, top: 207, bottom: 221 };
  if (m > 60 && random() < 0.5) return { kind: 'gap', x, w: between(random, 48, Math.min(150, 0.36 * speed)) };
  const h = between(random, 20, m > 150 ? 52 : 38);
  return { kind: 'vent', x, w: between(random, 18, 34), top: k_roof - h, bottom: k_roof };
}

const runnerLeft = (g) => g.distance + k_runnerX;
export const runnerHeight = (g) => (g.ducking && g.onRoof ? 21 : 38);
export const overGap = (g) => g.obstacles.some((o) => o.kind === 'gap' && runnerLeft(g) >= o.x && runnerLeft(g) + k_runnerW <= o.x + o.w);

function jump(g) {
  g.vy = -610;
  g.onRoof = false;
  g.coyote = 0;
  g.buffer = 0;
}

// A jump press: made now on the roof or within 0.08 s of leaving it, else kept for 0.13 s.
export function pressJump(g) {
  if (g.state !== 'run') return;
  if (g.onRoof || g.coyote > 0) jump(g);
  else g.buffer = 0.13;
}

export function releaseJump(g) {
  if (g.vy < -290) g.vy = -290;
}

function hits(g, o) {
  if (o.kind === 'gap') return false;
  const left = runnerLeft(g);
  const top = g.y - runnerHeight(g) + 3;
  const bottom = g.y - 2;
  return left + k_runnerW > o.x + 2 && left < o.x + o.w - 2 && bottom > o.top && top < o.bottom;
}

// One sub-step; answers 'land', 'hit', 'over' or ''.
export function step(g, h, random) {
  let what = '';
  if (g.state === 'run') g.distance += speedAt(g.distance) * h;
  g.buffer = Math.max(0, g.buffer - h);
  g.coyote = Math.max(0, g.coyote - h);
  const gap = overGap(g);
  if (g.onRoof && gap) {
    g.onRoof = false;
    g.coyote = 0.08;
  }
  if (!g.onRoof) {
    const before = g.y;
    const heavy = g.ducking && g.vy > -200 ? 2.4 : 1;
    g.vy += 1900 * heavy * h;
    g.y += g.vy * h;
    const canLand = !gap && g.state !== 'fall';
    if (canLand && g.vy >= 0 && before <= k_roof + 0.5 && g.y >= k_roof) {
      g.y = k_roof;
      g.vy = 0;
      g.onRoof = true;
      what = 'land';
      if (g.state === 'hit') {
        g.state = 'over';
        return 'over';
      }
      if (g.buffer > 0) jump(g);
    }
    if (gap && g.y > k_roof + 10 && g.state === 'run') g.state = 'fall';
  }
  if (g.state === 'run' && g.obstacles.some((o) => hits(g, o))) {
    g.state = 'hit';
    g.vy = -260;
    g.onRoof = false;
    what = 'hit';
  }
  if ((g.state === 'hit' || g.state === 'fall') && g.y > 380) {
    g.state = 'over';
    return 'over';
  }
  const speed = speedAt(g.distance);
  while (g.nextAt < g.distance + g.width + 80) {
    const o = makeObstacle(g.nextAt, metres(g.distance), speed, random);
    g.obstacles.push(o);
    g.nextAt = o.x + o.w + speed * between(random, 0.72, 1.25) + 70;
  }
  g.obstacles = g.obstacles.filter((o) => o.x + o.w >= g.distance - 60);
  return what;
}
