// Blocks: a well of 10 by 20 cells, pieces from shuffled bags of seven, a held piece.

export const k_cols = 10;
export const k_rows = 20;
export const k_clearMs = 210;
export const k_lockMs = 450;
export const k_pieces = {
  I: { colour: '#4dd0e1', m: [[0, 0, 0, 0], [1, 1, 1, 1], [0, 0, 0, 0], [0, 0, 0, 0]] },
  O: { colour: '#ffd54f', m: [[1, 1], [1, 1]] },
  T: { colour: '#ba68c8', m: [[0, 1, 0], [1, 1, 1], [0, 0, 0]] },
  S: { colour: '#81c784', m: [[0, 1, 1], [1, 1, 0], [0, 0, 0]] },
  Z: { colour: '#e57373', m: [[1, 1, 0], [0, 1, 1], [0, 0, 0]] },
  J: { colour: '#64b5f6', m: [[1, 0, 0], [1, 1, 1], [0, 0, 0]] },
  L: { colour: '#ffb74d', m: [[0, 0, 1], [1, 1, 1], [0, 0, 0]] },
};
export const k_kicks = [[0, 0], [-1, 0], [1, 0], [-2, 0], [2, 0], [0, -1], [-1, -1], [1, -1]];
const k_lineScores = [0, 100, 300, 500, 800];

export const gravityMs = (level) => Math.max(55, 800 * 0.84 ** (level - 1));

export function shuffledBag(random) {
  const bag = Object.keys(k_pieces);
  for (let i = bag.length - 1; i > 0; i -= 1) {
    const j = Math.floor(random() * (i + 1));
    [bag[i], bag[j]] = [bag[j], bag[i]];
  }
  return bag;
}

export function turnMatrix(m, clockwise) {
  const n = m.length;
  return m.map((row, y) => row.map((_, x) => (clockwise ? m[n - 1 - x][y] : m[x][n - 1 - y])));
}

export function fits(well, m, px, py) {
  for (let y = 0; y < m.length; y += 1) {
    for (let x = 0; x < m.length; x += 1) {
      if (!m[y][x]) continue;
      const cx = px + x;
      const cy = py + y;
      if (cx < 0 || cx >= k_cols || cy >= k_rows) return false;
      if (cy >= 0 && well[cy][cx]) return false;
    }
  }
  return true;
}

function refill(g, random) {
  while (g.queue.length < 4) {
    if (!g.bag.length) g.bag = shuffledBag(random);
    g.queue.push(g.bag.shift());
  }
}

function place(g, type) {
  const m = k_pieces[type].m.map((r) => r.slice());
  g.piece = { type, m, x: Math.floor((k_cols - m.length) / 2), y: type === 'I' ? -1 : 0 };
  g.lockMs = 0;
  g.lockResets = 0;
  g.gravity = 0;
  if (!fits(g.well, m, g.piece.x, g.piece.y)) g.over = true;
}

export function spawn(g, random) {
  refill(g, random);
  place(g, g.queue.shift());
  refill(g, random);
  g.canHold = true;
}

export function newGame(random) {
  const g = { well: Array.from({ length: k_rows }, () => new Array(k_cols).fill(0)), queue: [], bag: [], hold: null, canHold: true, score: 0, lines: 0, level: 1, piece: null, gravity: 0, lockMs: 0, lockResets: 0, clearing: null, over: false };
  spawn(g, random);
  return g;
}

const resting = (g) => !fits(g.well, g.piece.m, g.piece.x, g.piece.y + 1);

function moved(g) {
  if (g.lockResets < 12) {
    g.lockMs = 0;
    g.lockResets += 1;
  }
}

export function shift(g, dx) {
  if (g.clearing || g.over || !fits(g.well, g.piece.m, g.piece.x + dx, g.piece.y)) return false;
  g.piece.x += dx;
  moved(g);
  return true;
}

// Turns the piece with the first offset that fits; answers whether it turned.
export function turn(g, clockwise) {
  if (g.clearing || g.over || g.piece.type === 'O') return false;
  const m = turnMatrix(g.piece.m, clockwise);
  for (const [dx, dy] of k_kicks) {
    if (fits(g.well, m, g.piece.x + dx, g.piece.y + dy)) {
      Object.assign(g.piece, { m, x: g.piece.x + dx, y: g.piece.y + dy });
      moved(g);
      return true;
    }
  }
  return false;
}

export function softDrop(g) {
  if (g.clearing || g.over || resting(g)) return false;
  g.piece.y += 1;
  g.score += 1;
  g.gravity = 0;
  return true;
}

export function hardDrop(g, random) {
  if (g.clearing || g.over) return 0;
  let rows = 0;
  while (!resting(g)) {
    g.piece.y += 1;
    rows += 1;
  }
  g.score += 2 * rows;
  lock(g, random);
  return rows;
}

export function hold(g, random) {
  if (g.clearing || g.over || !g.canHold) return false;
  const current = g.piece.type;
  if (g.hold) place(g, g.hold);
  else {
    refill(g, random);
    place(g, g.queue.shift());
    refill(g, random);
  }
  g.hold = current;
  g.canHold = false;
  return true;
}

export function lock(g, random) {
  const { m, x, y, type } = g.piece;
  for (let r = 0; r < m.length; r += 1) {
    for (let c = 0; c < m.length; c += 1) {
      if (!m[r][c]) continue;
      if (y + r < 0) {
        g.over = true;
        return;
      }
      g.well[y + r][x + c] = type;
    }
  }
  const full = [];
  g.well.forEach((row, r) => row.every(Boolean) && full.push(r));
  if (full.length) {
    g.score += k_lineScores[full.length] * g.level;
    g.lines += full.length;
    g.level = 1 + Math.floor(g.lines / 10);
    g.clearing = { rows: full, ms: 0 };
    g.piece = null;
    return;
  }
  spawn(g, random);
}

// Advances by `ms`: gravity, the lock delay and the row clearing.
export function advance(g, ms, random) {
  if (g.over) return;
  if (g.clearing) {
    g.clearing.ms += ms;
    if (g.clearing.ms < k_clearMs) return;
    const rows = new Set(g.clearing.rows);
    const kept = g.well.filter((_, r) => !rows.has(r));
    while (kept.length < k_rows) kept.unshift(new Array(k_cols).fill(0));
    g.well = kept;
    g.clearing = null;
    spawn(g, random);
    return;
  }
  g.gravity += ms;
  const interval = gravityMs(g.level);
  while (g.gravity >= interval) {
    g.gravity -= interval;
    if (!resting(g)) g.piece.y += 1;
  }
  if (resting(g)) {
    g.lockMs += ms;
    if (g.lockMs >= k_lockMs) lock(g, random);
  } else g.lockMs = 0;
}

// The row the piece would land on.
export function ghostY(g) {
  let y = g.piece.y;
  while (fits(g.well, g.piece.m, g.piece.x, y + 1)) y += 1;
  return y;
}
