// The Stickman widget: stick figures that live their own little lives on a strip of ground, or
// spar in one of the fighting modes. Everything runs in the page; only the last shared scene is
// kept, in the window's session storage, so that a reload does not repeat it. This file draws
// the scenes; how they go on over time is lib/stickman.js's.

import { useEffect, useRef, useState } from 'preact/hooks';
import { api } from '../../lib/api.js';
import {
  chatTurn,
  fightStep,
  marshmallowColour,
  muzzlePoint,
  newFight,
  newLiving,
  stepLiving,
  stickmanOptions,
  throwScores,
  tugPull,
} from '../../lib/stickman.js';
import { joints } from '../../lib/stickmanPoses.js';
import { firstName } from '../../lib/widgetFacts.js';
import { motionReduced, useVisible } from './hooks.js';

const k_scene_key = 'vyre.together';

const k_spot_colours = ['#ff5a7a', '#ffd45a', '#5ad1ff', '#8aff7a', '#c77dff'];

// Five coloured spot lights sweep the floor from above while the figures dance.
function drawSpotLights(ctx, t, width, ground) {
  ctx.save();
  ctx.globalAlpha = 0.16;
  k_spot_colours.forEach((colour, k) => {
    const top = width * (0.1 + k * 0.2);
    const foot = top + Math.sin(t * 1.1 + k * 1.7) * width * 0.18;
    ctx.fillStyle = colour;
    ctx.beginPath();
    ctx.moveTo(top - 3, 0);
    ctx.lineTo(top + 3, 0);
    ctx.lineTo(foot + 26, ground);
    ctx.lineTo(foot - 26, ground);
    ctx.closePath();
    ctx.fill();
  });
  ctx.globalAlpha = 0.5;
  k_spot_colours.forEach((colour, k) => {
    const foot = width * (0.1 + k * 0.2) + Math.sin(t * 1.1 + k * 1.7) * width * 0.18;
    ctx.fillStyle = colour;
    ctx.beginPath();
    ctx.ellipse(foot, ground, 26, 3, 0, 0, Math.PI * 2);
    ctx.fill();
  });
  ctx.restore();
}

// Notes rise above each dancer and fade as they go.
function drawNotes(ctx, t, figures, ground, inks) {
  ctx.save();
  ctx.font = '13px Inter, sans-serif';
  ctx.textAlign = 'center';
  for (const f of figures) {
    for (let k = 0; k < 2; k += 1) {
      const u = (t * 0.6 + k * 0.5 + f.lane * 0.27) % 1;
      ctx.globalAlpha = 1 - u;
      ctx.fillStyle = inks[f.lane];
      ctx.fillText(k ? '♫' : '♪', f.x + (k ? 16 : -16) + Math.sin(u * 6) * 4, ground - 78 - u * 30);
    }
  }
  ctx.restore();
}

function drawFigure(ctx, fig, ground, ink) {
  const j = joints(fig.x, ground, fig.facing, fig.pose);
  ctx.strokeStyle = ink;
  ctx.fillStyle = ink;
  ctx.lineWidth = 3;
  ctx.lineCap = 'round';
  ctx.lineJoin = 'round';
  const line = (...pts) => {
    ctx.beginPath();
    ctx.moveTo(pts[0].x, pts[0].y);
    for (const p of pts.slice(1)) ctx.lineTo(p.x, p.y);
    ctx.stroke();
  };
  line(j.hip, j.shoulder);
  line(j.shoulder, j.lE, j.lH);
  line(j.shoulder, j.rE, j.rH);
  line(j.hip, j.lK, j.lFt);
  line(j.hip, j.rK, j.rFt);
  ctx.beginPath();
  ctx.arc(j.head.x, j.head.y, 9.5, 0, Math.PI * 2);
  ctx.stroke();
  // The face: eyes (closed when blinking, asleep or calm) and a mouth by mood.
  const fx = j.head.x + 3 * fig.facing;
  const closed = fig.blink || fig.mood === 'sleepy' || fig.mood === 'calm';
  ctx.lineWidth = 1.6;
  for (const dx of [-3, 3]) {
    if (closed) line({ x: fx + dx - 1.5, y: j.head.y - 2 }, { x: fx + dx + 1.5, y: j.head.y - 2 });
    else {
      ctx.beginPath();
      ctx.arc(fx + dx, j.head.y - 2, 1.2, 0, Math.PI * 2);
      ctx.fill();
    }
  }
  ctx.beginPath();
  if (fig.mood === 'sad') ctx.arc(fx, j.head.y + 5, 3, Math.PI * 1.15, Math.PI * 1.85);
  else if (fig.mood === 'surprised') ctx.arc(fx, j.head.y + 4, 1.8, 0, Math.PI * 2);
  else if (fig.mood === 'neutral' || fig.mood === 'focused' || fig.mood === 'effort') {
    ctx.moveTo(fx - 2.5, j.head.y + 4);
    ctx.lineTo(fx + 2.5, j.head.y + 4);
  } else ctx.arc(fx, j.head.y + 2, 3, Math.PI * 0.15, Math.PI * 0.85);
  ctx.stroke();
  ctx.lineWidth = 3;
  return j;
}

