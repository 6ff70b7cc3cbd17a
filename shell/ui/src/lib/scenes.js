// Animated canvas backdrops. A scene factory takes (width, height, palette,
// context, options) and gives back { frame(context, palette, dt) }; options
// carry the scene's own knobs and, for tests, the random source.

import { useEffect, useRef, useState } from 'preact/hooks';

const k_default_palette = Object.freeze({
  accent: '#1793d1',
  bg: '#0f1014',
  surface: '#181a20',
  fg: '#e6e8ee',
  muted: '#7f8796',
  border: '#2a2e38',
  mono: '"JetBrains Mono", Consolas, monospace',
});

const k_palette_props = Object.freeze({
  accent: '--accent',
  bg: '--bg',
  surface: '--surface',
  fg: '--fg',
  muted: '--muted',
  border: '--border',
  mono: '--mono',
});

export const k_palette_keys = Object.freeze(Object.keys(k_palette_props));

export function parseColour(text) {
  const t = String(text ?? '').trim();
  const hex = /^#([0-9a-f]+)$/i.exec(t);
  if (hex && (hex[1].length === 3 || hex[1].length === 4)) {
    return [0, 1, 2].map((i) => parseInt(hex[1][i] + hex[1][i], 16));
  }
  if (hex && hex[1].length >= 6) return [0, 2, 4].map((i) => parseInt(hex[1].slice(i, i + 2), 16));
  const numbers = t.match(/-?\d+(?:\.\d+)?/g);
  if (numbers && numbers.length >= 3) return numbers.slice(0, 3).map(Number);
  return [128, 128, 128];
}

const toHex = (v) =>
  Math.round(Math.min(255, Math.max(0, v)))
    .toString(16)
    .padStart(2, '0');

export function mixColours(a, b, t) {
  const ca = parseColour(a);
  const cb = parseColour(b);
  return `#${ca.map((v, i) => toHex(v + (cb[i] - v) * t)).join('')}`;
}

export function rgbaText(colour, alpha) {
  const [r, g, b] = parseColour(colour);
  return `rgba(${r}, ${g}, ${b}, ${alpha})`;
}

export function isLightBackground(colour) {
  const [r, g, b] = parseColour(colour);
  return 0.2126 * r + 0.7152 * g + 0.0722 * b > 140;
}

// The scene palette from explicit colours, the defaults filling the gaps.
export function makePalette(colours = {}) {
  const p = { ...k_default_palette };
  for (const key of k_palette_keys) if (colours[key]) p[key] = colours[key];
  p.light = isLightBackground(p.bg);
  p.rgb = parseColour;
  p.rgba = rgbaText;
  p.mix = mixColours;
  return p;
}

// The root element's own properties first, then its computed style.
export function readPalette(root = globalThis.document?.documentElement) {
  const computed = root && typeof globalThis.getComputedStyle === 'function' ? globalThis.getComputedStyle(root) : null;
  const colours = {};
  for (const key of k_palette_keys) {
    const prop = k_palette_props[key];
    colours[key] = (root?.style?.getPropertyValue(prop) || '').trim() || (computed?.getPropertyValue(prop) || '').trim();
  }
  return makePalette(colours);
}

export const paletteKey = (p) => k_palette_keys.map((k) => p[k]).join('|');

const between = (random, lo, hi) => lo + random() * (hi - lo);

export const codeGlyphs = 'ｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿﾀﾁﾂﾃﾄ0123456789ABCDEF<>/\\=+*#';

