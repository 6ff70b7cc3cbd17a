// What every program's page build shares: the framework's bridge, the fonts
// converted from the system's font packages, the plugins that resolve them
// and the entry page. Programs import this by its place in the tree; it
// imports nothing from npm, so it needs no node_modules of its own (each
// program hands its esbuild the plugins).

import { execFile } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, rmSync, statSync } from 'node:fs';
import { basename, dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

const here = dirname(fileURLToPath(import.meta.url));
const run = promisify(execFile);

export const k_bridge = resolve(here, '../js/bridge.js');

// The fonts the pages carry, from the system's font packages.
export const k_fonts = [
  { out: 'inter-400-normal', dirs: ['opentype/inter', 'truetype/inter'], file: 'Inter-Regular' },
  { out: 'inter-500-normal', dirs: ['opentype/inter', 'truetype/inter'], file: 'Inter-Medium' },
  { out: 'inter-600-normal', dirs: ['opentype/inter', 'truetype/inter'], file: 'Inter-SemiBold' },
  { out: 'jetbrains-mono-400-normal', dirs: ['truetype/jetbrains-mono'], file: 'JetBrainsMono-Regular' },
  { out: 'jetbrains-mono-600-normal', dirs: ['truetype/jetbrains-mono'], file: 'JetBrainsMono-SemiBold' },
];

export class BuildError extends Error {}

function fontSource(font, fontRoot) {
  for (const dir of font.dirs) {
    for (const ext of ['.otf', '.ttf']) {
      const path = join(fontRoot, dir, font.file + ext);
      if (existsSync(path)) return path;
    }
  }
  throw new BuildError(
    `The font file ${font.file} was not found under ${fontRoot}; install the packages fonts-inter and fonts-jetbrains-mono.`,
  );
}

// woff2_compress writes its output beside its input, so each font is copied
// into the work folder first. A font newer than its source is reused.
export async function convertFonts(workDir, fontRoot = '/usr/share/fonts') {
  const fontDir = join(workDir, 'fonts');
  mkdirSync(fontDir, { recursive: true });
  await Promise.all(
    k_fonts.map(async (font) => {
      const source = fontSource(font, fontRoot);
      const target = join(fontDir, `${font.out}.woff2`);
      if (existsSync(target) && statSync(target).mtimeMs >= statSync(source).mtimeMs) return;
      const ext = source.slice(source.lastIndexOf('.'));
      const copy = join(fontDir, font.out + ext);
      copyFileSync(source, copy);
      try {
        await run('woff2_compress', [copy]);
      } catch (e) {
        const why = e.code === 'ENOENT' ? 'woff2_compress is not installed (Debian package woff2)' : e.message;
        throw new BuildError(`Converting ${basename(source)} to WOFF2 failed: ${why}`);
      } finally {
        rmSync(copy, { force: true });
      }
      if (!existsSync(target)) throw new BuildError(`woff2_compress wrote no ${basename(target)}.`);
    }),
  );
  return fontDir;
}

// The page every window loads: one entry script and one style sheet.
// `preload`, when given, is a classic script that runs as soon as it has loaded, beside the entry
// module and the modules that one imports.
export function indexHtml(script, style, title, preload = null) {
  return [
    '<!doctype html>',
    '<html lang="en">',
    '  <head>',
    '    <meta charset="UTF-8" />',
    '    <meta name="viewport" content="width=device-width, initial-scale=1.0" />',
    `    <title>${title}</title>`,
    ...(preload ? [`    <script async src="/${preload}"></script>`] : []),
    `    <script type="module" crossorigin src="/${script}"></script>`,
    `    <link rel="stylesheet" crossorigin href="/${style}">`,
    '  </head>',
    '  <body>',
    '    <div id="root"></div>',
    '  </body>',
    '</html>',
    '',
  ].join('\n');
}

// fonts.css names each face as vyre-font:<name>.woff2, found among the converted fonts.
export function fontPlugin(fontDir) {
  return {
    name: 'vyre-font',
    setup(build) {
      build.onResolve({ filter: /^vyre-font:/ }, (args) => {
        const path = join(fontDir, args.path.slice('vyre-font:'.length));
        if (!existsSync(path)) return { errors: [{ text: `The font ${args.path} is not among the converted fonts.` }] };
        return { path };
      });
    },
  };
}

// The entry script imports the framework's bridge by its place in the tree;
// tests build against a recording bridge of their own.
export function bridgePlugin(bridge) {
  return {
    name: 'vyre-bridge',
    setup(build) {
      build.onResolve({ filter: /framework\/js\/bridge\.js$/ }, () => ({ path: bridge }));
    },
  };
}