function bubble(ctx, text, x, y, width, ink, bg) {
  ctx.font = '12px Inter, sans-serif';
  const w = Math.min(width - 8, ctx.measureText(text).width + 16);
  const left = Math.max(4, Math.min(width - w - 4, x - w / 2));
  const top = Math.max(2, y - 26);
  ctx.fillStyle = bg;
  ctx.strokeStyle = ink;
  ctx.lineWidth = 1;
  ctx.beginPath();
  ctx.roundRect?.(left, top, w, 20, 8);
  ctx.fill();
  ctx.stroke();
  ctx.fillStyle = ink;
  ctx.textBaseline = 'middle';
  ctx.fillText(text, left + 8, top + 10, w - 16);
}

function effectText(ctx, e, ink) {
  ctx.font = 'bold 13px Inter, sans-serif';
  ctx.fillStyle = ink;
  ctx.textAlign = 'center';
  ctx.fillText(e.text, e.x, e.y - (e.age / e.life) * 14);
  ctx.textAlign = 'left';
}
function drawLiving(ctx, state, width, height, inks, bg) {
  const ground = height - 16;
  ctx.strokeStyle = inks[0];
  ctx.globalAlpha = 0.35;
  ctx.lineWidth = 2;
  ctx.beginPath();
  ctx.moveTo(8, ground);
  ctx.lineTo(width - 8, ground);
  ctx.stroke();
  ctx.globalAlpha = 1;
  if (state.scene?.kind === 'dance') drawSpotLights(ctx, state.scene.t, width, ground);
  if (state.scene?.kind === 'campfire') {
    // Logs under the fire and one to sit on for each figure.
    ctx.fillStyle = '#7a5236';
    ctx.save();
    ctx.translate(width / 2, ground - 3);
    for (const a of [0.35, -0.35]) {
      ctx.rotate(a);
      ctx.fillRect(-14, -2.5, 28, 5);
      ctx.rotate(-a);
    }
    ctx.restore();
    for (const f of state.figures) {
      ctx.beginPath();
      ctx.roundRect?.(f.x - 14, ground - 15, 28, 15, 5);
      ctx.fill();
    }
    ctx.fillStyle = '#ffd45a';
    ctx.beginPath();
    ctx.moveTo(width / 2 - 6, ground - 2);
    ctx.quadraticCurveTo(width / 2, ground - 18 - 3 * Math.sin(state.clock * 11), width / 2 + 6, ground - 2);
    ctx.fill();
    ctx.globalCompositeOperation = 'destination-over';
    ctx.fillStyle = '#ff9a3c';
    ctx.beginPath();
    ctx.moveTo(width / 2 - 10, ground);
    ctx.quadraticCurveTo(width / 2, ground - 30 - 4 * Math.sin(state.clock * 9), width / 2 + 10, ground);
    ctx.fill();
    ctx.globalCompositeOperation = 'source-over';
  }
  const scene = state.scene;
  if (scene?.kind === 'catch') {
    // The ball flies between the figures in 1.5-second passes: 0, 1 (and 0, 1, 2, 1 with three).
    const order = state.figures.length === 2 ? [0, 1] : [0, 1, 2, 1];
    const pass = Math.floor(scene.t / 1.5);
    const u = (scene.t % 1.5) / 1.5;
    const from = state.figures[order[pass % order.length]];
    const to = state.figures[order[(pass + 1) % order.length]];
    ctx.fillStyle = '#e0605a';
    ctx.beginPath();
    ctx.arc(from.x + (to.x - from.x) * u, ground - 60 - Math.sin(u * Math.PI) * 40, 5, 0, Math.PI * 2);
    ctx.fill();
  }
  if (scene?.kind === 'tug') {
    // The rope runs between the outermost figures' hands, a red tie marking its middle.
    const xs = state.figures.map((f) => f.x);
    const tug = tugPull(scene.t, state.seed);
    const y = ground - 44 + tug.fall * 20;
    ctx.strokeStyle = '#b08a5a';
    ctx.lineWidth = 2.5;
    ctx.beginPath();
    ctx.moveTo(Math.min(...xs) + 14, y);
    ctx.lineTo(Math.max(...xs) - 14, y);
    ctx.stroke();
    ctx.fillStyle = '#e0605a';
    ctx.fillRect(width / 2 + tug.offset - 2, y - 6, 4, 12);
    ctx.globalAlpha = 0.35;
    ctx.fillStyle = inks[0];
    ctx.fillRect(width / 2 - 1, ground - 6, 2, 6);
    ctx.globalAlpha = 1;
  }
  if (scene?.kind === 'chat') {
    const chat = chatTurn(scene.t, state.figures.length);
    if (chat.highFive) {
      const [a, b] = chat.pair.map((i) => state.figures[i]);
      ctx.font = 'bold 12px Inter, sans-serif';
      ctx.fillStyle = inks[1];
      ctx.textAlign = 'center';
      ctx.fillText('HIGH FIVE!', (a.x + b.x) / 2, ground - 96);
      ctx.textAlign = 'left';
    }
  }
  if (scene?.kind === 'dance') drawNotes(ctx, scene.t, state.figures, ground, inks);
  for (const f of state.figures) {
    if (!state.scene && !f.walking) drawProps(ctx, f, ground, inks[0], state.seed);
    const j = drawFigure(ctx, f, ground, inks[f.lane]);
    if (!state.scene && !f.walking) drawHeld(ctx, f, j, inks[0]);
    if (scene?.kind === 'campfire') drawMarshmallow(ctx, j.rH, { x: width / 2, y: ground - 26 }, marshmallowColour(scene.t), inks[0]);
    if (f.say) bubble(ctx, f.say.text, j.head.x, j.head.y - 12, width, inks[0], bg);
  }
}

