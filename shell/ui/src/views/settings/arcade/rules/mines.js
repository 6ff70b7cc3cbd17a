// Mines: the field is laid at the first opening, keeping that cell (and its neighbours when the
// rest can hold every mine) free.

export const k_sizes = {
  easy: { name: 'Easy', cols: 9, rows: 9, mines: 10 },
  medium: { name: 'Medium', cols: 12, rows: 12, mines: 24 },
  hard: { name: 'Hard', cols: 16, rows: 16, mines: 40 },
};

export const sizeOf = (stored) => (Object.hasOwn(k_sizes, stored) ? stored : 'easy');

export function newGame(size) {
  const { cols, rows, mines } = k_sizes[size];
  const cells = Array.from({ length: cols * rows }, () => ({ mine: false, n: 0, open: false, flag: false }));
  return { size, cols, rows, mines, cells, laid: false, state: 'play', boom: -1 };
}

export function neighbours(g, i) {
  const x = i % g.cols;
  const y = Math.floor(i / g.cols);
  const out = [];
  for (let dy = -1; dy <= 1; dy += 1) {
    for (let dx = -1; dx <= 1; dx += 1) {
      if (!dx && !dy) continue;
      const nx = x + dx;
      const ny = y + dy;
      if (nx >= 0 && nx < g.cols && ny >= 0 && ny < g.rows) out.push(ny * g.cols + nx);
    }
  }
  return out;
}

export function layMines(g, first, random) {
  const around = new Set([first, ...neighbours(g, first)]);
  const keep = g.cells.length - around.size >= g.mines ? around : new Set([first]);
  const pool = [];
  for (let i = 0; i < g.cells.length; i += 1) if (!keep.has(i)) pool.push(i);
  for (let k = 0; k < g.mines; k += 1) {
    const j = k + Math.floor(random() * (pool.length - k));
    [pool[k], pool[j]] = [pool[j], pool[k]];
    g.cells[pool[k]].mine = true;
  }
  g.cells.forEach((c, i) => (c.n = neighbours(g, i).filter((j) => g.cells[j].mine).length));
  g.laid = true;
}

function lose(g, i) {
  g.state = 'lost';
  g.boom = i;
  for (const c of g.cells) if (c.mine && !c.flag) c.open = true;
}

function checkWin(g) {
  if (g.cells.every((c) => c.mine || c.open)) {
    g.state = 'won';
    for (const c of g.cells) if (c.mine) c.flag = true;
  }
}

function flood(g, start) {
  const todo = [start];
  while (todo.length) {
    const i = todo.pop();
    const c = g.cells[i];
    if (c.open || c.flag) continue;
    c.open = true;
    if (c.n === 0) for (const j of neighbours(g, i)) if (!g.cells[j].open && !g.cells[j].flag) todo.push(j);
  }
}

// Opens a cell (or, on an opened number with its flags placed, its other neighbours); answers
// 'laid' at the first opening, 'open', 'lost', 'won' or ''.
export function open(g, i, random) {
  if (g.state !== 'play') return '';
  const c = g.cells[i];
  let first = false;
  if (!g.laid) {
    layMines(g, i, random);
    first = true;
  }
  if (c.flag) return '';
  if (c.open) {
    const around = neighbours(g, i);
    if (!c.n || around.filter((j) => g.cells[j].flag).length !== c.n) return '';
    const closed = around.filter((j) => !g.cells[j].open && !g.cells[j].flag);
    const mine = closed.find((j) => g.cells[j].mine);
    if (mine !== undefined) {
      lose(g, mine);
      return 'lost';
    }
    for (const j of closed) flood(g, j);
  } else if (c.mine) {
    lose(g, i);
    return 'lost';
  } else flood(g, i);
  checkWin(g);
  if (g.state === 'won') return 'won';
  return first ? 'laid' : 'open';
}

export function toggleFlag(g, i) {
  const c = g.cells[i];
  if (g.state !== 'play' || !g.laid || c.open) return false;
  c.flag = !c.flag;
  return true;
}

export const minesLeft = (g) => g.mines - g.cells.filter((c) => c.flag).length;
export const wrongFlag = (g, c) => g.state === 'lost' && c.flag && !c.mine;
