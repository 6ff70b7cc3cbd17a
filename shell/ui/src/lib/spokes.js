// The ring spectrum around the player's cover: 64 spokes from bands 0 to 15,
// mirrored left and right, the first pointing up and the rest clockwise.

const k_spokes = 64;

export function ringSpokes(bands, width, height = width) {
  const cx = width / 2;
  const cy = height / 2;
  const inner = 0.36 * width;
  const out = [];
  for (let t = 0; t < k_spokes; t += 1) {
    const raw = Array.isArray(bands) ? Number(bands[Math.floor((t < 32 ? t : 63 - t) / 2)]) : 0;
    const value = Number.isFinite(raw) ? raw : 0;
    const angle = (t / k_spokes) * 2 * Math.PI - Math.PI / 2;
    const length = 4 + value * width * 0.12;
    const cos = Math.cos(angle);
    const sin = Math.sin(angle);
    out.push({
      x1: cx + cos * inner,
      y1: cy + sin * inner,
      x2: cx + cos * (inner + length),
      y2: cy + sin * (inner + length),
      alpha: 0.35 + value * 0.65,
    });
  }
  return out;
}

// The stroke colour: the page's accent, or the default blue without one.
export function ringColour(accent) {
  const text = typeof accent === 'string' ? accent.trim() : '';
  return text || '#1793d1';
}

export function drawRing(ctx, bands, width, height, accent) {
  ctx.clearRect(0, 0, width, height);
  ctx.strokeStyle = ringColour(accent);
  ctx.lineCap = 'round';
  ctx.lineWidth = 3;
  for (const s of ringSpokes(bands, width, height)) {
    ctx.globalAlpha = s.alpha;
    ctx.beginPath();
    ctx.moveTo(s.x1, s.y1);
    ctx.lineTo(s.x2, s.y2);
    ctx.stroke();
  }
  ctx.globalAlpha = 1;
}

// The seek bar's range and value: a duration of 0 (a live stream) disables it at 0 of 1.
export function seekRange(state) {
  const duration = Number(state?.duration) || 0;
  const position = Number(state?.position) || 0;
  return {
    max: Math.max(1, duration),
    value: duration > 0 ? Math.min(position, duration) : position,
    disabled: duration === 0,
  };
}