// What an activity holds in its hands, drawn over the figure where the hands are.
function drawHeld(ctx, f, j, ink) {
  ctx.save();
  ctx.strokeStyle = ink;
  ctx.lineWidth = 1.5;
  if (f.activity === 'coffee') {
    ctx.fillStyle = '#f2f2f2';
    ctx.beginPath();
    ctx.roundRect?.(j.rH.x - 4, j.rH.y - 7, 8, 9, 2);
    ctx.fill();
    ctx.stroke();
  } else if (f.activity === 'guitar') {
    const body = { x: (j.hip.x + j.rH.x) / 2 + f.facing * 2, y: j.hip.y - 6 };
    const head = muzzlePoint(body, j.lH, 6);
    ctx.strokeStyle = '#7a5236';
    ctx.lineWidth = 2.5;
    ctx.beginPath();
    ctx.moveTo(body.x, body.y);
    ctx.lineTo(head.x, head.y);
    ctx.stroke();
    ctx.fillStyle = '#c07a3c';
    ctx.strokeStyle = ink;
    ctx.lineWidth = 1.2;
    ctx.beginPath();
    ctx.ellipse(body.x, body.y, 9, 7, 0, 0, Math.PI * 2);
    ctx.fill();
    ctx.stroke();
  } else if (f.activity === 'gaming') {
    ctx.fillStyle = '#3b3f45';
    ctx.beginPath();
    ctx.roundRect?.((j.lH.x + j.rH.x) / 2 - 6, (j.lH.y + j.rH.y) / 2 - 3, 12, 6, 2);
    ctx.fill();
  }
  ctx.restore();
}

