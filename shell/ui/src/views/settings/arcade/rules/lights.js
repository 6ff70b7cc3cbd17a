// Lights: a 5 by 5 board; a tap flips a light and its four neighbours. Levels are built from a
// seeded sequence, so level L is the same board on every machine.

import { mulberry32 } from '../numbers.js';

export const tapsOf = (L) => Math.min(3 + Math.floor((L - 1) / 2), 13);
export const levelSeed = (L) => (Math.imul(L, 2654435761) ^ 5370206) >>> 0;

export function tap(board, i) {
  const x = i % 5;
  const y = Math.floor(i / 5);
  board[i] ^= 1;
  if (x > 0) board[i - 1] ^= 1;
  if (x < 4) board[i + 1] ^= 1;
  if (y > 0) board[i - 5] ^= 1;
  if (y < 4) board[i + 5] ^= 1;
}

export const dark = (board) => board.every((v) => !v);

// Level L's board and the cells tapped to build it.
export function buildLevel(L) {
  const draw = mulberry32(levelSeed(L));
  const k = tapsOf(L);
  for (;;) {
    const cells = [...Array(25).keys()];
    for (let i = 0; i < k; i += 1) {
      const j = i + Math.floor(draw() * (25 - i));
      [cells[i], cells[j]] = [cells[j], cells[i]];
    }
    const board = new Array(25).fill(0);
    const tapped = cells.slice(0, k);
    for (const c of tapped) tap(board, c);
    if (!dark(board)) return { board, tapped };
  }
}

// The fewest taps that solve the board: every first-row choice chased down the rows.
export function par(board) {
  let bestCount = Infinity;
  for (let mask = 0; mask < 32; mask += 1) {
    const b = board.slice();
    let count = 0;
    for (let x = 0; x < 5; x += 1) {
      if (mask & (1 << x)) {
        tap(b, x);
        count += 1;
      }
    }
    for (let y = 1; y < 5; y += 1) {
      for (let x = 0; x < 5; x += 1) {
        if (b[(y - 1) * 5 + x]) {
          tap(b, y * 5 + x);
          count += 1;
        }
      }
    }
    if (dark(b)) bestCount = Math.min(bestCount, count);
  }
  return bestCount;
}

export function parseProgress(text) {
  let v = null;
  try {
    v = JSON.parse(text);
  } catch {
    v = null;
  }
  const top = Number.isInteger(v?.top) && v.top >= 1 ? v.top : 1;
  const at = Number.isInteger(v?.at) ? Math.min(top, Math.max(1, v.at)) : 1;
  return { top, at };
}

// Solving level L at or above the highest reached opens the next one.
export const afterSolve = (progress, L) => (L >= progress.top ? { ...progress, top: L + 1 } : progress);
