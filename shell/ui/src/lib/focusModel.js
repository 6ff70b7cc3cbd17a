// The focus timer's arithmetic: parts, lengths, the remaining time against a clock, the count of
// finished focus parts. Times in milliseconds from the clock the caller gives.

export const k_min_minutes = 5;
export const k_max_minutes = 120;

export function initialTimer() {
  return { part: 'focus', minutes: { focus: 25, break: 5 }, remaining: 1500, endsAt: null, done: 0 };
}

const full = (t, part = t.part) => t.minutes[part] * 60;

export const running = (t) => t.endsAt !== null;

export function start(t, now) {
  return running(t) ? t : { ...t, endsAt: now + t.remaining * 1000 };
}

export function pause(t) {
  return { ...t, endsAt: null };
}

export function choose(t, part) {
  return { ...t, part, endsAt: null, remaining: full(t, part) };
}

// The remaining seconds at `now`, rounded to the nearest second, never below 0.
export function tick(t, now) {
  if (!running(t)) return t;
  return { ...t, remaining: Math.max(0, Math.round((t.endsAt - now) / 1000)) };
}

export function advance(t) {
  if (t.part === 'focus') return choose({ ...t, done: (t.done + 1) % 5 }, 'break');
  return choose(t, 'focus');
}

export function reset(t) {
  return choose(t, t.part);
}

export function adjust(t, byMinutes) {
  const minutes = Math.min(k_max_minutes, Math.max(k_min_minutes, t.minutes[t.part] + byMinutes));
  const next = { ...t, minutes: { ...t.minutes, [t.part]: minutes } };
  return running(t) ? next : { ...next, remaining: minutes * 60 };
}

export function clockText(seconds) {
  const m = Math.floor(seconds / 60);
  const s = seconds % 60;
  return `${String(m).padStart(2, '0')}:${String(s).padStart(2, '0')}`;
}

export function caption(t) {
  if (t.part === 'break') return 'take a breather';
  return running(t) ? 'stay with it' : 'ready when you are';
}

export const fraction = (t) => (full(t) > 0 ? t.remaining / full(t) : 0);

// To-do edits.
export function cleanText(text) {
  return String(text ?? '').trim();
}

export function leftText(items) {
  const left = items.filter((t) => !t.done).length;
  return left ? `${left} left` : 'all done';
}