// A stick from the hand towards the fire, the marshmallow on its end browning as the scene goes on.
function drawMarshmallow(ctx, hand, fire, colour, ink) {
  const dx = fire.x - hand.x;
  const dy = fire.y - hand.y;
  const dist = Math.hypot(dx, dy) || 1;
  const len = Math.max(16, Math.min(44, dist - 12));
  const end = { x: hand.x + (dx / dist) * len, y: hand.y + (dy / dist) * len };
  ctx.save();
  ctx.strokeStyle = '#7a5236';
  ctx.lineWidth = 1.5;
  ctx.beginPath();
  ctx.moveTo(hand.x, hand.y);
  ctx.lineTo(end.x, end.y);
  ctx.stroke();
  ctx.fillStyle = colour;
  ctx.strokeStyle = ink;
  ctx.lineWidth = 1;
  ctx.beginPath();
  ctx.roundRect?.(end.x - 4, end.y - 3.5, 8, 7, 2.5);
  ctx.fill();
  ctx.stroke();
  ctx.restore();
}

// The things an activity uses, drawn behind the figure.
function drawProps(ctx, f, ground, ink, seed) {
  const x = f.x;
  const d = f.facing;
  ctx.save();
  ctx.strokeStyle = ink;
  ctx.fillStyle = ink;
  ctx.lineWidth = 2;
  const t = f.t;
  switch (f.activity) {
    case 'basketball': {
      const hoop = x + d * 70;
      ctx.beginPath();
      ctx.moveTo(hoop + d * 12, ground);
      ctx.lineTo(hoop + d * 12, ground - 80);
      ctx.lineTo(hoop, ground - 80);
      ctx.stroke();
      ctx.strokeStyle = '#e0605a';
      ctx.beginPath();
      ctx.ellipse(hoop - d * 8, ground - 78, 9, 3, 0, 0, Math.PI * 2);
      ctx.stroke();
      const cycle = Math.floor(t / 4.4);
      const u = (t - cycle * 4.4) / 1.6;
      const scores = throwScores(seed, cycle);
      let bx;
      let by;
      if (u < 1) {
        bx = x + d * (10 + u * 52);
        by = ground - 62 - Math.sin(u * Math.PI) * 40 + u * 20;
      } else {
        const v = Math.min(1, (u - 1) / 1.2);
        bx = scores ? hoop - d * 8 : x + d * (62 + v * 40);
        by = scores ? ground - 78 + v * 70 : ground - 80 + v * 70 - Math.sin(v * Math.PI) * 20;
        if (scores && v < 0.5) {
          ctx.font = 'bold 11px Inter, sans-serif';
          ctx.fillStyle = ink;
          ctx.fillText('SWISH!', hoop - 20, ground - 92);
        }
      }
      ctx.fillStyle = '#f08a3c';
      ctx.beginPath();
      ctx.arc(bx, by, 5, 0, Math.PI * 2);
      ctx.fill();
      break;
    }
    case 'football': {
      const cycle = Math.floor(t / 6.8);
      const drop = cycle % 3 === 2 && t - cycle * 6.8 > 5;
      const by = drop ? ground - 5 : ground - 12 - Math.abs(Math.sin(t * 6)) * 26;
      ctx.fillStyle = '#f2f2f2';
      ctx.beginPath();
      ctx.arc(x + d * 12, by, 5, 0, Math.PI * 2);
      ctx.fill();
      ctx.stroke();
      break;
    }
    case 'study':
    case 'gaming':
    case 'read':
    case 'tv':
    case 'guitar':
      ctx.fillRect(x - 14, ground - 15, 28, 3);
      ctx.fillRect(x - 12, ground - 15, 2, 15);
      ctx.fillRect(x + 10, ground - 15, 2, 15);
      if (f.activity === 'study') {
        ctx.fillRect(x + d * 22, ground - 30, 34 * d, 3);
        ctx.fillStyle = '#e8c45a';
        ctx.fillRect(x + d * 46, ground - 44, 6 * d, 14);
      } else if (f.activity === 'read') {
        ctx.fillStyle = '#e0605a';
        ctx.fillRect(x + d * 10, ground - 44, 10 * d, 12);
      } else if (f.activity === 'tv' || f.activity === 'gaming') {
        ctx.strokeRect(x + d * 46, ground - 44, 32 * d, 22);
        if (f.activity === 'gaming' && Math.floor(t / 5) % 3 === 2) {
          ctx.font = '6px Inter, sans-serif';
          ctx.fillText('GAME OVER', d > 0 ? x + 48 : x - 78, ground - 31);
        }
      } else {
        ctx.fillText(['♪', '♫'][Math.floor(t * 2) % 2], x + d * 18, ground - 50 - (t * 10) % 20);
      }
      break;
    case 'sleep':
      ctx.fillRect(x - 34, ground - 8, 68, 4);
      ctx.fillRect(x - 34, ground - 14, 4, 14);
      ctx.font = '11px Inter, sans-serif';
      for (let k = 0; k < 3; k += 1) {
        const rise = ((t * 8 + k * 10) % 30);
        ctx.globalAlpha = 1 - rise / 30;
        ctx.fillText('z', x - d * 30 + k * 5, ground - 28 - rise);
      }
      break;
    case 'coffee':
      ctx.globalAlpha = 0.5;
      ctx.beginPath();
      ctx.moveTo(x + d * 14, ground - 60);
      ctx.quadraticCurveTo(x + d * 18, ground - 68 - Math.sin(t * 3) * 3, x + d * 14, ground - 76);
      ctx.stroke();
      break;
    case 'yoga':
      ctx.fillStyle = 'rgba(108, 192, 112, .6)';
      ctx.fillRect(x - 30, ground - 2, 60, 3);
      break;
    case 'jog':
    case 'jacks':
    case 'skip':
      ctx.fillStyle = 'rgba(120, 180, 255, .8)';
      ctx.beginPath();
      ctx.arc(x + 8, ground - 66 + ((t * 30) % 12), 1.6, 0, Math.PI * 2);
      ctx.fill();
      break;
    default:
      break;
  }
  ctx.restore();
}

