// Maze: cells hold their open sides (up 1, right 2, down 4, left 8), carved by a depth-first walk
// from the top-left cell; the runner goes from there to the bottom-right cell.

export const k_sizes = { s: { cols: 10, rows: 7 }, m: { cols: 16, rows: 11 }, l: { cols: 24, rows: 16 } };
export const k_dirs = { up: [0, -1, 1, 4], right: [1, 0, 2, 8], down: [0, 1, 4, 1], left: [-1, 0, 8, 2] };

export const sizeOf = (stored) => (Object.hasOwn(k_sizes, stored) ? stored : 'm');

export function carve(cols, rows, random) {
  const cells = new Array(cols * rows).fill(0);
  const seen = new Array(cols * rows).fill(false);
  const stack = [0];
  seen[0] = true;
  while (stack.length) {
    const at = stack[stack.length - 1];
    const x = at % cols;
    const y = Math.floor(at / cols);
    const options = Object.values(k_dirs).filter(([dx, dy]) => {
      const nx = x + dx;
      const ny = y + dy;
      return nx >= 0 && nx < cols && ny >= 0 && ny < rows && !seen[ny * cols + nx];
    });
    if (!options.length) {
      stack.pop();
      continue;
    }
    const [dx, dy, bit, back] = options[Math.floor(random() * options.length)];
    const next = (y + dy) * cols + x + dx;
    cells[at] |= bit;
    cells[next] |= back;
    seen[next] = true;
    stack.push(next);
  }
  return { cols, rows, cells };
}

export function stepFrom(m, at, dir) {
  const [dx, dy, bit] = k_dirs[dir];
  if (!(m.cells[at] & bit)) return -1;
  return at + dy * m.cols + dx;
}

const k_opposite = { up: 'down', down: 'up', left: 'right', right: 'left' };

// Steps on while the cell reached has exactly one other way out: round bends, to the next
// junction, dead end or the flag. Answers the cells passed, the last one the runner's.
export function runFrom(m, at, dir) {
  const path = [];
  const flag = m.cells.length - 1;
  let here = at;
  let going = dir;
  for (;;) {
    const next = stepFrom(m, here, going);
    if (next < 0) break;
    path.push(next);
    here = next;
    if (here === flag) break;
    const ways = Object.keys(k_dirs).filter((d) => d !== k_opposite[going] && m.cells[here] & k_dirs[d][2]);
    if (ways.length !== 1) break;
    going = ways[0];
  }
  return path;
}

// Cells reachable from the top-left, each counted once: a perfect maze reaches all of them
// along exactly one path (cells − 1 open walls).
export function reachable(m) {
  const seen = new Set([0]);
  const todo = [0];
  while (todo.length) {
    const at = todo.pop();
    for (const d of Object.keys(k_dirs)) {
      const next = stepFrom(m, at, d);
      if (next >= 0 && !seen.has(next)) {
        seen.add(next);
        todo.push(next);
      }
    }
  }
  return seen.size;
}

export const openWalls = (m) => m.cells.reduce((n, c) => n + ((c & 2) ? 1 : 0) + ((c & 4) ? 1 : 0), 0);
