// Connect Four: 7 columns of 6 rows, cell c * 6 + r with row 0 at the bottom; 0 empty, 1 the
// player, 2 the computer.

export const k_cols = 7;
export const k_rows = 6;
export const k_order = [3, 2, 4, 1, 5, 0, 6];
export const k_depth = { easy: 2, normal: 4, hard: 6 };
const k_won = 100000;

export const levelOf = (stored) => (stored === 'easy' || stored === 'hard' ? stored : 'normal');

// Every window of four cells in a line: 24 across, 21 up, 12 each diagonal.
export const k_windows = (() => {
  const out = [];
  const at = (c, r) => c * k_rows + r;
  for (let c = 0; c < k_cols; c += 1) {
    for (let r = 0; r < k_rows; r += 1) {
      for (const [dc, dr] of [[1, 0], [0, 1], [1, 1], [1, -1]]) {
        const ec = c + 3 * dc;
        const er = r + 3 * dr;
        if (ec < 0 || ec >= k_cols || er < 0 || er >= k_rows) continue;
        out.push([0, 1, 2, 3].map((k) => at(c + k * dc, r + k * dr)));
      }
    }
  }
  return out;
})();

export function newGame() {
  return { cells: new Array(k_cols * k_rows).fill(0), heights: new Array(k_cols).fill(0), moves: 0 };
}

export const canPlay = (g, col) => col >= 0 && col < k_cols && g.heights[col] < k_rows;
export const isFull = (g) => g.moves >= k_cols * k_rows;

export function play(g, col, who) {
  const r = g.heights[col];
  g.cells[col * k_rows + r] = who;
  g.heights[col] = r + 1;
  g.moves += 1;
  return r;
}

export function undo(g, col) {
  g.heights[col] -= 1;
  g.cells[col * k_rows + g.heights[col]] = 0;
  g.moves -= 1;
}

// The four cells through the disc last dropped in `col` that make a line, or null.
export function winAt(g, col) {
  const r = g.heights[col] - 1;
  if (r < 0) return null;
  const who = g.cells[col * k_rows + r];
  for (const [dc, dr] of [[1, 0], [0, 1], [1, 1], [1, -1]]) {
    const line = [[col, r]];
    for (const sign of [1, -1]) {
      let c = col + sign * dc;
      let rr = r + sign * dr;
      while (c >= 0 && c < k_cols && rr >= 0 && rr < k_rows && g.cells[c * k_rows + rr] === who) {
        line.push([c, rr]);
        c += sign * dc;
        rr += sign * dr;
      }
    }
    if (line.length >= 4) return line;
  }
  return null;
}

// The position scored for `who`, the side to move.
export function evaluate(cells, who) {
  const them = 3 - who;
  let score = 0;
  for (let r = 0; r < k_rows; r += 1) if (cells[3 * k_rows + r] === who) score += 3;
  for (const w of k_windows) {
    let own = 0;
    let opp = 0;
    for (const i of w) {
      if (cells[i] === who) own += 1;
      else if (cells[i] === them) opp += 1;
    }
    if (opp === 0) {
      if (own === 3) score += 6;
      else if (own === 2) score += 2;
    } else if (own === 0) {
      if (opp === 3) score -= 8;
      else if (opp === 2) score -= 2;
    }
  }
  return score;
}

// Negamax for `who` to move after `last` was played; `prune` cuts lines that cannot change the
// value (alpha-beta), without it every line is searched.
export function negamax(g, depth, alpha, beta, who, last, prune = true) {
  if (last >= 0 && winAt(g, last)) return -(k_won + depth);
  if (isFull(g)) return 0;
  if (depth === 0) return evaluate(g.cells, who);
  let best = -Infinity;
  for (const col of k_order) {
    if (g.heights[col] >= k_rows) continue;
    play(g, col, who);
    const v = -negamax(g, depth - 1, -beta, -alpha, 3 - who, col, prune);
    undo(g, col);
    if (v > best) best = v;
    if (v > alpha) alpha = v;
    if (prune && alpha >= beta) break;
  }
  return best;
}

// The value of every legal column for `who` (null for a full one), searched `depth` plies deep.
export function columnScores(g, who, depth, prune = true) {
  const scores = new Array(k_cols).fill(null);
  for (const col of k_order) {
    if (!canPlay(g, col)) continue;
    play(g, col, who);
    scores[col] = -negamax(g, depth - 1, -Infinity, Infinity, 3 - who, col, prune);
    undo(g, col);
  }
  return scores;
}

export function computerMove(g, level, random, who = 2) {
  const legal = k_order.filter((c) => canPlay(g, c));
  if (!legal.length) return -1;
  if (level === 'easy' && random() < 0.3) return legal[Math.floor(random() * legal.length)];
  const scores = columnScores(g, who, k_depth[level] ?? k_depth.normal);
  let best = -1;
  let bestScore = -Infinity;
  for (const col of k_order) {
    if (scores[col] === null) continue;
    const s = scores[col] + random() * 0.5;
    if (s > bestScore) {
      bestScore = s;
      best = col;
    }
  }
  return best;
}