export function codeScene(width, height, palette, _ctx, { cell = 16, density = 1, random = Math.random } = {}) {
  const glyph = () => codeGlyphs[Math.floor(random() * codeGlyphs.length)];
  const rows = Math.ceil(height / cell);
  const columns = Array.from({ length: Math.ceil(width / cell) }, () => ({
    row: -Math.floor(random() * rows) - 1,
    speed: between(random, 0.55, 1),
    tone: random(),
    on: random() < density,
    carry: 0,
    glyph: glyph(),
  }));
  return {
    frame(ctx, p, dt) {
      ctx.globalCompositeOperation = 'destination-out';
      ctx.fillStyle = 'rgba(0, 0, 0, 0.11)';
      ctx.fillRect(0, 0, width, height);
      ctx.globalCompositeOperation = 'source-over';
      ctx.font = `${cell - 2}px ${p.mono}`;
      ctx.textBaseline = 'top';
      const trails = [p.accent, p.mix(p.accent, p.fg, 0.4), p.mix(p.accent, p.muted, 0.5)];
      columns.forEach((col, i) => {
        if (!col.on) return;
        const trail = col.tone < 0.62 ? trails[0] : col.tone < 0.85 ? trails[1] : trails[2];
        const x = i * cell + 1;
        col.carry += col.speed * dt * 24;
        while (col.carry >= 1) {
          col.carry -= 1;
          if (col.row * cell > height) {
            if (random() < 0.06) {
              col.row = -Math.floor(random() * 8) - 1;
              col.speed = between(random, 0.55, 1);
            }
            continue;
          }
          ctx.fillStyle = trail;
          ctx.fillText(col.glyph, x, col.row * cell);
          col.row += 1;
          col.glyph = glyph();
          ctx.fillStyle = p.fg;
          ctx.fillText(col.glyph, x, col.row * cell);
        }
      });
    },
  };
}

export function rainScene(width, height, _palette, _ctx, { random = Math.random } = {}) {
  const drop = () => ({ x: random() * (width + 40), y: random() * height, v: between(random, 0.5, 1.5), lit: random() < 0.2 });
  const drops = Array.from({ length: Math.round((width * height) / 9000) + 20 }, drop);
  return {
    frame(ctx, p, dt) {
      ctx.clearRect(0, 0, width, height);
      ctx.lineWidth = 1;
      // One path per colour: a few hundred strokes cost more than two.
      for (const lit of [false, true]) {
        ctx.strokeStyle = lit ? p.rgba(p.fg, 0.28) : p.rgba(p.accent, 0.38);
        ctx.beginPath();
        for (const d of drops) {
          if (d.lit !== lit) continue;
          ctx.moveTo(d.x, d.y);
          ctx.lineTo(d.x - 2, d.y + 14 * d.v);
        }
        ctx.stroke();
      }
      for (const d of drops) {
        d.y += 9 * d.v * dt * 30;
        d.x -= 1.2 * d.v * dt * 30;
        if (d.y > height) {
          d.y = -20;
          d.x = random() * (width + 40);
        }
      }
    },
  };
}

export function starsScene(width, height, _palette, _ctx, { amount = 7, speed = 1, random = Math.random } = {}) {
  const stars = Array.from({ length: Math.max(5, Math.round(amount * 10)) }, (_, k) => ({
    x: random() * width,
    y: random() * height,
    v: between(random, 0.5, 1.5),
    k,
    tinted: random() < 0.25,
  }));
  let clock = 0;
  return {
    frame(ctx, p, dt) {
      clock += dt;
      ctx.clearRect(0, 0, width, height);
      for (const s of stars) {
        const alpha = (0.35 + 0.65 * Math.abs(Math.sin(1.1 * clock + s.k))) * 0.7;
        ctx.fillStyle = p.rgba(s.tinted ? p.accent : p.fg, alpha);
        const side = 1.6 * s.v;
        ctx.fillRect(s.x, s.y, side, side);
        s.y += 3.6 * s.v * speed * dt;
        if (s.y > height) {
          s.y = 0;
          s.x = random() * width;
        }
      }
    },
  };
}

const smoothstep = (x) => x * x * (3 - 2 * x);
const clamp01 = (x) => (x < 0 ? 0 : x > 1 ? 1 : x);

export function lavaGrid(width, height) {
  const w = 56;
  return { w, h: Math.max(24, Math.round((w * height) / width)) };
}

