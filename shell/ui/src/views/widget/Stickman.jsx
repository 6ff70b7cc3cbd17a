// The Stickman widget: stick figures that live their own little lives on a strip of ground, or
// spar in one of the fighting modes. Everything runs in the page; only the last shared scene is
// kept, in the window's session storage, so that a reload does not repeat it.

import { useEffect, useRef, useState } from 'preact/hooks';
import { api } from '../../lib/api.js';
import {
  activityTarget,
  chatTurn,
  chooseMove,
  danceStyle,
  dummyStep,
  fightSetup,
  k_activities,
  k_loser_lines,
  k_scene_lines,
  k_taunts,
  k_training,
  k_winner_lines,
  landBlow,
  marshmallowColour,
  muzzlePoint,
  nextActivity,
  nextScene,
  pickLine,
  sayLine,
  scenePlaces,
  sceneWait,
  stickmanOptions,
  thoughtDelay,
  thoughtLine,
  throwScores,
  tugPull,
  tugWins,
} from '../../lib/stickman.js';
import { firstName } from '../../lib/widgetFacts.js';
import { motionReduced, useVisible } from './hooks.js';

const k_rest = { torso: 0, head: 0, lA: 14, lF: 8, rA: -14, rF: -8, lT: 7, lS: 4, rT: -7, rS: -4, lift: 0, lie: 0 };
const k_scene_key = 'vyre.together';
const ease = (u) => (u < 0.5 ? 2 * u * u : 1 - (-2 * u + 2) ** 2 / 2);
const rad = (d) => (d * Math.PI) / 180;

function blend(from, to, u) {
  const out = {};
  for (const k of Object.keys(k_rest)) out[k] = from[k] + (to[k] - from[k]) * u;
  return out;
}

// The pose an activity gives at `t` seconds into it; joints it does not name keep the rest pose.
// Angles run forward from hanging down, so a forearm at +110 over its upper arm lifts the hand.
const k_seated = { lT: 90, lS: -90, rT: 90, rS: -90, lift: -12 };
function activityPose(id, t) {
  const s = Math.sin(t * 6);
  switch (id) {
    case 'walk':
      return { lT: 25 * s, rT: -25 * s, lS: 10 + 10 * Math.max(0, s), rS: 10 + 10 * Math.max(0, -s), lA: -20 * s, rA: 20 * s };
    case 'jog': {
      const r = Math.sin(t * 9);
      return { torso: 8, lT: 35 * r, rT: -35 * r, lS: 20 + 25 * Math.max(0, -r), rS: 20 + 25 * Math.max(0, r), lA: -40 * r, lF: 80, rA: 40 * r, rF: 80, lift: 2 * Math.abs(r) };
    }
    case 'jacks': {
      const u = (Math.sin(t * 7) + 1) / 2;
      return { lA: 20 + 140 * u, lF: 0, rA: -20 - 140 * u, rF: 0, lT: 6 + 18 * u, rT: -6 - 18 * u, lS: 0, rS: 0, lift: 3 * u };
    }
    case 'skip': {
      const hop = Math.abs(Math.sin(t * 5));
      return { lift: 6 * hop, lA: 30, lF: 40, rA: 25, rF: 45, lT: 10 + 10 * hop, lS: 20, rT: -5, rS: 25 };
    }
    case 'basketball': {
      // The throw opens the cycle with both arms up; the hands follow through, then the figure
      // crouches with the next ball at its chest.
      const p = t % 4.4;
      if (p < 0.4) return { lA: 160, lF: 10, rA: 155, rF: 15, lift: 4, torso: 4 };
      if (p < 1.8) return { lA: 115, lF: 20, rA: 110, rF: 25, torso: 2 };
      if (p > 3.7) return { lA: 40, lF: 100, rA: 35, rF: 105, lT: 20, lS: -10, rT: 10, rS: -5, lift: -4 };
      return { lA: 30, lF: 20, rA: 20, rF: 20 };
    }
    case 'football':
      return { rT: 25 + 30 * Math.max(0, s), rS: -10, lA: 40, lF: 20, rA: -35, rF: 10, torso: -3 };
    case 'study':
      return { ...k_seated, torso: 10, head: 14, lA: 60, lF: 20, rA: 55, rF: 25 + 6 * Math.sin(t * 9) };
    case 'gaming':
      return { ...k_seated, torso: 6, lA: 40, lF: 80 + 4 * Math.sin(t * 13), rA: 35, rF: 85 + 4 * Math.cos(t * 11) };
    case 'read':
      return { ...k_seated, torso: 4, head: 14, lA: 40, lF: 110, rA: 35, rF: 115 };
    case 'tv':
      return { ...k_seated, torso: -10, lA: 30, lF: 50, rA: 25, rF: 55 };
    case 'sleep':
      return { lie: 1, lA: 10, lF: 0, rA: -10, rF: 0, lT: 4, rT: -4, lS: 6, rS: 0 };
    case 'guitar':
      return { ...k_seated, torso: 6, head: 10, lA: 70, lF: 60, rA: 20, rF: 100 + 18 * Math.sin(t * 10) };
    case 'coffee': {
      // A sip now and then: the mug comes up to the mouth and the head tips back.
      const sip = Math.max(0, Math.sin(t * 0.9)) ** 3;
      return { rA: 30 + 25 * sip, rF: 110 + 25 * sip, head: -8 * sip, lA: 10, lF: 10 };
    }
    case 'yoga': {
      // Tree pose: palms together before the chest, one foot against the standing knee.
      const sway = Math.sin(t * 0.8) * 2;
      return { lA: 25, lF: 115, rA: 30, rF: 110, rT: 50, rS: -111, lT: 0, lS: 0, torso: sway };
    }
    case 'wave':
      return { rA: 150, rF: 25 * s, lA: 10, lF: 10 };
    default:
      return {};
  }
}

