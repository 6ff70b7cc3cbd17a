// The Stickman widget's figures: the rest pose, the pose each activity, dance, guard and move
// gives over time, and where a pose puts the joints of a figure standing at a spot.

export const k_rest = { torso: 0, head: 0, lA: 14, lF: 8, rA: -14, rF: -8, lT: 7, lS: 4, rT: -7, rS: -4, lift: 0, lie: 0 };
export const ease = (u) => (u < 0.5 ? 2 * u * u : 1 - (-2 * u + 2) ** 2 / 2);
const rad = (d) => (d * Math.PI) / 180;

export function blend(from, to, u) {
  const out = {};
  for (const k of Object.keys(k_rest)) out[k] = from[k] + (to[k] - from[k]) * u;
  return out;
}

// The pose an activity gives at `t` seconds into it; joints it does not name keep the rest pose.
// Angles run forward from hanging down, so a forearm at +110 over its upper arm lifts the hand.
const k_seated = { lT: 90, lS: -90, rT: 90, rS: -90, lift: -12 };
export function activityPose(id, t) {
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

export const fullPose = (partial) => ({ ...k_rest, ...partial });

// The three dance styles: pointing up and down in turns, stiff robot ticks, and bouncing with both arms up.
export function dancePose(style, t) {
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

export function joints(x, ground, facing, pose) {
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

export function fighterPose(f, clock, mode) {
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