function defaultGridCanvas(w, h) {
  if (typeof OffscreenCanvas === 'function') return new OffscreenCanvas(w, h);
  const canvas = globalThis.document.createElement('canvas');
  canvas.width = w;
  canvas.height = h;
  return canvas;
}

/* The blob field is computed on a small grid and scaled up with smoothing:
   the blobs are soft anyway, and the cost stays the same at any canvas size. */
export function lavaScene(width, height, _palette, _ctx, { random = Math.random, gridCanvas = defaultGridCanvas } = {}) {
  const grid = lavaGrid(width, height);
  const blobs = Array.from({ length: 7 }, () => ({
    x: between(random, 0.15, 0.85),
    r: between(random, 0.09, 0.16),
    period: between(random, 16, 34),
    phase: between(random, 0, 2 * Math.PI),
    sway: between(random, 0.02, 0.08),
    swaySpeed: between(random, 0.2, 0.5),
  }));
  let clock = between(random, 0, 100);
  const aspect = height / width;
  const small = gridCanvas(grid.w, grid.h);
  const smallCtx = small.getContext('2d');
  const image = smallCtx.createImageData(grid.w, grid.h);
  const cx = new Float64Array(blobs.length);
  const cy = new Float64Array(blobs.length);
  const r2 = Float64Array.from(blobs, (b) => b.r * b.r);
  return {
    frame(ctx, p, dt) {
      clock += dt;
      blobs.forEach((b, i) => {
        cx[i] = b.x + Math.sin(clock * b.swaySpeed + b.phase) * b.sway;
        cy[i] = 0.5 + 0.42 * Math.sin((2 * Math.PI * clock) / b.period + b.phase);
      });
      const [ar, ag, ab] = p.rgb(p.accent);
      const [tr, tg, tb] = p.rgb(p.mix(p.accent, p.light ? p.bg : p.fg, 0.45));
      const data = image.data;
      let at = 0;
      for (let gy = 0; gy < grid.h; gy += 1) {
        const v = (gy + 0.5) / grid.h;
        const pool = v > 0.9 ? (v - 0.9) * 9 : 0;
        for (let gx = 0; gx < grid.w; gx += 1) {
          const u = (gx + 0.5) / grid.w;
          let field = pool;
          for (let i = 0; i < blobs.length; i += 1) {
            const du = u - cx[i];
            const dv = (v - cy[i]) * aspect;
            field += r2[i] / (du * du + dv * dv + 0.0001);
          }
          const t = clamp01((field - 1) / 2.5);
          data[at] = ar + (tr - ar) * t;
          data[at + 1] = ag + (tg - ag) * t;
          data[at + 2] = ab + (tb - ab) * t;
          data[at + 3] = 235 * smoothstep(clamp01((field - 0.7) / 0.35));
          at += 4;
        }
      }
      smallCtx.putImageData(image, 0, 0);
      ctx.clearRect(0, 0, width, height);
      const glow = ctx.createLinearGradient(0, height, 0, height * 0.35);
      glow.addColorStop(0, p.rgba(p.accent, p.light ? 0.16 : 0.22));
      glow.addColorStop(1, p.rgba(p.accent, 0));
      ctx.fillStyle = glow;
      ctx.fillRect(0, 0, width, height);
      ctx.imageSmoothingEnabled = true;
      ctx.imageSmoothingQuality = 'high';
      ctx.drawImage(small, 0, 0, width, height);
    },
  };
}

// What the root's flags say about a scene in `area`.
export function sceneFlags(root, area) {
  const has = (name) => !!root?.hasAttribute(name);
  const off = (root?.getAttribute('data-motion-off') || '').split(/\s+/).filter(Boolean);
  return {
    still: has('data-reduce-motion') || has('data-saver') || has('data-battery') || (!!area && off.includes(area)),
    light: has('data-light'),
  };
}

export function sceneRate(fps, light) {
  return light ? Math.max(8, fps / 2) : fps;
}

/* Sizes the canvas, builds the scene and either computes `warm` frames at
   once for a settled still picture, or runs the frame loop. Gives back the
   function that stops the loop. */
