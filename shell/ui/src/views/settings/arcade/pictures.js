// The small picture of each game on its tile, drawn in the theme's colours on a 160 by 90 grid.

import { h } from 'preact';

const A = 'var(--accent)';
const F = 'var(--fg)';
const M = 'var(--muted)';
const S = 'var(--surface)';
const B = 'var(--border)';

const r = (x, y, w, hh, fill, rx = 2) => h('rect', { x, y, width: w, height: hh, rx, fill });
const c = (cx, cy, rr, fill) => h('circle', { cx, cy, r: rr, fill });
const t = (x, y, text, fill = F, size = 18) =>
  h('text', { x, y, fill, 'font-size': size, 'font-weight': 700, 'text-anchor': 'middle', 'font-family': 'inherit' }, text);

const grid = (cols, rows, size, gap, x0, y0, fill) => {
  const out = [];
  for (let y = 0; y < rows; y += 1) for (let x = 0; x < cols; x += 1) out.push(r(x0 + x * (size + gap), y0 + y * (size + gap), size, size, fill(x, y), 3));
  return out;
};

const k_pictures = {
  snake: () => [r(30, 40, 60, 12, A, 6), r(78, 28, 12, 24, A, 6), c(118, 46, 6, '#e7471d')],
  g2048: () => grid(4, 2, 26, 6, 30, 16, (x, y) => ((x + y) % 3 ? S : A)).concat(t(82, 82, '2048', F, 16)),
  tycoon: () => [c(80, 45, 26, '#e8e2c4'), c(70, 38, 5, '#c9c1a0'), c(92, 54, 4, '#c9c1a0'), c(30, 20, 1.5, F), c(130, 24, 2, F), c(120, 72, 1.5, F), c(40, 70, 2, A)],
  bricks: () => grid(6, 3, 18, 4, 16, 12, (x, y) => ['#ff6b6b', '#ffd166', '#4d96ff'][y]).concat(c(80, 62, 4, F), r(60, 76, 40, 5, A)),
  flight: () => [r(100, 0, 16, 30, A, 0), r(100, 60, 16, 30, A, 0), c(56, 46, 8, '#ffd166')],
  meteors: () => [c(50, 30, 12, M), c(110, 22, 8, M), c(96, 52, 5, M), h('path', { d: 'M80 70l-8 12h16z', fill: A }), r(79, 44, 2, 16, F, 1)],
  blocks: () => grid(4, 1, 14, 2, 20, 66, () => '#4dd0e1').concat(r(84, 52, 14, 14, '#ba68c8'), r(70, 66, 42, 14, '#ba68c8'), r(120, 24, 14, 14, A), r(120, 40, 14, 14, A)),
  pong: () => [r(20, 30, 5, 28, A, 1), r(135, 36, 5, 28, '#f78fb3', 1), c(84, 44, 4, F), r(79, 6, 2, 78, B, 0)],
  invaders: () => grid(5, 2, 12, 8, 34, 14, (x, y) => (y ? A : '#f78fb3')).concat(h('path', { d: 'M80 70l-10 12h20z', fill: F })),
  stack: () => [r(50, 66, 60, 14, 'hsl(200 62% 46%)', 1), r(52, 52, 56, 14, 'hsl(209 62% 46%)', 1), r(56, 38, 50, 14, 'hsl(218 62% 46%)', 1), r(76, 22, 50, 14, A, 1)],
  skyhop: () => [r(30, 70, 34, 6, A, 3), r(90, 48, 34, 6, '#4dd0c8', 3), r(48, 26, 34, 6, '#b9875a', 3), c(105, 34, 7, F)],
  c4: () => grid(7, 3, 14, 4, 18, 22, (x, y) => (y === 2 && x < 4 ? '#ff6b6b' : y === 1 && x === 2 ? '#ffd166' : S)),
  words: () => grid(5, 1, 22, 4, 23, 32, (x) => ['#6aaa64', '#c9b458', M, '#6aaa64', M][x]),
  typerain: () => [r(24, 16, 50, 16, S, 8), t(49, 28, 'moon', F, 11), r(90, 40, 48, 16, S, 8), t(114, 52, 'star', A, 11), r(10, 80, 140, 2, M, 0)],
  mines: () => grid(5, 3, 20, 3, 22, 10, (x, y) => ((x * 3 + y) % 4 ? S : B)).concat(c(104, 56, 6, '#ff6b6b')),
  pairs: () => grid(4, 2, 28, 8, 20, 10, (x, y) => (x === 1 && y === 0 ? A : x === 2 && y === 1 ? A : S)),
  slide: () => grid(3, 3, 24, 3, 43, 4, (x, y) => (x === 2 && y === 2 ? 'transparent' : S)).concat(t(55, 23, '1', F, 13), t(82, 23, '2', F, 13)),
  lights: () => grid(5, 3, 20, 4, 22, 10, (x, y) => ((x + y) % 3 === 0 ? '#ffd166' : S)),
  noughts: () => [r(66, 10, 3, 70, M, 1), r(92, 10, 3, 70, M, 1), r(42, 32, 78, 3, M, 1), r(42, 56, 78, 3, M, 1), t(54, 28, '✕', A, 18), t(80, 52, '○', F, 18)],
  run: () => [r(0, 64, 70, 26, S, 0), r(96, 64, 64, 26, S, 0), r(40, 36, 8, 20, A, 2), r(120, 52, 14, 12, M, 1)],
  echo: () => [r(48, 8, 30, 34, A, 8), r(82, 8, 30, 34, '#ffd166', 8), r(48, 46, 30, 34, '#4dd0c8', 8), r(82, 46, 30, 34, '#f78fb3', 8)],
  moles: () => grid(3, 2, 28, 8, 34, 14, () => S).concat(c(84, 24, 9, '#b9875a'), c(120, 60, 9, '#ff6b6b')),
  maze: () => [h('path', { d: 'M20 10h120v70H20zM40 10v50M60 30v50M80 10v40M100 30h40M100 50v30M120 30v30', fill: 'none', stroke: M, 'stroke-width': 3 }), c(30, 20, 4, A), r(126, 66, 8, 8, '#ff6b6b', 1)],
  sudoku: () => grid(3, 3, 24, 2, 43, 6, () => S).concat(t(55, 24, '5', A, 14), t(81, 50, '3', F, 14), t(107, 76, '9', F, 14)),
};

export function GamePicture({ id }) {
  const draw = k_pictures[id];
  return h('svg', { class: 'pic', viewBox: '0 0 160 90', 'aria-hidden': 'true' }, draw ? draw() : null);
}
