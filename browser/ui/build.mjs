// Builds the browser's page into a folder: index.html and, under assets/, the
// script bundle, the style sheet and the fonts, every name fingerprinted.
//
//   node build.mjs <outdir> [--work <dir>]
//
// The fonts come from the system's font packages, converted by the pages'
// shared build; the work folder keeps them between builds.

import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { BuildError, bridgePlugin, convertFonts, fontPlugin, indexHtml, k_bridge } from '../../framework/page/build.mjs';

const here = dirname(fileURLToPath(import.meta.url));

function outputFor(metafile, entry) {
  const rel = relative(here, entry).split('\\').join('/');
  for (const [out, meta] of Object.entries(metafile.outputs)) {
    if (meta.entryPoint === rel) return out;
  }
  throw new BuildError(`The build wrote no output for ${entry}.`);
}

export async function build({ outdir, workDir, bridge = k_bridge, fontRoot }) {
  let esbuild;
  try {
    esbuild = await import('esbuild');
  } catch {
    throw new BuildError('esbuild is not installed in browser/ui/node_modules; run ./vyre setup first.');
  }
  outdir = resolve(outdir);
  const fontDir = await convertFonts(resolve(workDir), fontRoot);
  rmSync(outdir, { recursive: true, force: true });
  mkdirSync(join(outdir, 'assets'), { recursive: true });
  const entryScript = join(here, 'src', 'index.jsx');
  const mainSheet = join(here, 'src', 'styles', 'index.css');
  const result = await esbuild.build({
    bundle: true,
    minify: true,
    target: ['chrome102'],
    charset: 'utf8',
    legalComments: 'none',
    logLevel: 'silent',
    metafile: true,
    absWorkingDir: here,
    entryPoints: [entryScript, mainSheet],
    outdir,
    entryNames: 'assets/[name]-[hash]',
    assetNames: 'assets/[name]-[hash]',
    loader: { '.woff2': 'file' },
    format: 'esm',
    jsx: 'automatic',
    jsxImportSource: 'preact',
    plugins: [bridgePlugin(bridge), fontPlugin(fontDir)],
  });
  const rel = (p) => relative(outdir, resolve(here, p)).split('\\').join('/');
  const script = rel(outputFor(result.metafile, entryScript));
  const style = rel(outputFor(result.metafile, mainSheet));
  writeFileSync(join(outdir, 'index.html'), indexHtml(script, style, 'Vyrebrowser'));
  return { outdir, script, style };
}

if (process.argv[1] && import.meta.url === pathToFileURL(resolve(process.argv[1])).href) {
  const args = process.argv.slice(2);
  const outdir = args[0];
  const workAt = args.indexOf('--work');
  if (!outdir || outdir.startsWith('--')) {
    console.error('usage: node build.mjs <outdir> [--work <dir>]');
    process.exitCode = 2;
  } else {
    const workDir = workAt >= 0 && args[workAt + 1] ? args[workAt + 1] : join(dirname(resolve(outdir)), 'ui-work');
    try {
      await build({ outdir, workDir });
    } catch (e) {
      const text = e && Array.isArray(e.errors) ? e.errors.map((x) => x.text).join('\n') : e.message;
      console.error(`browser/ui build: ${text}`);
      process.exitCode = 1;
    }
  }
}
