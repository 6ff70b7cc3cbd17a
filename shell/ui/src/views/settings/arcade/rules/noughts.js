// Noughts & Crosses: cells 0 to 8 row by row, '' empty, 'x' the player, 'o' the computer.

export const k_lines = [
  [0, 1, 2], [3, 4, 5], [6, 7, 8],
  [0, 3, 6], [1, 4, 7], [2, 5, 8],
  [0, 4, 8], [2, 4, 6],
];

export const levelOf = (stored) => (stored === 'hard' ? 'hard' : 'easy');

export function winner(board) {
  for (const line of k_lines) {
    const [a, b, c] = line;
    if (board[a] && board[a] === board[b] && board[a] === board[c]) return { who: board[a], line };
  }
  return null;
}

export const full = (board) => board.every((v) => v);
export const emptyCells = (board) => board.flatMap((v, i) => (v ? [] : [i]));
const other = (who) => (who === 'x' ? 'o' : 'x');

// The first empty cell (reading order) that completes a line of `who`, or -1.
export function completingCell(board, who) {
  for (const i of emptyCells(board)) {
    const next = board.slice();
    next[i] = who;
    if (winner(next)?.who === who) return i;
  }
  return -1;
}

export function easyMove(board, random, me = 'o') {
  const win = completingCell(board, me);
  if (win >= 0 && random() < 0.7) return win;
  const block = completingCell(board, other(me));
  if (block >= 0 && random() < 0.45) return block;
  const empty = emptyCells(board);
  return empty[Math.floor(random() * empty.length)];
}

const k_pow3 = [1, 3, 9, 27, 81, 243, 729, 2187, 6561];
const k_unknown = 127;

// The value of `board` with `toMove` to play, for `me`: a win 10 − depth, a loss depth − 10.
// `key` is the board in base 3 (1 for x, 2 for o), the index into `memo`.
function value(board, toMove, me, depth, memo, key) {
  if (memo && memo[key] !== k_unknown) return memo[key];
  const w = winner(board);
  let v;
  if (w) v = w.who === me ? 10 - depth : depth - 10;
  else if (full(board)) v = 0;
  else {
    const mine = toMove === me;
    const digit = toMove === 'x' ? 1 : 2;
    v = mine ? -Infinity : Infinity;
    for (let i = 0; i < 9; i += 1) {
      if (board[i]) continue;
      board[i] = toMove;
      const child = value(board, other(toMove), me, depth + 1, memo, key + digit * k_pow3[i]);
      board[i] = '';
      v = mine ? Math.max(v, child) : Math.min(v, child);
    }
  }
  // The depth follows from the number of marks, so one table serves one root.
  if (memo) memo[key] = v;
  return v;
}

// The score of every empty cell for `me`; `remember` shares the values of positions reached
// along different orders of moves, which changes no score.
export function moveScores(board, me = 'o', remember = true) {
  const memo = remember ? new Int8Array(19683).fill(k_unknown) : null;
  const work = board.slice();
  let key = 0;
  work.forEach((v, i) => (key += (v === 'x' ? 1 : v === 'o' ? 2 : 0) * k_pow3[i]));
  const digit = me === 'x' ? 1 : 2;
  const scores = new Array(9).fill(null);
  for (let i = 0; i < 9; i += 1) {
    if (work[i]) continue;
    work[i] = me;
    scores[i] = value(work, other(me), me, 1, memo, key + digit * k_pow3[i]);
    work[i] = '';
  }
  return scores;
}

export function hardMove(board, random, me = 'o') {
  const scores = moveScores(board, me);
  const best = Math.max(...scores.filter((s) => s !== null));
  const ties = scores.flatMap((s, i) => (s === best ? [i] : []));
  return ties[Math.floor(random() * ties.length)];
}

// The record of results; anything unreadable counts as zeros.
export function parseRecord(text) {
  let v = null;
  try {
    v = JSON.parse(text);
  } catch {
    v = null;
  }
  const n = (x) => (Number.isFinite(Number(x)) && Number(x) > 0 ? Math.floor(Number(x)) : 0);
  return { win: n(v?.win), loss: n(v?.loss), draw: n(v?.draw) };
}
