// What the widget grid overlay draws from the states the native side sends while a widget is
// dragged. Every coordinate is a physical pixel relative to the overlay's monitor, which is the
// canvas's own space; dpr only scales line widths, dashes and labels.

export const k_fallback_accent = '#7aa2f7';
export const k_fallback_ink = '255, 255, 255';
export const k_fallback_on_accent = '#fff';
export const k_free_hint = 'Moving freely · let go of Alt to snap';
export const k_guide_fade_ms = 120;

// A shown state replaces the last one; a hidden one keeps the last picture, marked hidden, so
// that it can fade out instead of vanishing.
export function nextGridState(previous, payload) {
  if (!payload || typeof payload !== 'object') return previous;
  if (payload.show === true) return payload;
  return previous ? { ...previous, show: false } : null;
}

function box(a) {
  return Array.isArray(a) && a.length === 4 ? { x: a[0], y: a[1], w: a[2], h: a[3] } : null;
}

function near(b, x, y, pad) {
  return x >= b.x - pad && x <= b.x + b.w + pad && y >= b.y - pad && y <= b.y + b.h + pad;
}

// The grid points of the work area, both ends included, that stay clear of every widget by more
// than 6 pixels; brighter towards the dragged widget, and faint ones only on every fourth line.
export function gridDots(state, dpr) {
  const grid = state?.grid;
  const work = box(state?.work);
  if (!work || !(grid > 0) || state.free) return [];
  const moving = box(state.moving);
  const others = (state.others ?? []).map(box).filter(Boolean);
  const blocks = moving ? [moving, ...others] : others;
  const cx = moving ? moving.x + moving.w / 2 : work.x + work.w / 2;
  const cy = moving ? moving.y + moving.h / 2 : work.y + work.h / 2;
  const spread = 2 * (320 * dpr) ** 2;
  const dots = [];
  for (let col = 0, x = work.x; x <= work.x + work.w; col += 1, x += grid) {
    for (let row = 0, y = work.y; y <= work.y + work.h; row += 1, y += grid) {
      if (blocks.some((b) => near(b, x, y, 6))) continue;
      const d2 = (x - cx) ** 2 + (y - cy) ** 2;
      const alpha = 0.07 + 0.42 * Math.exp(-d2 / spread);
      if (alpha < 0.08 && col % 4 !== 0 && row % 4 !== 0) continue;
      dots.push({ x, y, alpha });
    }
  }
  return dots;
}

export function dotSize(dpr) {
  return Math.max(1, 1.1 * dpr);
}

// The work area inset by the margin, drawn dashed.
export function marginFrame(state) {
  const work = box(state?.work);
  const m = state?.margin ?? 0;
  if (!work) return null;
  return { x: work.x + m, y: work.y + m, w: Math.max(0, work.w - 2 * m), h: Math.max(0, work.h - 2 * m) };
}

export function otherOutlines(state) {
  const r = Number.isFinite(state?.radius) ? state.radius : 0;
  return (state?.others ?? [])
    .map(box)
    .filter(Boolean)
    .map((b) => ({ ...b, r: Math.max(0, Math.min(r, b.w / 2, b.h / 2)) }));
}

export function guideStyle(kind, dpr) {
  const dashed = kind === 'screen' || kind === 'centre';
  return { width: kind === 'screen' ? dpr : 1.5 * dpr, dash: dashed ? [6 * dpr, 5 * dpr] : [] };
}

export function guideKey(g) {
  return `${g.kind}:${g.x1},${g.y1},${g.x2},${g.y2}`;
}

// Remembers when each guide was first sent and forgets those no longer sent; answers each
// guide's opacity now and whether any is still fading in.
export function fadeGuides(seen, guides, now) {
  const keep = new Map();
  let fading = false;
  const shown = (guides ?? []).map((g) => {
    const key = guideKey(g);
    const since = keep.get(key) ?? seen.get(key) ?? now;
    keep.set(key, since);
    const opacity = Math.min(1, Math.max(0, (now - since) / k_guide_fade_ms));
    if (opacity < 1) fading = true;
    return { guide: g, opacity };
  });
  seen.clear();
  for (const [k, v] of keep) seen.set(k, v);
  return { shown, fading };
}

// Gap and size guides carry end ticks across the line and a pill with the gap's logical length
// or "=", beside the line's middle.
export function guideMarks(g, dpr) {
  if (g.kind !== 'gap' && g.kind !== 'size') return null;
  const vertical = g.x1 === g.x2;
  const t = 5 * dpr;
  const ticks = vertical
    ? [
        [g.x1 - t, g.y1, g.x1 + t, g.y1],
        [g.x2 - t, g.y2, g.x2 + t, g.y2],
      ]
    : [
        [g.x1, g.y1 - t, g.x1, g.y1 + t],
        [g.x2, g.y2 - t, g.x2, g.y2 + t],
      ];
  const length = Math.hypot(g.x2 - g.x1, g.y2 - g.y1);
  const text = g.kind === 'gap' ? String(Math.round(length / dpr)) : '=';
  const mx = (g.x1 + g.x2) / 2;
  const my = (g.y1 + g.y2) / 2;
  const pill = vertical
    ? { x: mx + 8 * dpr, y: my - 8 * dpr, anchor: 'left' }
    : { x: mx, y: my + 8 * dpr, anchor: 'top' };
  return { ticks, text, pill: { ...pill, height: 16 * dpr, padding: 10 * dpr, font: 11 * dpr } };
}

// The pill's box once its text is measured: beside a vertical line it starts at the anchor,
// below a horizontal one it is centred on it.
export function pillBox(pill, textWidth) {
  const w = textWidth + pill.padding;
  const x = pill.anchor === 'left' ? pill.x : pill.x - w / 2;
  return { x, y: pill.y, w, h: pill.height };
}

export function labelFont(dpr) {
  return `600 ${11 * dpr}px Inter, "Segoe UI", sans-serif`;
}

// A colour from the theme's variables, or its fallback when the variable is unset.
export function themeColour(styles, name, fallback) {
  const v = styles?.getPropertyValue?.(name)?.trim();
  return v ? v : fallback;
}
