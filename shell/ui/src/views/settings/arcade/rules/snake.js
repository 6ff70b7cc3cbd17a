// Snake on a 17 by 15 board: a queue of up to three turns, one cell per step, growth by apples.

export const k_cols = 17;
export const k_rows = 15;
export const k_stepMs = { slow: 150, normal: 112, fast: 78 };
export const k_dyingMs = 750;

const k_delta = { up: [0, -1], down: [0, 1], left: [-1, 0], right: [1, 0] };
const k_reverse = { up: 'down', down: 'up', left: 'right', right: 'left' };

export const speedOf = (stored) => (stored === 'slow' || stored === 'fast' ? stored : 'normal');

export function newSnake() {
  return { body: [[5, 7], [4, 7], [3, 7]], dir: 'right', queue: [], apple: [12, 7], score: 0, alive: true, carry: 0, ate: false };
}

// Queues a turn; answers whether it was taken.
export function queueTurn(s, dir) {
  if (!Object.hasOwn(k_delta, dir) || s.queue.length >= 3) return false;
  const last = s.queue.length ? s.queue[s.queue.length - 1] : s.dir;
  if (dir === last || dir === k_reverse[last]) return false;
  s.queue.push(dir);
  return true;
}

export function freeCells(body) {
  const taken = new Set(body.map(([x, y]) => y * k_cols + x));
  const out = [];
  for (let y = 0; y < k_rows; y += 1) for (let x = 0; x < k_cols; x += 1) if (!taken.has(y * k_cols + x)) out.push([x, y]);
  return out;
}

// One step; answers 'crash', 'eat' or 'move'.
export function step(s, random) {
  if (s.queue.length) s.dir = s.queue.shift();
  const [dx, dy] = k_delta[s.dir];
  const head = [s.body[0][0] + dx, s.body[0][1] + dy];
  s.ate = false;
  if (head[0] < 0 || head[0] >= k_cols || head[1] < 0 || head[1] >= k_rows) {
    s.alive = false;
    return 'crash';
  }
  const eating = head[0] === s.apple[0] && head[1] === s.apple[1];
  const blocking = eating ? s.body : s.body.slice(0, -1);
  if (blocking.some(([x, y]) => x === head[0] && y === head[1])) {
    s.alive = false;
    return 'crash';
  }
  s.body.unshift(head);
  if (!eating) {
    s.body.pop();
    return 'move';
  }
  s.score += 1;
  s.ate = true;
  const free = freeCells(s.body);
  if (!free.length) {
    // A full board leaves nowhere to go: the game ends there.
    s.alive = false;
    return 'crash';
  }
  s.apple = free[Math.floor(random() * free.length)];
  return 'eat';
}

// Advances by `ms`, running every step that falls due; the fraction of the running step is kept.
export function advance(s, ms, speed, random, onStep) {
  const interval = k_stepMs[speed] ?? k_stepMs.normal;
  s.carry += ms;
  while (s.alive && s.carry >= interval) {
    s.carry -= interval;
    const what = step(s, random);
    onStep?.(what);
  }
}
