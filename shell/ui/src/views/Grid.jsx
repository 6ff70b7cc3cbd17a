// The widget grid overlay: a see-through canvas over the whole monitor that draws the grid, the
// other widgets and the guides of the snap while a widget is dragged. It never takes the pointer.

import { useEffect, useRef, useState } from 'preact/hooks';
import {
  dotSize,
  fadeGuides,
  gridDots,
  guideMarks,
  guideStyle,
  k_fallback_accent,
  k_fallback_ink,
  k_fallback_on_accent,
  k_free_hint,
  labelFont,
  marginFrame,
  nextGridState,
  otherOutlines,
  pillBox,
  themeColour,
} from '../lib/grid.js';
import { subscribe, useSettings } from '../lib/useSettings.js';

function roundedRect(ctx, x, y, w, h, r) {
  ctx.beginPath();
  ctx.moveTo(x + r, y);
  ctx.arcTo(x + w, y, x + w, y + h, r);
  ctx.arcTo(x + w, y + h, x, y + h, r);
  ctx.arcTo(x, y + h, x, y, r);
  ctx.arcTo(x, y, x + w, y, r);
  ctx.closePath();
}

function line(ctx, x1, y1, x2, y2) {
  ctx.beginPath();
  ctx.moveTo(x1, y1);
  ctx.lineTo(x2, y2);
  ctx.stroke();
}

// Draws one state; answers whether a guide is still fading in and wants another frame.
function draw(canvas, state, seen, now) {
  const ctx = canvas.getContext('2d');
  if (!ctx) return false;
  const dpr = window.devicePixelRatio || 1;
  const styles = getComputedStyle(document.documentElement);
  const accent = themeColour(styles, '--accent', k_fallback_accent);
  const ink = themeColour(styles, '--ink-rgb', k_fallback_ink);
  const onAccent = themeColour(styles, '--on-accent', k_fallback_on_accent);
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.clearRect(0, 0, canvas.width, canvas.height);

  if (state.grid > 0 && !state.free) {
    const side = dotSize(dpr);
    for (const d of gridDots(state, dpr)) {
      ctx.fillStyle = `rgba(${ink}, ${d.alpha})`;
      ctx.fillRect(d.x - side / 2, d.y - side / 2, side, side);
    }
    const frame = marginFrame(state);
    if (frame) {
      ctx.setLineDash([4 * dpr, 6 * dpr]);
      ctx.strokeStyle = `rgba(${ink}, 0.12)`;
      ctx.lineWidth = dpr;
      ctx.strokeRect(frame.x, frame.y, frame.w, frame.h);
      ctx.setLineDash([]);
    }
  }

  ctx.strokeStyle = `rgba(${ink}, 0.22)`;
  ctx.lineWidth = 1.2 * dpr;
  for (const o of otherOutlines(state)) {
    roundedRect(ctx, o.x, o.y, o.w, o.h, o.r);
    ctx.stroke();
  }

  const { shown, fading } = fadeGuides(seen, state.guides, now);
  for (const { guide: g, opacity } of shown) {
    const style = guideStyle(g.kind, dpr);
    ctx.save();
    ctx.globalAlpha = opacity;
    ctx.strokeStyle = accent;
    ctx.shadowColor = accent;
    ctx.shadowBlur = 8 * dpr;
    ctx.lineWidth = style.width;
    ctx.setLineDash(style.dash);
    line(ctx, g.x1, g.y1, g.x2, g.y2);
    ctx.setLineDash([]);
    const marks = guideMarks(g, dpr);
    if (marks) {
      for (const t of marks.ticks) line(ctx, ...t);
      ctx.shadowBlur = 0;
      ctx.font = labelFont(dpr);
      const b = pillBox(marks.pill, ctx.measureText(marks.text).width);
      ctx.fillStyle = accent;
      roundedRect(ctx, b.x, b.y, b.w, b.h, b.h / 2);
      ctx.fill();
      ctx.fillStyle = onAccent;
      ctx.textAlign = 'center';
      ctx.textBaseline = 'middle';
      ctx.fillText(marks.text, b.x + b.w / 2, b.y + b.h / 2);
    }
    ctx.restore();
  }
  return fading;
}

export default function Grid() {
  useSettings();
  const [state, setState] = useState(null);
  const canvas = useRef(null);
  const seen = useRef(new Map());

  useEffect(() => subscribe('wgrid://state', (payload) => setState((prev) => nextGridState(prev, payload))), []);

  useEffect(() => {
    const c = canvas.current;
    if (!c || !state?.show) return undefined;
    const dpr = window.devicePixelRatio || 1;
    const w = Math.round(window.innerWidth * dpr);
    const h = Math.round(window.innerHeight * dpr);
    if (c.width !== w) c.width = w;
    if (c.height !== h) c.height = h;
    let frame = 0;
    const step = () => {
      frame = draw(c, state, seen.current, performance.now()) ? requestAnimationFrame(step) : 0;
    };
    step();
    return () => frame && cancelAnimationFrame(frame);
  }, [state]);

  const shown = state?.show === true;
  return (
    <div class={`grid-view${shown ? ' grid-shown' : ''}`} aria-hidden="true">
      <canvas ref={canvas} class="grid-canvas" />
      {shown && state.free && <div class="grid-hint">{k_free_hint}</div>}
    </div>
  );
}
