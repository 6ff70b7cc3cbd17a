// Slide: numbered tiles 1 to n² − 1 with one gap (0); solved in reading order, gap last.

export const sizeOf = (stored) => (stored === '4' ? 4 : 3);
export const solvedBoard = (n) => [...Array.from({ length: n * n - 1 }, (_, i) => i + 1), 0];
export const isSolved = (tiles) => tiles.every((v, i) => v === (i === tiles.length - 1 ? 0 : i + 1));

export function inversions(tiles) {
  const nums = tiles.filter((v) => v);
  let count = 0;
  for (let i = 0; i < nums.length; i += 1) for (let j = i + 1; j < nums.length; j += 1) if (nums[i] > nums[j]) count += 1;
  return count;
}

export function solvable(tiles, n) {
  const inv = inversions(tiles);
  if (n % 2 === 1) return inv % 2 === 0;
  const gapRowFromBottom = n - Math.floor(tiles.indexOf(0) / n);
  return (inv + gapRowFromBottom) % 2 === 1;
}

export function shuffleBoard(n, random) {
  let tiles;
  do {
    tiles = solvedBoard(n);
    for (let i = tiles.length - 1; i > 0; i -= 1) {
      const j = Math.floor(random() * (i + 1));
      [tiles[i], tiles[j]] = [tiles[j], tiles[i]];
    }
    if (!solvable(tiles, n)) {
      const [a, b] = tiles.flatMap((v, i) => (v ? [i] : [])).slice(0, 2);
      [tiles[a], tiles[b]] = [tiles[b], tiles[a]];
    }
  } while (isSolved(tiles));
  return tiles;
}

// Slides tile i and those between it and the gap one place towards the gap; answers the tiles
// moved (0 when i is not in line with the gap).
export function press(tiles, n, i) {
  const gap = tiles.indexOf(0);
  if (i === gap || i < 0 || i >= tiles.length) return 0;
  const sameRow = Math.floor(i / n) === Math.floor(gap / n);
  const sameCol = i % n === gap % n;
  if (!sameRow && !sameCol) return 0;
  const stride = sameRow ? 1 : n;
  const dir = i > gap ? stride : -stride;
  let at = gap;
  let moved = 0;
  while (at !== i) {
    tiles[at] = tiles[at + dir];
    at += dir;
    moved += 1;
  }
  tiles[i] = 0;
  return moved;
}

// The key's tile: Left takes the one right of the gap, Right the one left of it, Up the one
// below, Down the one above; -1 when there is none.
export function keyTile(tiles, n, key) {
  const gap = tiles.indexOf(0);
  const x = gap % n;
  const y = Math.floor(gap / n);
  if (key === 'left') return x < n - 1 ? gap + 1 : -1;
  if (key === 'right') return x > 0 ? gap - 1 : -1;
  if (key === 'up') return y < n - 1 ? gap + n : -1;
  if (key === 'down') return y > 0 ? gap - n : -1;
  return -1;
}