// Gear: gloves and a headband, a helmet with sword and shield, or a helmet with a rifle. Weapons
// follow the forearm, so they swing with the blow.
function drawGear(ctx, mode, j, facing, ink) {
  ctx.save();
  ctx.lineCap = 'round';
  if (mode === 'fists') {
    ctx.strokeStyle = '#e0605a';
    ctx.lineWidth = 2.5;
    ctx.beginPath();
    ctx.arc(j.head.x, j.head.y, 9.5, Math.PI * 1.1, Math.PI * 1.9);
    ctx.stroke();
    ctx.beginPath();
    ctx.moveTo(j.head.x - facing * 8, j.head.y - 5);
    ctx.lineTo(j.head.x - facing * 15, j.head.y - 1);
    ctx.stroke();
    ctx.fillStyle = '#e0605a';
    for (const hand of [j.lH, j.rH]) {
      ctx.beginPath();
      ctx.arc(hand.x, hand.y, 3.8, 0, Math.PI * 2);
      ctx.fill();
    }
    ctx.restore();
    return;
  }
  ctx.fillStyle = mode === 'military' ? '#6b7a4a' : '#8a8f98';
  ctx.beginPath();
  ctx.arc(j.head.x, j.head.y - 1.5, 10.8, Math.PI, 0);
  ctx.fill();
  if (mode === 'medieval') {
    const tip = muzzlePoint(j.lE, j.lH, 28);
    ctx.strokeStyle = '#c9ced6';
    ctx.lineWidth = 2.5;
    ctx.beginPath();
    ctx.moveTo(j.lH.x, j.lH.y);
    ctx.lineTo(tip.x, tip.y);
    ctx.stroke();
    const guard = muzzlePoint(j.lE, j.lH, 3);
    ctx.strokeStyle = '#7a5236';
    ctx.beginPath();
    ctx.moveTo(guard.x - 3, guard.y - 3);
    ctx.lineTo(guard.x + 3, guard.y + 3);
    ctx.stroke();
    ctx.fillStyle = '#8a5a36';
    ctx.strokeStyle = ink;
    ctx.lineWidth = 1.2;
    ctx.beginPath();
    ctx.roundRect?.(j.rH.x - 4, j.rH.y - 9, 8, 18, 3);
    ctx.fill();
    ctx.stroke();
  } else {
    const muzzle = muzzlePoint(j.lE, j.lH, 18);
    const stock = muzzlePoint(j.lH, j.lE, 2);
    ctx.strokeStyle = '#3b3f45';
    ctx.lineWidth = 3;
    ctx.beginPath();
    ctx.moveTo(stock.x, stock.y);
    ctx.lineTo(muzzle.x, muzzle.y);
    ctx.stroke();
  }
  ctx.restore();
}

