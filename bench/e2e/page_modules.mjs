// The shell page's pure modules against plain baselines doing the same work in the same run:
// the fuzzy filter against a case-insensitive substring filter of the same names, and a lava
// frame on a large canvas against one on a small canvas (the field is computed on a fixed grid,
// so the two should cost nearly the same). Each sample times one call; the two sides alternate.
import { fuzzyFilter } from '../../shell/ui/src/lib/fuzzy.js';
import { lavaScene, makePalette } from '../../shell/ui/src/lib/scenes.js';
import { compare } from './lib/alternate.mjs';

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
  { rounds: 1000, warm: 200, target: 10 },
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
  warm: 200,
  target: 1.5,
});

// Keeps the filters' results alive so that no side is optimised away.
if (sink < 0) console.log(sink);
