// The starry background: twinkling stars and now and then a shooting star; still stars when
// the system asks for reduced motion.

function makeStars(w, h) {
  return Array.from({ length: 90 }, () => ({
    x: Math.random() * w,
    y: Math.random() * h,
    r: 0.2 + Math.random() * 1.2,
    phase: Math.random() * 6.28,
    speed: 0.3 + Math.random() * 0.8,
  }));
}

export function startSky(canvas) {
  if (!canvas || !canvas.getContext) return;
  const ctx = canvas.getContext('2d');
  const still = window.matchMedia && window.matchMedia('(prefers-reduced-motion: reduce)').matches;
  let stars = [];
  let w = 0;
  let h = 0;
  let shooting = null;

  const draw = (t) => {
    ctx.clearRect(0, 0, w, h);
    for (const s of stars) {
      ctx.globalAlpha = still ? 0.7 : 0.35 + 0.5 * Math.abs(Math.sin(s.phase + (t / 1000) * s.speed));
      ctx.fillStyle = '#dfe8ff';
      ctx.beginPath();
      ctx.arc(s.x, s.y, s.r, 0, Math.PI * 2);
      ctx.fill();
    }
    ctx.globalAlpha = 1;
    if (still) return;
    if (!shooting && Math.random() < 0.004) {
      shooting = { x: w * (0.2 + Math.random() * 0.8), y: Math.random() * h * 0.3, n: 0 };
    }
    if (shooting) {
      const k = shooting.n / 40;
      const hx = shooting.x - 160 * k;
      const hy = shooting.y + 70 * k;
      const g = ctx.createLinearGradient(hx, hy, hx + 60, hy - 26);
      g.addColorStop(0, 'rgba(255,255,255,0.9)');
      g.addColorStop(1, 'rgba(255,255,255,0)');
      ctx.globalAlpha = 1 - k;
      ctx.strokeStyle = g;
      ctx.lineWidth = 1.4;
      ctx.beginPath();
      ctx.moveTo(hx, hy);
      ctx.lineTo(hx + 60, hy - 26);
      ctx.stroke();
      ctx.globalAlpha = 1;
      if (++shooting.n >= 40) shooting = null;
    }
  };

  const size = () => {
    const ratio = window.devicePixelRatio || 1;
    w = canvas.clientWidth;
    h = canvas.clientHeight;
    canvas.width = Math.round(w * ratio);
    canvas.height = Math.round(h * ratio);
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    stars = makeStars(w, h);
    if (still) draw(0);
  };
  size();
  window.addEventListener('resize', size);
  if (still) return;
  const frame = (t) => {
    draw(t);
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
}
