// Builds the setup page into a folder: index.html, setup.css and setup.js.
//
//   node build.mjs <outdir>

import { copyFileSync, existsSync, mkdirSync, rmSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));

// The page carries no bridge of its own: the framework injects its script interface as a global.
export async function build({ outdir }) {
  let esbuild;
  try {
    esbuild = await import('esbuild');
  } catch {
    throw new Error('esbuild is not installed in setup/ui/node_modules; run ./vyre setup first.');
  }
  if (!existsSync(join(here, 'node_modules', 'preact'))) {
    throw new Error('preact is not installed in setup/ui/node_modules; run ./vyre setup first.');
  }
  outdir = resolve(outdir);
  rmSync(outdir, { recursive: true, force: true });
  mkdirSync(outdir, { recursive: true });
  const common = { bundle: true, minify: true, target: ['chrome102'], charset: 'utf8', legalComments: 'none', logLevel: 'silent', absWorkingDir: here };
  await esbuild.build({
    ...common,
    entryPoints: [join(here, 'src', 'setup.jsx')],
    outfile: join(outdir, 'setup.js'),
    format: 'iife',
    jsx: 'automatic',
    jsxImportSource: 'preact',
  });
  await esbuild.build({ ...common, entryPoints: [join(here, 'src', 'setup.css')], outfile: join(outdir, 'setup.css') });
  copyFileSync(join(here, 'src', 'index.html'), join(outdir, 'index.html'));
  return outdir;
}

if (process.argv[1] && import.meta.url === pathToFileURL(resolve(process.argv[1])).href) {
  const outdir = process.argv[2];
  if (!outdir) {
    console.error('usage: node build.mjs <outdir>');
    process.exitCode = 2;
  } else {
    try {
      await build({ outdir });
    } catch (e) {
      const text = e && Array.isArray(e.errors) ? e.errors.map((x) => x.text).join('\n') : e.message;
      console.error(`setup/ui build: ${text}`);
      process.exitCode = 1;
    }
  }
}
