// The common frame rule of the real-time games: the time since the last frame counts at most
// 0.05 s (a hidden or stalled page must not make the game jump), cut into equal sub-steps no
// longer than the game's limit, so fast objects cannot pass through thin ones.

export const k_maxFrame = 0.05;
export const k_subStep = 1 / 120;

// Runs `step(h)` for every sub-step of a frame `elapsed` seconds long; answers the time advanced.
export function advanceFrame(elapsed, step, { maxFrame = k_maxFrame, subStep = k_subStep } = {}) {
  const dt = Math.min(maxFrame, Math.max(0, Number.isFinite(elapsed) ? elapsed : 0));
  if (dt <= 0) return 0;
  const count = subStep > 0 ? Math.ceil(dt / subStep - 1e-9) : 1;
  const h = dt / count;
  for (let i = 0; i < count; i += 1) step(h);
  return dt;
}

// Ages the short-lived marks of a frame (bursts, points shown) by its time, counted at most
// `k_maxFrame` as the game itself; answers the marks still showing.
export function ageMarks(marks, elapsed) {
  const dt = Math.min(elapsed, k_maxFrame);
  for (const m of marks) m.t -= dt;
  return marks.filter((m) => m.t > 0);
}