// A short star of fire at the muzzle, shrinking over its 0.08 seconds.
function drawMuzzleFlash(ctx, x, y, dir, left) {
  const r = 4 + 6 * left;
  ctx.save();
  ctx.translate(x, y);
  ctx.scale(dir, 1);
  ctx.fillStyle = '#ffb347';
  ctx.beginPath();
  for (let k = 0; k < 10; k += 1) {
    const a = -Math.PI / 2 + (k * Math.PI) / 5;
    const len = k % 2 ? r * 0.45 : r * (k === 2 ? 1.6 : 1);
    ctx.lineTo(Math.cos(a) * len, Math.sin(a) * len);
  }
  ctx.closePath();
  ctx.fill();
  ctx.fillStyle = '#fff3c4';
  ctx.beginPath();
  ctx.arc(0, 0, r * 0.35, 0, Math.PI * 2);
  ctx.fill();
  ctx.restore();
}

function drawFight(ctx, fight, width, height, inks, bg) {
  const ground = height - 16;
  ctx.strokeStyle = inks[0];
  ctx.globalAlpha = 0.35;
  ctx.lineWidth = 2;
  ctx.beginPath();
  ctx.moveTo(8, ground);
  ctx.lineTo(width - 8, ground);
  ctx.stroke();
  ctx.globalAlpha = 1;
  const d = fight.dummy;
  if (d) {
    ctx.save();
    ctx.translate(d.x, ground);
    ctx.rotate(d.angle);
    ctx.strokeStyle = inks[0];
    ctx.lineWidth = 3;
    ctx.beginPath();
    ctx.moveTo(0, 0);
    ctx.lineTo(0, -30);
    ctx.stroke();
    ctx.fillStyle = '#b07a4a';
    ctx.beginPath();
    ctx.roundRect?.(-11, -78, 22, 50, 9);
    ctx.fill();
    if (fight.mode === 'military') {
      ctx.strokeStyle = '#fff';
      ctx.beginPath();
      ctx.arc(0, -58, 6, 0, Math.PI * 2);
      ctx.stroke();
      ctx.fillStyle = '#222';
      for (const h of d.holes) {
        ctx.beginPath();
        ctx.arc(0, h.dy - ground, 1.4, 0, Math.PI * 2);
        ctx.fill();
      }
    }
    ctx.restore();
  }
  for (const f of fight.fighters) {
    f.mood = f.state === 'hit' || f.state === 'down' ? 'sad' : f.state === 'win' ? 'excited' : f.state === 'attack' ? 'effort' : 'focused';
    const ink = inks[f.i];
    const j = drawFigure(ctx, f, ground, ink);
    drawGear(ctx, fight.mode, j, f.facing, ink);
    if (fight.fighters.length > 1 && f.state !== 'down' && f.state !== 'up') {
      ctx.globalAlpha = f.hp >= 100 ? 0.25 : 0.9;
      ctx.fillStyle = ink;
      ctx.fillRect(f.x - 14, j.head.y - 20, 28 * (f.hp / 100), 3);
      ctx.globalAlpha = 1;
    }
    if (f.say) bubble(ctx, f.say.text, j.head.x, j.head.y - 24, width, inks[0], bg);
  }
  for (const s of fight.shots) {
    if (s.flash > 0) drawMuzzleFlash(ctx, s.fx, s.fy, s.dir, s.flash / 0.08);
    ctx.fillStyle = '#e8c45a';
    ctx.fillRect(s.x - 3, s.y - 1, 6, 2);
  }
  for (const e of fight.effects) effectText(ctx, e, inks[0]);
  if (fight.fighters.length > 1) {
    ctx.font = '11px Inter, sans-serif';
    fight.fighters.forEach((f, i) => {
      ctx.fillStyle = inks[i];
      ctx.fillText(`${f.ko} KO`, width - 50, 14 + i * 13);
    });
  }
}

