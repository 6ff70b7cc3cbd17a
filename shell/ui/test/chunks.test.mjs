import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';
import * as esbuild from 'esbuild';
import { bridgePlugin } from '../../../framework/page/build.mjs';
import { viewsPlugin } from '../build.mjs';

const ui = join(dirname(fileURLToPath(import.meta.url)), '..');
const lib = (name) => JSON.stringify(join(ui, 'src', 'lib', name));
let dir;
let outputs;

// Two views that share some modules, split the way the page's build splits.
before(async () => {
  dir = mkdtempSync(join(tmpdir(), 'vyre-chunks-'));
  writeFileSync(join(dir, 'bridge.js'), 'export const invoke = () => Promise.reject("none"); export const listen = invoke; export const currentLabel = () => "";\n');
  writeFileSync(
    join(dir, 'Bar.js'),
    `import { playSound } from ${lib('sounds.js')};\nimport { Icon } from ${lib('icons.js')};\n` +
      `import { CountUp } from ${lib('motion.js')};\nimport { useMedia, formatClock } from ${lib('live.js')};\n` +
      `import { useScene, lavaScene } from ${lib('scenes.js')};\n` +
      'export const uses = [playSound, Icon, CountUp, useMedia, formatClock, useScene, lavaScene];\nexport default function Bar() { return null; }\n',
  );
  writeFileSync(
    join(dir, 'ControlCentre.js'),
    `import { playSound } from ${lib('sounds.js')};\nimport { quickLookList, WallpaperFolderPicker } from ${lib('quickLooks.js')};\n` +
      `import { Toggle } from ${lib('ui.js')};\nimport { fuzzyFilter } from ${lib('fuzzy.js')};\n` +
      'export const uses = [playSound, quickLookList, WallpaperFolderPicker, Toggle, fuzzyFilter];\nexport default function ControlCentre() { return null; }\n',
  );
  const views = ['Bar', 'ControlCentre'].map((name) => ({ name, script: join(dir, `${name}.js`), style: null }));
  const result = await esbuild.build({
    entryPoints: [join(ui, 'src', 'index.jsx')],
    bundle: true,
    minify: true,
    write: false,
    outdir: join(dir, 'out'),
    format: 'esm',
    splitting: true,
    target: ['chrome102'],
    charset: 'utf8',
    jsx: 'automatic',
    jsxImportSource: 'preact',
    nodePaths: [join(ui, 'node_modules')],
    logLevel: 'silent',
    metafile: true,
    plugins: [bridgePlugin(join(dir, 'bridge.js')), viewsPlugin(join(ui, 'src'), views, new Map())],
  });
  outputs = result.outputFiles.map((f) => ({ path: f.path, text: f.text }));
});

after(() => rmSync(dir, { recursive: true, force: true }));

const holding = (text) => outputs.filter((o) => o.text.includes(text));

test('a shared module lands once, outside the entry script', () => {
  const entry = outputs.find((o) => o.path.endsWith('index.js'));
  assert.ok(entry, 'the entry script is built');
  // The sound catalogue is used by both views: one shared chunk holds it.
  assert.equal(holding('Start menu / launcher opens').length, 1);
  assert.ok(!entry.text.includes('Start menu / launcher opens'), 'not in the entry script');
  // The picker's text only in the control centre's part of the page, the lava field only in the bar's.
  for (const text of ['Search wallpapers', 'imageSmoothingQuality']) {
    assert.equal(holding(text).length, 1, text);
    assert.ok(!entry.text.includes(text), `${text} stays out of the entry script`);
  }
  assert.notEqual(holding('Search wallpapers')[0].path, holding('imageSmoothingQuality')[0].path);
});
