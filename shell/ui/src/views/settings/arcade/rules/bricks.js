// Bricks on a 480 by 360 field: a wall per level, a paddle, balls and falling capsules.

export const k_width = 480;
export const k_height = 360;
export const k_radius = 5;
export const k_subStep = 1 / 240;
export const k_rowColours = ['#ff6b6b', '#ff9f43', '#ffd166', '#6bcb77', '#4dd0c8', '#4d96ff', '#9b8cff', '#f78fb3'];
export const k_capsules = {
  wide: { label: 'W', colour: '#4d96ff' },
  multi: { label: '×3', colour: '#ff9f43' },
  slow: { label: 'S', colour: '#6bcb77' },
  life: { label: '♥', colour: '#ff6b6b' },
};
const k_capsuleDraw = ['wide', 'multi', 'slow', 'wide', 'multi', 'life'];
const k_paddleTop = 336;

export const levelSpeed = (level) => Math.min(380, 250 + 22 * (level - 1));

export function wall(level) {
  const rows = Math.min(8, 4 + level);
  const bricks = [];
  for (let r = 0; r < rows; r += 1) {
    for (let c = 0; c < 10; c += 1) {
      if (level % 3 === 2 && (c + r) % 5 === 4) continue;
      if (level % 3 === 0 && (c === 2 || c === 7) && r >= 2) continue;
      bricks.push({ c, r, x: 14 + 45.7 * c, y: 46 + 20 * r, w: 40.7, h: 15, hits: level >= 2 && r === 0 ? 2 : 1 });
    }
  }
  return bricks;
}

const waitingBall = (paddle) => ({ x: paddle.x, y: 330, vx: 0, vy: 0, waiting: true });

export function newGame() {
  const paddle = { x: k_width / 2, w: 76 };
  return { level: 1, score: 0, lives: 3, bricks: wall(1), paddle, balls: [waitingBall(paddle)], capsules: [], wide: 0, slow: 0, banner: 0, over: false };
}

export const waiting = (g) => g.balls.some((b) => b.waiting);

export function launch(g, random) {
  let done = false;
  for (const b of g.balls) {
    if (!b.waiting) continue;
    const angle = (random() * 2 - 1) * 0.35;
    const speed = levelSpeed(g.level);
    b.vx = Math.sin(angle) * speed;
    b.vy = -Math.cos(angle) * speed;
    b.waiting = false;
    done = true;
  }
  return done;
}

const rotate = (vx, vy, a) => [vx * Math.cos(a) - vy * Math.sin(a), vx * Math.sin(a) + vy * Math.cos(a)];

// The speed flip of a ball touching a brick: 'y' within its span across, 'x' within its span
// down, otherwise the nearer side decides.
export function bounceAxis(ball, brick) {
  if (ball.x >= brick.x && ball.x <= brick.x + brick.w) return 'y';
  if (ball.y >= brick.y && ball.y <= brick.y + brick.h) return 'x';
  const dx = Math.min(Math.abs(ball.x - brick.x), Math.abs(ball.x - brick.x - brick.w));
  const dy = Math.min(Math.abs(ball.y - brick.y), Math.abs(ball.y - brick.y - brick.h));
  return dx > dy ? 'x' : 'y';
}

function touches(ball, brick) {
  const cx = Math.max(brick.x, Math.min(ball.x, brick.x + brick.w));
  const cy = Math.max(brick.y, Math.min(ball.y, brick.y + brick.h));
  return (ball.x - cx) ** 2 + (ball.y - cy) ** 2 <= k_radius * k_radius;
}

// Paddle bounce: the angle from vertical follows the hit offset, the speed is kept.
export function paddleBounce(ball, paddle) {
  if (ball.vy <= 0) return false;
  const bottom = ball.y + k_radius;
  if (bottom < k_paddleTop || bottom > 353) return false;
  if (Math.abs(ball.x - paddle.x) > paddle.w / 2 + 5) return false;
  const offset = Math.max(-1, Math.min(1, (ball.x - paddle.x) / (paddle.w / 2)));
  const speed = Math.hypot(ball.vx, ball.vy);
  ball.vx = Math.sin(1.05 * offset) * speed;
  ball.vy = -Math.cos(1.05 * offset) * speed;
  ball.y = 331;
  return true;
}

