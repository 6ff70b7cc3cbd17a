// Pong on a 480 by 320 court, first to seven.

export const k_width = 480;
export const k_height = 320;
export const k_paddleH = 62;
export const k_radius = 6;
export const k_subStep = 1 / 240;
export const k_levels = { easy: { speed: 230, error: 34 }, normal: { speed: 320, error: 20 }, hard: { speed: 440, error: 9 } };

export const levelOf = (stored) => (stored === 'easy' || stored === 'hard' ? stored : 'normal');
const clampTop = (y) => Math.max(0, Math.min(k_height - k_paddleH, y));

export function newMatch(random) {
  const g = { you: 0, cpu: 0, player: 129, computer: 129, ball: null, serveIn: 0, hits: 0, aim: 0, over: false };
  serve(g, random() < 0.5 ? 'you' : 'cpu');
  return g;
}

// The ball waits at the centre, then goes towards `towards` (the side that conceded).
export function serve(g, towards) {
  g.ball = { x: k_width / 2, y: k_height / 2, vx: 0, vy: 0, towards };
  g.serveIn = 0.9;
  g.hits = 0;
}

export function launch(g, random) {
  const angle = (random() * 2 - 1) * 0.45;
  const dir = g.ball.towards === 'you' ? -1 : 1;
  g.ball.vx = Math.cos(angle) * 270 * dir;
  g.ball.vy = Math.sin(angle) * 270;
}

// A return off the paddle whose top is `top`: angle from the hit offset, 6% faster up to 700.
export function returnBall(g, top, dir, random, error) {
  const b = g.ball;
  const offset = Math.max(-1, Math.min(1, (b.y - (top + k_paddleH / 2)) / (k_paddleH / 2)));
  const speed = Math.min(700, Math.hypot(b.vx, b.vy) * 1.06);
  const angle = 1.05 * offset;
  b.vx = Math.cos(angle) * speed * dir;
  b.vy = Math.sin(angle) * speed;
  g.hits += 1;
  g.aim = (random() * 2 - 1) * error * (1 + 0.04 * g.hits);
}

const within = (b, top) => b.y >= top - 6 && b.y <= top + k_paddleH + 6;

// One sub-step. `input`: { move: −1, 0 or 1, pointer: y or null }. Answers 'you', 'cpu'
// (who scored), 'hit' or ''.
export function step(g, h, input, level, random) {
  const lv = k_levels[level] ?? k_levels.normal;
  if (input.pointer != null) g.player = clampTop(input.pointer - k_paddleH / 2);
  else g.player = clampTop(g.player + (input.move || 0) * 420 * h);
  const b = g.ball;
  const target = (b.vx > 0 ? b.y + g.aim : k_height / 2) - k_paddleH / 2;
  const gap = target - g.computer;
  g.computer = clampTop(g.computer + Math.sign(gap) * Math.min(Math.abs(gap), lv.speed * h));
  if (g.serveIn > 0) {
    g.serveIn -= h;
    if (g.serveIn <= 0) launch(g, random);
    return '';
  }
  b.x += b.vx * h;
  b.y += b.vy * h;
  if (b.y < 6) {
    b.y = 6;
    b.vy = Math.abs(b.vy);
  } else if (b.y > 314) {
    b.y = 314;
    b.vy = -Math.abs(b.vy);
  }
  if (b.vx < 0 && b.x - k_radius >= 12 && b.x - k_radius <= 27 && within(b, g.player)) {
    returnBall(g, g.player, 1, random, lv.error);
    return 'hit';
  }
  if (b.vx > 0 && b.x + k_radius >= 453 && b.x + k_radius <= 468 && within(b, g.computer)) {
    returnBall(g, g.computer, -1, random, lv.error);
    return 'hit';
  }
  if (b.x < -20 || b.x > 500) {
    const scorer = b.x < -20 ? 'cpu' : 'you';
    g[scorer] += 1;
    if (g[scorer] >= 7) g.over = true;
    else serve(g, scorer === 'you' ? 'cpu' : 'you');
    return scorer;
  }
  return '';
}
