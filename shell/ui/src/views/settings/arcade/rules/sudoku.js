// Sudoku: a solver that counts solutions, a generator aiming at a number of givens, and the
// player's entries with notes and undo.

export const k_levels = { easy: { name: 'Easy', givens: 38 }, medium: { name: 'Medium', givens: 30 }, hard: { name: 'Hard', givens: 25 } };
export const k_undoDepth = 300;
const k_all = 1022;

const boxOf = (i) => Math.floor(Math.floor(i / 9) / 3) * 3 + Math.floor((i % 9) / 3);

export const k_peers = Array.from({ length: 81 }, (_, i) => {
  const out = [];
  for (let j = 0; j < 81; j += 1) {
    if (j !== i && (Math.floor(j / 9) === Math.floor(i / 9) || j % 9 === i % 9 || boxOf(j) === boxOf(i))) out.push(j);
  }
  return out;
});

const bitCount = (m) => {
  let n = 0;
  for (let v = m; v; v &= v - 1) n += 1;
  return n;
};

// Counts the solutions of `grid` (0 for empty) up to `limit`; `found` gets the first solution.
// `random` orders the digits tried (in order when absent).
export function countSolutions(grid, limit = 2, random = null, found = null) {
  const cells = grid.slice();
  const rows = new Array(9).fill(0);
  const cols = new Array(9).fill(0);
  const boxes = new Array(9).fill(0);
  for (let i = 0; i < 81; i += 1) {
    const d = cells[i];
    if (!d) continue;
    const bit = 1 << d;
    const r = Math.floor(i / 9);
    const c = i % 9;
    const b = boxOf(i);
    if (rows[r] & bit || cols[c] & bit || boxes[b] & bit) return 0;
    rows[r] |= bit;
    cols[c] |= bit;
    boxes[b] |= bit;
  }
  let count = 0;
  const search = () => {
    let best = -1;
    let bestFree = 0;
    let bestCount = 10;
    for (let i = 0; i < 81; i += 1) {
      if (cells[i]) continue;
      const free = k_all & ~(rows[Math.floor(i / 9)] | cols[i % 9] | boxes[boxOf(i)]);
      const n = bitCount(free);
      if (n < bestCount) {
        best = i;
        bestFree = free;
        bestCount = n;
        if (n <= 1) break;
      }
    }
    if (best < 0) {
      count += 1;
      if (found && count === 1) found.splice(0, 81, ...cells);
      return count >= limit;
    }
    if (!bestCount) return false;
    const digits = [];
    for (let d = 1; d <= 9; d += 1) if (bestFree & (1 << d)) digits.push(d);
    if (random) {
      for (let k = digits.length - 1; k > 0; k -= 1) {
        const j = Math.floor(random() * (k + 1));
        [digits[k], digits[j]] = [digits[j], digits[k]];
      }
    }
    const r = Math.floor(best / 9);
    const c = best % 9;
    const b = boxOf(best);
    for (const d of digits) {
      const bit = 1 << d;
      cells[best] = d;
      rows[r] |= bit;
      cols[c] |= bit;
      boxes[b] |= bit;
      const stop = search();
      cells[best] = 0;
      rows[r] &= ~bit;
      cols[c] &= ~bit;
      boxes[b] &= ~bit;
      if (stop) return true;
    }
    return false;
  };
  search();
  return count;
}

function attempt(target, random) {
  const solution = [];
  countSolutions(new Array(81).fill(0), 1, random, solution);
  const puzzle = solution.slice();
  const order = [...Array(81).keys()];
  for (let k = 80; k > 0; k -= 1) {
    const j = Math.floor(random() * (k + 1));
    [order[k], order[j]] = [order[j], order[k]];
  }
  let givens = 81;
  for (const i of order) {
    if (givens <= target) break;
    const d = puzzle[i];
    puzzle[i] = 0;
    if (countSolutions(puzzle, 2) > 1) puzzle[i] = d;
    else givens -= 1;
  }
  return { puzzle, solution, givens };
}