export function catchCapsule(g, kind) {
  if (kind === 'wide') g.wide = 12;
  else if (kind === 'slow') g.slow = 8;
  else if (kind === 'life') g.lives = Math.min(5, g.lives + 1);
  else if (kind === 'multi') {
    if (waiting(g)) return;
    const copies = [];
    for (const b of g.balls) {
      for (const a of [-0.5, 0.5]) {
        const [vx, vy] = rotate(b.vx, b.vy, a);
        copies.push({ x: b.x, y: b.y, vx, vy, waiting: false });
      }
    }
    g.balls.push(...copies.slice(0, Math.max(0, 9 - g.balls.length)));
  }
}

// One sub-step. `input`: { move: −1, 0 or 1, pointer: x or null }. Answers the events
// ('brick', 'lost', 'level', 'over', 'capsule') for sounds and bursts.
export function step(g, h, input, random) {
  const events = [];
  const p = g.paddle;
  const target = g.wide > 0 ? 118 : 76;
  p.w += (target - p.w) * Math.min(1, 12 * h);
  if (input.pointer != null) p.x = input.pointer;
  else p.x += (input.move || 0) * 430 * h;
  p.x = Math.max(p.w / 2, Math.min(k_width - p.w / 2, p.x));
  g.wide = Math.max(0, g.wide - h);
  g.slow = Math.max(0, g.slow - h);
  g.banner = Math.max(0, g.banner - h);
  const factor = g.slow > 0 ? 0.7 : 1;

  for (const b of g.balls) {
    if (b.waiting) {
      b.x = p.x;
      b.y = 330;
      continue;
    }
    b.x += b.vx * factor * h;
    b.y += b.vy * factor * h;
    if (b.x < 5) {
      b.x = 5;
      b.vx = Math.abs(b.vx);
    } else if (b.x > 475) {
      b.x = 475;
      b.vx = -Math.abs(b.vx);
    }
    if (b.y < 5) {
      b.y = 5;
      b.vy = Math.abs(b.vy);
    }
    paddleBounce(b, p);
    const hit = g.bricks.findIndex((br) => touches(b, br));
    if (hit >= 0) {
      const brick = g.bricks[hit];
      if (bounceAxis(b, brick) === 'y') b.vy = -b.vy;
      else b.vx = -b.vx;
      brick.hits -= 1;
      if (brick.hits <= 0) {
        g.bricks.splice(hit, 1);
        g.score += 10 * g.level;
        events.push({ kind: 'brick', x: brick.x + brick.w / 2, y: brick.y + brick.h / 2, colour: k_rowColours[brick.r % 8] });
        if (random() < 0.13) g.capsules.push({ x: brick.x + brick.w / 2, y: brick.y + brick.h / 2, kind: k_capsuleDraw[Math.floor(random() * 6)] });
        const speed = Math.hypot(b.vx, b.vy);
        const faster = Math.min(430, speed * 1.012);
        b.vx *= faster / speed;
        b.vy *= faster / speed;
      }
    }
    if (Math.abs(b.vy) < 60) b.vy = b.vy < 0 ? -60 : 60;
  }

  for (const c of g.capsules) c.y += 95 * h;
  g.capsules = g.capsules.filter((c) => {
    if (c.y >= 330 && c.y <= 353 && Math.abs(c.x - p.x) <= p.w / 2 + 12) {
      catchCapsule(g, c.kind);
      events.push({ kind: 'capsule', what: c.kind });
      return false;
    }
    return c.y <= 372;
  });

  g.balls = g.balls.filter((b) => b.waiting || b.y <= 380);
  if (!g.balls.length) {
    g.lives -= 1;
    g.capsules = [];
    g.wide = 0;
    g.slow = 0;
    events.push({ kind: 'lost' });
    if (g.lives <= 0) {
      g.over = true;
      events.push({ kind: 'over' });
    } else g.balls = [waitingBall(p)];
  } else if (!g.bricks.length) {
    g.level += 1;
    g.score += 100 * (g.level - 1);
    g.bricks = wall(g.level);
    g.capsules = [];
    g.banner = 1.6;
    g.balls = [waitingBall(p)];
    events.push({ kind: 'level' });
  }
  return events;
}
