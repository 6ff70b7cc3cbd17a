// What the preview popup keeps between events: the payload with a closed
// window dropped, and the thumbnail boxes it reports.

// The payload without one window; null once none is left.
export function withoutWindow(payload, hwnd) {
  if (!payload) return null;
  const wins = payload.wins.filter((w) => w.hwnd !== hwnd);
  return wins.length ? { ...payload, wins } : null;
}

// One slot per window whose box is mounted, in the payload's order, in CSS
// pixels relative to the viewport.
export function slotsFor(wins, boxes) {
  const slots = [];
  for (const w of wins) {
    const box = boxes.get(w.hwnd);
    if (!box) continue;
    const r = box.getBoundingClientRect();
    slots.push({ hwnd: w.hwnd, x: r.left, y: r.top, w: r.width, h: r.height });
  }
  return slots;
}
