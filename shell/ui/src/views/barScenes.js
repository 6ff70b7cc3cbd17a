// The bar's canvas backgrounds. Each factory takes (width, height, palette,
// ctx, {random}) and gives a scene whose frame(ctx, palette, dt) draws one
// frame, like the page's shared scenes.

import { codeScene } from '../lib/scenes.js';

const tau = Math.PI * 2;

export function barStarsScene(width, height, _palette, _ctx, { random = Math.random } = {}) {
  const stars = Array.from({ length: Math.max(1, Math.round(width / 14)) }, (_, k) => ({
    x: random() * width,
    y: random() * height,
    v: 0.4 + random() * 0.8,
    k,
    tinted: random() < 0.3,
  }));
  let clock = 0;
  let shooting = null;
  return {
    frame(ctx, p, dt) {
      clock += dt;
      ctx.clearRect(0, 0, width, height);
      for (const s of stars) {
        ctx.fillStyle = p.rgba(s.tinted ? p.accent : p.fg, 0.2 + 0.6 * Math.abs(Math.sin(1.3 * clock + s.k)));
        ctx.fillRect(s.x, s.y, 1.4, 1.4);
        s.x -= 6 * s.v * dt;
        if (s.x < 0) s.x = width;
      }
      if (!shooting && random() < dt * 0.08) shooting = { x: random() * width, y: 0, life: 0 };
      if (shooting) {
        shooting.life += dt;
        shooting.x += 320 * dt;
        shooting.y += 60 * dt;
        ctx.strokeStyle = p.rgba(p.fg, Math.max(0, 0.8 - shooting.life));
        ctx.beginPath();
        ctx.moveTo(shooting.x, shooting.y);
        ctx.lineTo(shooting.x - 24, shooting.y - 4.5);
        ctx.stroke();
        if (shooting.life > 0.8 || shooting.y > height) shooting = null;
      }
    },
  };
}

export const barCodeScene = (width, height, palette, ctx, { random = Math.random } = {}) =>
  codeScene(width, height, palette, ctx, { cell: 10, density: 0.8, random });

export function auroraScene(width, height) {
  let clock = 0;
  return {
    frame(ctx, p, dt) {
      clock += dt;
      ctx.clearRect(0, 0, width, height);
      ctx.globalCompositeOperation = 'lighter';
      const violet = p.mix(p.accent, '#9a5cff', 0.5);
      [p.accent, violet, p.accent].forEach((colour, band) => {
        ctx.beginPath();
        for (let x = 0; x <= width; x += 8) {
          const y = height * (0.5 + 0.3 * Math.sin(x / (90 + band * 40) + clock * (0.6 + band * 0.25) + band));
          if (x === 0) ctx.moveTo(x, y);
          else ctx.lineTo(x, y);
        }
        ctx.lineWidth = height * 0.45;
        ctx.strokeStyle = p.rgba(colour, 0.16);
        ctx.stroke();
      });
      ctx.globalCompositeOperation = 'source-over';
    },
  };
}

export function firefliesScene(width, height, _palette, _ctx, { random = Math.random } = {}) {
  const flies = Array.from({ length: Math.max(1, Math.round(width / 40)) }, () => ({
    x: random() * width,
    y: random() * height,
    a: random() * tau,
    phase: random() * tau,
  }));
  let clock = 0;
  return {
    frame(ctx, p, dt) {
      clock += dt;
      ctx.clearRect(0, 0, width, height);
      for (const f of flies) {
        f.a += (random() - 0.5) * dt * 3;
        f.x = (f.x + Math.cos(f.a) * 14 * dt + width) % width;
        f.y = Math.min(height, Math.max(0, f.y + Math.sin(f.a) * 8 * dt));
        const glow = 0.3 + 0.7 * Math.abs(Math.sin(clock * 1.6 + f.phase));
        ctx.fillStyle = p.rgba(p.accent, 0.12 * glow);
        ctx.beginPath();
        ctx.arc(f.x, f.y, 5, 0, tau);
        ctx.fill();
        ctx.fillStyle = p.rgba(p.accent, 0.8 * glow);
        ctx.beginPath();
        ctx.arc(f.x, f.y, 1.4, 0, tau);
        ctx.fill();
      }
    },
  };
}

export function wavesScene(width, height) {
  let clock = 0;
  return {
    frame(ctx, p, dt) {
      clock += dt;
      ctx.clearRect(0, 0, width, height);
      for (let w = 0; w < 3; w += 1) {
        ctx.beginPath();
        ctx.moveTo(0, height);
        for (let x = 0; x <= width; x += 6) {
          const y = height * (0.55 + 0.12 * w) + Math.sin(x / (60 + w * 25) + clock * (1 + w * 0.4)) * height * 0.12;
          ctx.lineTo(x, y);
        }
        ctx.lineTo(width, height);
        ctx.closePath();
        ctx.fillStyle = p.rgba(p.accent, 0.12 + w * 0.05);
        ctx.fill();
      }
    },
  };
}

// Key → [factory, frames per second]; "clean" is drawn by the style sheet.
export const barScenes = Object.freeze({
  stars: [barStarsScene, 30],
  code: [barCodeScene, 20],
  aurora: [auroraScene, 30],
  fireflies: [firefliesScene, 30],
  waves: [wavesScene, 30],
});