export function startScene({ canvas, factory, palette, width, height, ratio = 1, fps = 24, warm = 90, still, schedule, cancel }) {
  canvas.width = Math.round(width * ratio);
  canvas.height = Math.round(height * ratio);
  const ctx = canvas.getContext('2d');
  if (!ctx) return () => {};
  ctx.setTransform?.(ratio, 0, 0, ratio, 0, 0);
  const scene = factory(width, height, palette, ctx);
  const step = 1 / fps;
  if (still) {
    for (let i = 0; i < warm; i += 1) scene.frame(ctx, palette, step);
    return () => {};
  }
  const gap = 1000 / fps - 2;
  let last = null;
  let handle = null;
  const tick = (t) => {
    if (last === null) {
      scene.frame(ctx, palette, step);
      last = t;
    } else if (t - last >= gap) {
      scene.frame(ctx, palette, Math.min(0.2, (t - last) / 1000));
      last = t;
    }
    handle = schedule(tick);
  };
  handle = schedule(tick);
  return () => cancel(handle);
}

const k_flag_attributes = ['data-reduce-motion', 'data-saver', 'data-battery', 'data-motion-off', 'data-light'];

export function useScene(canvas, factory, { fps = 24, area, active = true, warm = 90, deps = [] } = {}) {
  const doc = globalThis.document;
  const root = doc?.documentElement;
  const [size, setSize] = useState({ w: 0, h: 0 });
  const [flags, setFlags] = useState(() => ({ ...sceneFlags(root, area), visible: !doc?.hidden }));
  const [palette, setPalette] = useState(() => readPalette(root));
  const factoryRef = useRef(factory);
  factoryRef.current = factory;

  useEffect(() => {
    const el = canvas?.current;
    if (!el || typeof ResizeObserver === 'undefined') return undefined;
    const measure = () => setSize({ w: el.clientWidth, h: el.clientHeight });
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    measure();
    return () => observer.disconnect();
  }, [canvas]);

  useEffect(() => {
    if (!root) return undefined;
    const readFlags = () => {
      const next = { ...sceneFlags(root, area), visible: !doc.hidden };
      setFlags((f) => (f.still === next.still && f.light === next.light && f.visible === next.visible ? f : next));
    };
    const readColours = () => {
      const next = readPalette(root);
      setPalette((p) => (paletteKey(p) === paletteKey(next) ? p : next));
    };
    const observer = new MutationObserver((records) => {
      if (records.some((r) => r.attributeName === 'style' || r.attributeName === 'data-tone')) readColours();
      if (records.some((r) => k_flag_attributes.includes(r.attributeName))) readFlags();
    });
    observer.observe(root, { attributes: true, attributeFilter: ['style', 'data-tone', ...k_flag_attributes] });
    doc.addEventListener('visibilitychange', readFlags);
    readFlags();
    readColours();
    return () => {
      observer.disconnect();
      doc.removeEventListener('visibilitychange', readFlags);
    };
  }, [area]);

  const running = flags.visible && !flags.still;
  useEffect(() => {
    const el = canvas?.current;
    if (!el) return undefined;
    if (!active) {
      el.getContext('2d')?.clearRect(0, 0, el.width, el.height);
      return undefined;
    }
    if (!size.w || !size.h || (!running && !flags.still)) return undefined;
    const ratio = flags.light ? 1 : Math.min(2, globalThis.devicePixelRatio || 1);
    return startScene({
      canvas: el,
      factory: factoryRef.current,
      palette,
      width: size.w,
      height: size.h,
      ratio,
      fps: sceneRate(fps, flags.light),
      warm,
      still: flags.still,
      schedule: (fn) => globalThis.requestAnimationFrame(fn),
      cancel: (handle) => globalThis.cancelAnimationFrame(handle),
    });
  }, [canvas, active, size.w, size.h, running, flags.still, flags.light, palette, fps, warm, ...deps]);
}