const fullPose = (partial) => ({ ...k_rest, ...partial });

// The three dance styles: pointing up and down in turns, stiff robot ticks, and bouncing with both arms up.
function dancePose(style, t) {
  if (style === 'disco') {
    const k = (Math.sin(t * Math.PI * 2) + 1) / 2;
    return { lA: 20 + 135 * k, lF: 60 - 60 * k, rA: -155 + 135 * k, rF: -60 * k, torso: 6 - 12 * k, lT: 4 + 10 * k, rT: -14 + 10 * k, lift: 2 * k };
  }
  if (style === 'robot') {
    const tick = Math.floor(t * 4) % 4;
    const up = tick % 2 === 0;
    return { lA: 90, lF: up ? 90 : 0, rA: 90, rF: up ? 0 : 90, head: tick < 2 ? 12 : -12, torso: 0, lT: 4, rT: -4, lS: 0, rS: 0 };
  }
  const wave = Math.sin(t * 5);
  return { lA: 145 + 20 * wave, lF: 10, rA: -145 + 20 * wave, rF: -10, lift: 5 * Math.abs(Math.sin(t * 5)), lS: 12, rS: 12, lT: 10, rT: -10 };
}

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

/* ---------- Drawing ---------- */

function joints(x, ground, facing, pose) {
  const f = facing;
  const hip = { x, y: ground - 27 - pose.lift };
  const along = (from, deg, len) => ({ x: from.x + Math.sin(rad(deg)) * len * f, y: from.y + Math.cos(rad(deg)) * len });
  const up = (from, deg, len) => ({ x: from.x + Math.sin(rad(deg)) * len * f, y: from.y - Math.cos(rad(deg)) * len });
  const shoulder = up(hip, pose.torso, 25);
  const head = up(shoulder, pose.torso + pose.head / 2, 11.5);
  const lE = along(shoulder, pose.lA + pose.torso, 12);
  const lH = along(lE, pose.lA + pose.lF + pose.torso, 11);
  const rE = along(shoulder, pose.rA + pose.torso, 12);
  const rH = along(rE, pose.rA + pose.rF + pose.torso, 11);
  const lK = along(hip, pose.lT, 14);
  const lFt = along(lK, pose.lT + pose.lS, 14);
  const rK = along(hip, pose.rT, 14);
  const rFt = along(rK, pose.rT + pose.rS, 14);
  const all = { hip, shoulder, head, lE, lH, rE, rH, lK, lFt, rK, rFt };
  if (pose.lie) {
    const a = rad(-90 * f * pose.lie);
    const c = Math.cos(a);
    const s = Math.sin(a);
    for (const k of Object.keys(all)) {
      const dx = all[k].x - hip.x;
      const dy = all[k].y - hip.y;
      all[k] = { x: hip.x + dx * c - dy * s, y: hip.y + dx * s + dy * c + pose.lie * 14 };
    }
  }
  return all;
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

/* ---------- The living scene ---------- */

function newLiving(count, width, random) {
  return {
    figures: Array.from({ length: count }, (_, lane) => {
      const activity = nextActivity(null, random);
      return {
        lane,
        x: 56 + ((lane + 1) / (count + 1)) * Math.max(0, width - 112),
        facing: 1,
        activity,
        walking: true,
        target: activityTarget(k_activities[activity].spot, lane, width, random),
        t: 0,
        pose: { ...k_rest },
        from: { ...k_rest },
        blendT: 1,
        blendDur: 0.4,
        thoughtIn: thoughtDelay(lane, random),
        say: null,
        blinkIn: 2.4 + random() * 3,
        blink: false,
        mood: 'happy',
      };
    }),
    scene: null,
    sceneIn: sceneWait(true, random),
    clock: 0,
    seed: Math.floor(random() * 10),
  };
}

function startActivity(fig, width, random) {
  fig.activity = nextActivity(fig.activity, random);
  fig.target = activityTarget(k_activities[fig.activity].spot, fig.lane, width, random);
  fig.walking = Math.abs(fig.target - fig.x) > 6;
  fig.t = 0;
  fig.from = { ...fig.pose };
  fig.blendT = 0;
  fig.blendDur = 0.4;
}

function stepLiving(state, dt, width, name, random, store) {
  state.clock += dt;
  const { figures } = state;
  if (figures.length > 1) {
    if (state.scene) {
      state.scene.t += dt;
      if (state.scene.t >= state.scene.nextLine) {
        const sp = figures[state.scene.speaker % figures.length];
        sp.say = { text: pickLine(k_scene_lines[state.scene.kind], random), left: 2.6 };
        state.scene.speaker += 1;
        state.scene.nextLine = state.scene.t + 3 + random() * 2;
      }
      if (state.scene.t >= 18) {
        state.scene = null;
        state.sceneIn = sceneWait(false, random);
        for (const f of figures) startActivity(f, width, random);
      }
    } else {
      state.sceneIn -= dt;
      if (state.sceneIn <= 0) {
        const kind = nextScene(store.get(), random);
        store.set(kind);
        state.scene = { kind, t: 0, nextLine: 1.2, speaker: 0 };
        const places = scenePlaces(kind, figures.length, width);
        figures.forEach((f, i) => {
          f.x = places[i];
          f.baseX = places[i];
          f.facing = f.x < width / 2 ? 1 : -1;
          f.walking = false;
          f.from = { ...f.pose };
          f.blendT = 0;
          f.blendDur = 0.5;
          f.say = null;
        });
      }
    }
  }
  for (const f of figures) {
    f.t += dt;
    f.blendT += dt;
    f.blinkIn -= dt;
    if (f.blinkIn <= 0) {
      f.blink = true;
      if (f.blinkIn <= -0.14) {
        f.blink = false;
        f.blinkIn = 2.4 + random() * 3;
      }
    }
    if (f.say) {
      f.say.left -= dt;
      if (f.say.left <= 0) f.say = null;
    }
    let target;
    if (state.scene) {
      const s = state.scene;
      const u = s.t;
      if (s.kind === 'dance') target = dancePose(danceStyle(f.lane, u), u + f.lane * 0.3);
      else if (s.kind === 'tug') {
        // The whole line moves with the rope; the winners cheer once it is theirs, the others fall.
        const tug = tugPull(u, state.seed);
        f.x = f.baseX + tug.offset;
        const wins = tugWins(f.baseX, width / 2, tug.side);
        const pulling = { torso: -18 - 8 * tug.pull, lA: 75, rA: 70, lF: -15, rF: -10, lT: 22, lS: -6, rT: -14, rS: 4 };
        if (wins && tug.fall > 0) target = { lA: 165, lF: 10, rA: -165, rF: -10, lift: 3 * Math.abs(Math.sin(u * 8)) };
        else if (!wins && tug.fall > 0) target = { ...pulling, lie: tug.fall, lA: 150, rA: 150 };
        else target = pulling;
        target.mood = wins ? 'excited' : tug.fall > 0 ? 'surprised' : 'effort';
      }
      else if (s.kind === 'campfire') {
        target = { lT: 90, lS: -90, rT: 90, rS: -90, lift: -12, torso: 8, lA: 40, lF: -50, rA: 72 + 4 * Math.sin(u * 1.3 + f.lane), rF: -14, mood: 'calm' };
        if (u > 13) target.mood = 'happy';
      }
      else if (s.kind === 'catch') target = (u + f.lane * 0.75) % 1.5 < 0.4 ? { lA: 120, rA: -120 } : { lA: 40, lF: -60, rA: -40, rF: 60 };
      else {
        // The talking pair face each other; a figure sitting out the turn looks on from its side.
        const chat = chatTurn(u, figures.length);
        const partner = chat.pair.includes(f.lane) ? figures[chat.pair.find((i) => i !== f.lane)] : null;
        f.facing = Math.sign((partner ? partner.x : width / 2) - f.x) || f.facing;
        if (partner && chat.highFive) target = { rA: 125, rF: -5, torso: 8 };
        else if (partner) target = { lA: 20, lF: 40, rA: 30, rF: 60 * Math.max(0, Math.sin(u * 3 + f.lane)) };
        else target = { lA: 15, lF: 90, rA: 15, rF: 90, head: 6 };
      }
      f.mood = target.mood ?? 'excited';
      delete target.mood;
    } else {
      f.thoughtIn -= dt;
      if (f.thoughtIn <= 0 && !f.say) {
        f.say = { text: sayLine(thoughtLine(f.activity, f.walking, random), name), left: 5.2 };
        f.thoughtIn = thoughtDelay(f.lane, random);
      }
      if (f.walking) {
        const dir = Math.sign(f.target - f.x);
        f.facing = dir || f.facing;
        f.x += dir * Math.min(Math.abs(f.target - f.x), 42 * dt);
        target = activityPose('walk', f.t);
        f.mood = 'happy';
        if (Math.abs(f.target - f.x) < 0.5) {
          f.walking = false;
          f.facing = f.x < width / 2 ? 1 : -1;
          f.t = 0;
          f.from = { ...f.pose };
          f.blendT = 0;
        }
      } else {
        target = activityPose(f.activity, f.t);
        f.mood = f.activity === 'sleep' ? 'sleepy' : f.activity === 'yoga' ? 'calm' : f.activity === 'study' ? 'focused' : 'happy';
        if (f.activity === 'basketball') {
          const cycle = Math.floor(f.t / 4.4);
          const phase = f.t - cycle * 4.4;
          if (phase > 1.6) f.mood = throwScores(state.seed, cycle) ? 'excited' : 'sad';
        }
        if (f.t >= k_activities[f.activity].duration) startActivity(f, width, random);
      }
    }
    // Solo figures breathe with torso and hips, figures in a shared scene a little less.
    const shared = Boolean(state.scene);
    const breathe = Math.sin((state.clock * 2 * Math.PI) / (shared ? 3.4 : 3.6));
    const goal = fullPose({ ...target, torso: (target.torso ?? 0) + (shared ? 0.6 : 0.8) * breathe, lift: (target.lift ?? 0) + (shared ? 0 : 0.35) * breathe });
    f.pose = f.blendT < f.blendDur ? blend(f.from, goal, ease(f.blendT / f.blendDur)) : goal;
  }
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

/* ---------- The fighting scene ---------- */

function newFight(count, mode, width) {
  const { xs, dummy } = fightSetup(count, mode, width);
  return {
    mode,
    fighters: xs.map((x, i) => ({
      i,
      x,
      facing: x < width / 2 ? 1 : -1,
      hp: 100,
      ko: 0,
      ammo: 6,
      state: 'guard',
      stateT: 0,
      speed: 0,
      cool: 0.8 + 0.3 * i,
      remarkIn: 2 + 3 * i,
      move: null,
      landed: false,
      say: null,
      pose: { ...k_rest },
    })),
    dummy: dummy === null ? null : { x: dummy, angle: 0, speed: 0, holes: [] },
    shots: [],
    effects: [],
    clock: 0,
  };
}

function setState(f, state) {
  f.from = { ...f.pose };
  f.state = state;
  f.stateT = 0;
}

function fightStep(fight, dtRaw, width, random) {
  const dt = Math.min(0.05, dtRaw);
  fight.clock += dt;
  const { fighters, dummy, mode } = fight;
  const effect = (text, x, y, life = 0.7) => fight.effects.push({ text, x, y, age: 0, life });
  const say = (f, text) => {
    f.say = { text, left: 2.6 };
  };
  const standing = (f) => f.state !== 'down' && f.state !== 'up';
  for (const f of fighters) {
    f.x += f.speed * dt;
    f.speed *= Math.exp(-7 * dt);
    if (f.x < 28 || f.x > width - 28) {
      f.x = Math.max(28, Math.min(width - 28, f.x));
      f.speed = 0;
    }
    f.stateT += dt;
    f.cool -= dt;
    f.remarkIn -= dt;
    if (f.say) {
      f.say.left -= dt;
      if (f.say.left <= 0) f.say = null;
    }
    if (f.pendingSay && (f.pendingSay.at -= dt) <= 0) {
      say(f, f.pendingSay.text);
      f.pendingSay = null;
    }
    if (f.pendingWin && (f.pendingWin.at -= dt) <= 0) {
      setState(f, 'win');
      say(f, pickLine(k_winner_lines, random));
      f.pendingWin = null;
    }
    const after = { down: [2.6, 'up'], up: [0.7, 'guard'], hit: [0.38, 'guard'], win: [1.6, 'guard'], block: [0.45, 'guard'], duck: [0.45, 'guard'], reload: [1.3, 'guard'] };
    if (after[f.state] && f.stateT >= after[f.state][0]) {
      if (f.state === 'up') {
        f.hp = 100;
        f.cool = 0.6;
      }
      if (f.state === 'reload') f.ammo = 6;
      setState(f, after[f.state][1]);
    }
    if (f.state === 'attack') {
      const m = f.move;
      if (!f.landed && f.stateT >= m.duration * m.impact) {
        f.landed = true;
        land(fight, f, width, random, effect, say);
      }
      if (f.stateT >= m.duration) {
        setState(f, 'guard');
        f.move = null;
        f.cool = mode === 'military' ? 0.4 + random() * 0.45 : 0.25 + random() * 0.5;
      }
    }
    if (f.state === 'guard' || f.state === 'walk') {
      const others = fighters.filter((o) => o !== f && standing(o));
      const target = dummy ? { x: dummy.x } : others.sort((a, b) => Math.abs(a.x - f.x) - Math.abs(b.x - f.x))[0];
      if (target) {
        const gap = target.x - f.x;
        if (Math.abs(gap) > 4) f.facing = Math.sign(gap);
        const dist = Math.abs(gap);
        if (mode === 'military') {
          const [near, far] = dummy ? [180, 300] : [130, 270];
          if (dist < near) {
            f.x -= f.facing * 58 * dt;
            f.state = 'walk';
          } else if (dist > far) {
            f.x += f.facing * 62 * dt;
            f.state = 'walk';
          } else f.state = 'guard';
          if (f.cool <= 0) {
            if (f.ammo <= 0) {
              setState(f, 'reload');
              if (random() < 0.6) say(f, 'Reloading!');
            } else {
              f.ammo -= 1;
              f.move = chooseMove(mode, random);
              f.aim = random() * 18 - 4;
              f.landed = false;
              setState(f, 'attack');
            }
          }
        } else {
          f.nextMove = f.nextMove ?? chooseMove(mode, random);
          const speed = mode === 'fists' ? 88 : 72;
          if (dist > f.nextMove.range - 4) {
            f.x += f.facing * speed * dt;
            f.state = 'walk';
          } else if (dist < 14) {
            f.x -= f.facing * 60 * dt;
            f.state = 'walk';
          } else {
            f.state = 'guard';
            if (f.cool <= 0) {
              f.move = f.nextMove;
              f.nextMove = null;
              f.landed = false;
              setState(f, 'attack');
            }
          }
        }
      } else f.state = 'guard';
      if (f.remarkIn <= 0 && !f.say) {
        say(f, pickLine(dummy ? k_training[mode] : k_taunts[mode], random));
        f.remarkIn = 7 + random() * 6;
      }
    }
  }
  // Shots fly, hit the dummy or a fighter, or leave the stage.
  for (const s of fight.shots) {
    s.x += s.dir * 620 * dt;
    s.flash -= dt;
    if (dummy && Math.abs(s.x - dummy.x) <= 8) {
      s.gone = true;
      dummy.holes = [...dummy.holes, { dy: s.y }].slice(-8);
      dummy.speed += 0.8 * s.dir;
      effect(Math.abs(s.y - (fight.ground - 58)) <= 5 ? 'BULLSEYE!' : '✦', dummy.x, s.y);
      continue;
    }
    for (const f of fighters) {
      if (f === s.from || !standing(f)) continue;
      const ahead = (f.x - s.x) * s.dir;
      if (!s.dodges.has(f) && ahead >= 0 && ahead <= 110 && (f.state === 'guard' || f.state === 'walk')) {
        s.dodges.set(f, random() < 0.22);
        if (s.dodges.get(f)) setState(f, 'duck');
      }
      if (Math.abs(f.x - s.x) <= 7 && f.state !== 'duck') {
        s.gone = true;
        strike(fight, s.from, f, s.move, random, effect, say);
        break;
      }
    }
    if (s.x < -40 || s.x > width + 40) s.gone = true;
  }
  fight.shots = fight.shots.filter((s) => !s.gone);
  // Fighters too close are pushed apart.
  for (let a = 0; a < fighters.length; a += 1) {
    for (let b = a + 1; b < fighters.length; b += 1) {
      const d = fighters[b].x - fighters[a].x;
      if (Math.abs(d) < 16) {
        const push = (16 - Math.abs(d)) / 2;
        const dir = Math.sign(d) || 1;
        fighters[a].x -= push * dir;
        fighters[b].x += push * dir;
      }
    }
  }
  if (dummy) {
    const next = dummyStep(dummy.angle, dummy.speed, dt);
    dummy.angle = next.angle;
    dummy.speed = next.speed;
  }
  for (const e of fight.effects) e.age += dt;
  fight.effects = fight.effects.filter((e) => e.age < e.life);
  // A change of state blends into its pose over 0.14 seconds.
  for (const f of fighters) {
    const goal = fighterPose(f, fight.clock, mode);
    f.pose = f.from && f.stateT < 0.14 ? blend(f.from, goal, ease(f.stateT / 0.14)) : goal;
  }
}

function strike(fight, attacker, victim, move, random, effect, say) {
  const out = landBlow({ mode: fight.mode, move, attackerFacing: attacker.facing, victim, random });
  victim.speed = out.speed;
  if (out.outcome === 'block') {
    setState(victim, 'block');
    effect(out.text, victim.x, fight.ground - 60);
    return;
  }
  if (out.outcome === 'duck') {
    setState(victim, 'duck');
    effect(out.text, victim.x, fight.ground - 60);
    return;
  }
  victim.hp = out.hp;
  effect(out.text, victim.x, fight.ground - 60);
  if (out.outcome === 'ko') {
    setState(victim, 'down');
    attacker.ko += 1;
    effect('K.O.!', victim.x, fight.ground - 80, 1.4);
    if (random() < 0.7) victim.pendingSay = { at: 0.4, text: pickLine(k_loser_lines, random) };
    attacker.pendingWin = { at: 0.15 };
  } else setState(victim, 'hit');
}

function land(fight, f, width, random, effect, say) {
  const { move, mode } = { move: f.move, mode: fight.mode };
  if (mode === 'military') {
    const j = joints(f.x, fight.ground, f.facing, fighterPose(f, fight.clock, fight.mode));
    const muzzle = muzzlePoint(j.lE, j.lH);
    const y = muzzle.y + (random() * 2 - 1) * 1.5;
    fight.shots.push({ x: muzzle.x, y, dir: f.facing, flash: 0.08, fx: muzzle.x, fy: muzzle.y, from: f, move, dodges: new Map() });
    effect(pickLine(move.texts, random), muzzle.x, muzzle.y - 12);
    return;
  }
  const dummy = fight.dummy;
  if (dummy) {
    if (Math.abs(dummy.x - f.x) <= move.range + 14) {
      dummy.speed += (f.facing * move.knock) / 55;
      effect(mode === 'medieval' ? pickLine(['THWACK!', 'TOK!', 'THUNK!'], random) : pickLine(move.texts, random), dummy.x, fight.ground - 64);
    }
    return;
  }
  const victim = fight.fighters
    .filter((o) => o !== f && o.state !== 'down' && o.state !== 'up')
    .filter((o) => (o.x - f.x) * f.facing > -6 && Math.abs(o.x - f.x) <= move.range + 8)
    .sort((a, b) => Math.abs(a.x - f.x) - Math.abs(b.x - f.x))[0];
  if (victim) strike(fight, f, victim, move, random, effect, say);
}

// Each mode holds its own guard: fists up by the chin, sword forward behind the shield, rifle level.
const k_guards = {
  fists: { torso: 8, lA: 60, lF: -115, rA: 35, rF: -125, lT: 14, rT: -12, lS: 6, rS: 6 },
  medieval: { torso: 4, lA: 35, lF: 55, rA: 70, rF: -40, lT: 16, rT: -14, lS: 4, rS: 6 },
  military: { torso: 2, lA: 80, lF: 10, rA: 50, rF: 40, lT: 12, rT: -10, lS: 4, rS: 4 },
};

// Every move's wind-up and strike, over the guard.
const k_move_poses = {
  jab: [{ lA: 50, lF: -125 }, { lA: 90, lF: 0, torso: 12 }],
  cross: [{ rA: 25, rF: -120, torso: 0 }, { rA: 90, rF: 0, torso: 16 }],
  uppercut: [{ lA: 20, lF: -60, torso: 0, lift: -4 }, { lA: 150, lF: -40, torso: 10, lift: 2 }],
  kick: [{ rT: 40, rS: -80, torso: 0 }, { rT: 95, rS: 0, torso: -10 }],
  roundhouse: [{ rT: 60, rS: -100, torso: -8 }, { rT: 110, rS: -5, torso: -18, lift: 2 }],
  slash: [{ lA: 170, lF: -30, torso: -4 }, { lA: 80, lF: 20, torso: 14 }],
  thrust: [{ lA: 40, lF: -80, torso: -4 }, { lA: 90, lF: 0, torso: 18, lT: 30 }],
  bash: [{ rA: 40, rF: -70, torso: -4 }, { rA: 90, rF: -10, torso: 20 }],
  shoot: [{ lA: 90, lF: 0 }, { lA: 90, lF: 0, torso: -3 }],
};

function fighterPose(f, clock, mode) {
  const breathe = 0.6 * Math.sin((clock * 2 * Math.PI) / 3.2);
  const base = k_guards[mode] ?? k_guards.fists;
  const guard = { ...base, torso: base.torso + breathe };
  if (f.state === 'down') return fullPose({ lie: 1, lA: 150, rA: 160, lT: 10, rT: -10 });
  if (f.state === 'up') return fullPose({ lie: Math.max(0, 1 - f.stateT / 0.7), lA: 40, rA: 40 });
  if (f.state === 'duck') return fullPose({ ...guard, lift: -10, lT: 60, lS: -80, rT: 40, rS: -60, torso: 20 });
  if (f.state === 'hit') return fullPose({ ...guard, torso: -18, head: -20, lA: 20, rA: -30 });
  if (f.state === 'block') return fullPose({ ...guard, rA: 90, rF: -20, torso: -6 });
  if (f.state === 'win') return fullPose({ lA: 170, rA: -170, lF: 0, rF: 0, lift: 2 * Math.abs(Math.sin(f.stateT * 8)) });
  if (f.state === 'reload') return fullPose({ ...guard, lA: 40, lF: 40, rA: 20 + 20 * Math.sin(f.stateT * 9), rF: 60 });
  if (f.state === 'walk') {
    const legs = activityPose('walk', clock);
    return fullPose({ ...guard, lT: legs.lT, rT: legs.rT, lS: legs.lS, rS: legs.rS });
  }
  if (f.state === 'attack' && f.move) {
    const m = f.move;
    const [windUp, strikeUp] = k_move_poses[m.id] ?? k_move_poses.jab;
    // A shot aims a little up or down, so not every hole lands in the middle of the target.
    const aim = m.id === 'shoot' ? { lA: 90 + (f.aim ?? 0) } : {};
    const wind = fullPose({ ...guard, ...windUp, ...aim });
    const strikePose = fullPose({ ...guard, ...strikeUp, ...aim });
    const impact = m.duration * m.impact;
    const t = f.stateT;
    if (t < impact * 0.55) return blend(fullPose(guard), wind, ease(t / (impact * 0.55)));
    if (t < impact) return blend(wind, strikePose, ease((t - impact * 0.55) / (impact * 0.45)));
    const hold = impact + (m.duration - impact) * 0.35;
    if (t < hold) return strikePose;
    return blend(strikePose, fullPose(guard), ease((t - hold) / Math.max(0.001, m.duration - hold)));
  }
  return fullPose(guard);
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
