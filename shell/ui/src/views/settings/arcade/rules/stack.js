// Stack on a field 360 wide and 480 high: blocks 24 high slide in and are dropped on the tower.

export const k_width = 360;
export const k_height = 480;
export const k_blockH = 24;
export const k_endMs = 700;

export const hueOf = (g, n) => (g.hue + 9 * n) % 360;
export const speedOf = (count) => Math.min(330, 130 + 6 * count);

export function newGame(random) {
  const g = { hue: Math.floor(random() * 360), tower: [{ x: 80, w: 200 }], streak: 0, moving: null, height: 0, over: false, falling: null, cut: null };
  nextBlock(g);
  return g;
}

// The next block enters from the left when the tower's count is odd, from the right when even.
export function nextBlock(g) {
  const top = g.tower[g.tower.length - 1];
  const fromLeft = g.tower.length % 2 === 1;
  g.moving = { x: fromLeft ? -40 : 400 - top.w, w: top.w, dir: fromLeft ? 1 : -1 };
}

export function move(g, h) {
  const m = g.moving;
  if (!m) return;
  m.x += m.dir * speedOf(g.tower.length) * h;
  if (m.x < -40) {
    m.x = -40;
    m.dir = 1;
  } else if (m.x + m.w > 400) {
    m.x = 400 - m.w;
    m.dir = -1;
  }
}

// Drops the moving block; answers 'perfect', 'cut' or 'miss'.
export function drop(g) {
  const m = g.moving;
  const top = g.tower[g.tower.length - 1];
  if (Math.abs(m.x - top.x) <= 5) {
    g.streak += 1;
    let { w } = top;
    let { x } = top;
    if (g.streak >= 3) {
      const grow = Math.min(8, 200 - w);
      x -= grow / 2;
      w += grow;
    }
    g.tower.push({ x, w });
    g.height += 1;
    nextBlock(g);
    return 'perfect';
  }
  g.streak = 0;
  const left = Math.max(m.x, top.x);
  const right = Math.min(m.x + m.w, top.x + top.w);
  if (right <= left) {
    g.falling = { x: m.x, w: m.w };
    g.moving = null;
    g.over = true;
    return 'miss';
  }
  g.cut = m.x < top.x ? { x: m.x, w: left - m.x } : { x: right, w: m.x + m.w - right };
  g.tower.push({ x: left, w: right - left });
  g.height += 1;
  nextBlock(g);
  return 'cut';
}