/* ---------- The widget ---------- */

function sessionStore() {
  return {
    get: () => {
      try {
        return globalThis.sessionStorage?.getItem(k_scene_key) ?? null;
      } catch {
        return null;
      }
    },
    set: (v) => {
      try {
        globalThis.sessionStorage?.setItem(k_scene_key, v);
      } catch {
        // The next reload may repeat the scene; nothing else is lost.
      }
    },
  };
}

function readInks() {
  const css = globalThis.getComputedStyle?.(globalThis.document.documentElement);
  const v = (name, fallback) => css?.getPropertyValue(name).trim() || fallback;
  return { inks: [v('--fg', '#222'), v('--accent', '#1793d1'), '#ff8a7a'], bg: v('--surface', '#fff') };
}

export function Stickman({ settings }) {
  const options = stickmanOptions(settings.buddy);
  const box = useRef(null);
  const canvas = useRef(null);
  const [size, setSize] = useState({ w: 0, h: 0 });
  const [name, setName] = useState('you');
  const visible = useVisible();
  const sim = useRef(null);

  useEffect(() => {
    let live = true;
    api.controlState().then((s) => live && setName(firstName(s?.user)), () => {});
    return () => {
      live = false;
    };
  }, []);

  useEffect(() => {
    const el = box.current;
    if (!el) return undefined;
    const measure = () => setSize({ w: el.clientWidth, h: el.clientHeight });
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(measure);
    observer?.observe(el);
    measure();
    return () => observer?.disconnect();
  }, []);

  // A new set-up whenever the count or mode changes, and for fights whenever the stage does.
  useEffect(() => {
    if (!size.w) return;
    sim.current = options.fighting ? { fight: newFight(options.count, options.mode, size.w) } : { living: newLiving(options.count, size.w, Math.random) };
  }, [options.count, options.mode, options.fighting, options.fighting ? size.w : 0, options.fighting ? size.h : 0, size.w > 0]);

  // Resizing the living stage keeps the figures and their targets on it.
  useEffect(() => {
    const living = sim.current?.living;
    if (!living) return;
    for (const f of living.figures) {
      f.x = Math.max(46, Math.min(size.w - 46, f.x));
      f.target = Math.max(46, Math.min(size.w - 46, f.target));
    }
  }, [size.w]);

  useEffect(() => {
    const el = canvas.current;
    if (!el || !size.w || !size.h || !sim.current) return undefined;
    const ratio = globalThis.devicePixelRatio || 1;
    el.width = Math.round(size.w * ratio);
    el.height = Math.round(size.h * ratio);
    const ctx = el.getContext('2d');
    if (!ctx) return undefined;
    const store = sessionStore();
    const frame = (dt) => {
      ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
      ctx.clearRect(0, 0, size.w, size.h);
      const { inks, bg } = readInks();
      const s = sim.current;
      if (s.fight) {
        s.fight.ground = size.h - 16;
        fightStep(s.fight, dt, size.w, Math.random);
        drawFight(ctx, s.fight, size.w, size.h, inks, bg);
      } else {
        stepLiving(s.living, dt, size.w, name, Math.random, store);
        drawLiving(ctx, s.living, size.w, size.h, inks, bg);
      }
    };
    if (motionReduced() || !visible) {
      frame(0);
      return undefined;
    }
    let last = null;
    let handle = requestAnimationFrame(function tick(t) {
      frame(last === null ? 0 : Math.min(0.1, (t - last) / 1000));
      last = t;
      handle = requestAnimationFrame(tick);
    });
    return () => cancelAnimationFrame(handle);
  }, [size.w, size.h, visible, name, options.count, options.mode]);

  return (
    <div class="stickman" ref={box}>
      <canvas ref={canvas} class="stickman-canvas" />
    </div>
  );
}
