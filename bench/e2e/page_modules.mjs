// The shell page's pure modules against plain baselines doing the same work in the same run:
// the fuzzy filter against a case-insensitive substring filter of the same names, and a lava
// frame on a large canvas against one on a small canvas (the field is computed on a fixed grid,
// so the two should cost nearly the same). Each sample times one call; the two sides alternate.
import { fuzzyFilter } from '../../shell/ui/src/lib/fuzzy.js';
import { lavaScene, makePalette } from '../../shell/ui/src/lib/scenes.js';
import { rounds as take } from './lib/short.mjs';

function stats(samples) {
  const s = [...samples].sort((a, b) => a - b);
  const at = (q) => s[Math.min(s.length - 1, Math.floor(q * s.length))];
  return { median: at(0.5), p99: at(0.99) };
}

function compare(name, ours, anchor, { rounds: full = 2000, warm: fullWarm = 200, target }) {
  const rounds = take(full, 2);
  const warm = take(fullWarm, 0);
  const a = [];
  const b = [];
  for (let i = 0; i < warm; i += 1) {
    ours();
    anchor();
  }
  for (let i = 0; i < rounds; i += 1) {
    const first = i % 2 === 0;
    for (const side of first ? [0, 1] : [1, 0]) {
      const t0 = process.hrtime.bigint();
      if (side === 0) ours();
      else anchor();
      const us = Number(process.hrtime.bigint() - t0) / 1000;
      (side === 0 ? a : b).push(us);
    }
  }
  const x = stats(a);
  const y = stats(b);
  const ratio = x.median / y.median;
  const fmt = (v) => v.toFixed(1).padStart(8);
  console.log(`${name}`);
  console.log(`  ours     median ${fmt(x.median)} us   p99 ${fmt(x.p99)} us`);
  console.log(`  anchor   median ${fmt(y.median)} us   p99 ${fmt(y.p99)} us`);
  console.log(`  ratio of medians ${ratio.toFixed(2)}x (target under ${target}x): ${ratio < target ? 'met' : 'MISSED'}`);
}

// 2,000 names of the kind a Start menu holds.
function appNames() {
  const words = ['Visual', 'Studio', 'Code', 'Microsoft', 'Edge', 'Teams', 'Office', 'Word', 'Excel', 'Paint',
    'Notepad', 'Terminal', 'Power', 'Shell', 'Settings', 'Calculator', 'Camera', 'Photos', 'Steam', 'Discord',
    'Spotify', 'Blender', 'Git', 'Bash', 'Docker', 'Desktop', 'Media', 'Player', 'Control', 'Panel', 'Services',
    'Snipping', 'Tool', 'Clock', 'Maps', 'Mail', 'Calendar', 'Weather', 'Store', 'Xbox'];
  let s = 12345;
  const next = () => ((s = (s * 1103515245 + 12345) >>> 0) % words.length);
  return Array.from({ length: 2000 }, (_, i) => `${words[next()]} ${words[next()]}${i % 3 ? ` ${words[next()]}` : ''} ${i}`);
}

const names = appNames();
let sink = 0;
compare(
  'fuzzyFilter "vsc" over 2,000 names vs. case-insensitive substring filter',
  () => {
    sink += fuzzyFilter('vsc', names).length;
  },
  () => {
    const q = 'vsc';
    sink += names.filter((n) => n.toLowerCase().includes(q)).slice(0, 50).length;
  },
  { rounds: 1000, target: 10 },
);

// A context that records the calls a frame makes, as a test context does, without drawing.
function recordingContext() {
  const log = [];
  const ctx = {
    log,
    clearRect: (...a) => log.push(a),
    fillRect: (...a) => log.push(a),
    drawImage: (...a) => log.push(a),
    putImageData: (...a) => log.push(a),
    createImageData: (w, h) => ({ width: w, height: h, data: new Uint8ClampedArray(w * h * 4) }),
    createLinearGradient: (...a) => (log.push(a), { addColorStop: (...s) => log.push(s) }),
  };
  return ctx;
}

const palette = makePalette({});
const grid = () => {
  const c = recordingContext();
  return { getContext: () => c };
};
function lavaFrames(width, height) {
  const ctx = recordingContext();
  const scene = lavaScene(width, height, palette, ctx, { gridCanvas: grid });
  return () => {
    ctx.log.length = 0;
    scene.frame(ctx, palette, 1 / 24);
  };
}
compare('lavaScene frame at 2560 x 1440 vs. at 320 x 180', lavaFrames(2560, 1440), lavaFrames(320, 180), {
  rounds: 2000,
  target: 1.5,
});

// Keeps the filters' results alive so that no side is optimised away.
if (sink < 0) console.log(sink);
