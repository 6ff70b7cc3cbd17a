// 2048 on a 4 by 4 board, cells row by row, 0 for an empty cell.

export function slideLine(line) {
  const tiles = line.filter((v) => v);
  const out = [];
  let gained = 0;
  let merged = false;
  for (const v of tiles) {
    if (out.length && out[out.length - 1] === v && !merged) {
      out[out.length - 1] = v * 2;
      gained += v * 2;
      merged = true;
    } else {
      out.push(v);
      merged = false;
    }
  }
  while (out.length < line.length) out.push(0);
  return { line: out, gained };
}

// The indexes of each line, walked from the edge the move goes to.
function lines(dir) {
  const out = [];
  for (let i = 0; i < 4; i += 1) {
    const row = [0, 1, 2, 3].map((j) => i * 4 + j);
    const col = [0, 1, 2, 3].map((j) => j * 4 + i);
    if (dir === 'left') out.push(row);
    else if (dir === 'right') out.push(row.reverse());
    else if (dir === 'up') out.push(col);
    else out.push(col.reverse());
  }
  return out;
}

// { cells, gained, moved } of a move; cells unchanged when nothing moved.
export function move(cells, dir) {
  const next = cells.slice();
  let gained = 0;
  for (const idx of lines(dir)) {
    const res = slideLine(idx.map((i) => cells[i]));
    idx.forEach((i, k) => (next[i] = res.line[k]));
    gained += res.gained;
  }
  const moved = next.some((v, i) => v !== cells[i]);
  return { cells: moved ? next : cells, gained: moved ? gained : 0, moved };
}

export function addTile(cells, random) {
  const empty = [];
  cells.forEach((v, i) => !v && empty.push(i));
  if (!empty.length) return cells;
  const next = cells.slice();
  next[empty[Math.floor(random() * empty.length)]] = random() < 0.9 ? 2 : 4;
  return next;
}

export function newBoard(random) {
  return addTile(addTile(new Array(16).fill(0), random), random);
}

export function canMove(cells) {
  for (let i = 0; i < 16; i += 1) {
    if (!cells[i]) return true;
    if (i % 4 < 3 && cells[i] === cells[i + 1]) return true;
    if (i < 12 && cells[i] === cells[i + 4]) return true;
  }
  return false;
}

export const reached2048 = (cells) => cells.some((v) => v >= 2048);

// The saved game, or null when it does not parse or fails its checks.
export function parseSave(text) {
  let v;
  try {
    v = JSON.parse(text);
  } catch {
    return null;
  }
  if (!v || !Array.isArray(v.cells) || v.cells.length !== 16) return null;
  if (!v.cells.every((c) => Number.isInteger(c) && c >= 0)) return null;
  if (!v.cells.some((c) => c > 0)) return null;
  const score = Number.isFinite(v.score) && v.score >= 0 ? v.score : 0;
  return { cells: v.cells.slice(), score, kept: v.kept === true };
}

export const saveText = (game) => JSON.stringify({ cells: game.cells, score: game.score, kept: !!game.kept });

// The tile's style steps: log2 of its value up to 12, and its number of digits.
export const tileStep = (v) => (v ? Math.min(12, Math.round(Math.log2(v))) : 0);