// A puzzle with one solution near the level's givens: attempts repeat while the target is not
// reached and 160 ms have not passed, keeping the one with the fewest givens.
export function generate(level, random, now = () => performance.now()) {
  const target = k_levels[level].givens;
  const started = now();
  let best = attempt(target, random);
  while (best.givens > target && now() - started < 160) {
    const next = attempt(target, random);
    if (next.givens < best.givens) best = next;
  }
  return best;
}

export function newGame(level, random, now) {
  const { puzzle, solution } = generate(level, random, now);
  return { lvl: level, puzzle, solution, vals: new Array(81).fill(0), notes: new Array(81).fill(0), secs: 0, done: false, undo: [] };
}

const remember = (g, cells) => {
  g.undo.push(cells.map((i) => [i, g.vals[i], g.notes[i]]));
  if (g.undo.length > k_undoDepth) g.undo.shift();
};

// A digit into a picked cell that is not a given: the same digit again empties it; putting one
// clears the cell's notes and that digit from its peers' notes.
export function putDigit(g, i, d) {
  if (g.done || g.puzzle[i]) return false;
  const bit = 1 << d;
  if (g.vals[i] === d) {
    remember(g, [i]);
    g.vals[i] = 0;
    return true;
  }
  const touched = k_peers[i].filter((j) => g.notes[j] & bit);
  remember(g, [i, ...touched]);
  g.vals[i] = d;
  g.notes[i] = 0;
  for (const j of touched) g.notes[j] &= ~bit;
  g.done = solved(g);
  return true;
}

export function toggleNote(g, i, d) {
  if (g.done || g.puzzle[i] || g.vals[i]) return false;
  remember(g, [i]);
  g.notes[i] ^= 1 << d;
  return true;
}

export function erase(g, i) {
  if (g.done || g.puzzle[i] || (!g.vals[i] && !g.notes[i])) return false;
  remember(g, [i]);
  g.vals[i] = 0;
  g.notes[i] = 0;
  return true;
}

export function undo(g) {
  const last = g.undo.pop();
  if (!last || g.done) return false;
  for (const [i, v, n] of last) {
    g.vals[i] = v;
    g.notes[i] = n;
  }
  return true;
}

export const valueAt = (g, i) => g.puzzle[i] || g.vals[i];
export const solved = (g) => g.solution.every((d, i) => valueAt(g, i) === d);
export const clashes = (g, i) => {
  const v = valueAt(g, i);
  return v > 0 && k_peers[i].some((j) => valueAt(g, j) === v);
};
export const hasEntries = (g) => g.vals.some(Boolean) || g.notes.some(Boolean);
export const leftToPlace = (g, d) => Math.max(0, 9 - g.solution.filter((_, i) => valueAt(g, i) === d).length);

export const saveText = (g) => JSON.stringify({ lvl: g.lvl, puzzle: g.puzzle, solution: g.solution, vals: g.vals, notes: g.notes, secs: g.secs, done: g.done });

export function parseSave(text) {
  let v;
  try {
    v = JSON.parse(text);
  } catch {
    return null;
  }
  const list = (a, lo, hi) => Array.isArray(a) && a.length === 81 && a.every((x) => Number.isInteger(x) && x >= lo && x <= hi);
  if (!v || !Object.hasOwn(k_levels, v.lvl)) return null;
  if (!list(v.puzzle, 0, 9) || !list(v.solution, 1, 9) || !list(v.vals, 0, 9) || !list(v.notes, 0, k_all)) return null;
  const secs = Number.isFinite(v.secs) && v.secs >= 0 ? v.secs : 0;
  return { lvl: v.lvl, puzzle: v.puzzle, solution: v.solution, vals: v.vals, notes: v.notes, secs, done: v.done === true, undo: [] };
}
