// Builds the shell's page into a folder: index.html, the table of the views
// it holds (views.json) and, under assets/, the entry script, one chunk per
// view, the shared chunks, the style sheets, the fonts and the preload script
// that starts fetching a window's view beside the entry, every name
// fingerprinted.
//
//   node build.mjs <outdir> [--work <dir>]
//
// The work folder keeps the converted fonts between builds.

import { existsSync, mkdirSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { basename, dirname, join, relative, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import {
  BuildError,
  bridgePlugin,
  convertFonts,
  fontPlugin,
  indexHtml,
  k_bridge,
} from '../../framework/page/build.mjs';
import { k_first_faces } from './src/lib/early.js';
import { routedViews, viewTable } from './src/lib/router.js';

const here = dirname(fileURLToPath(import.meta.url));

// Served as /views.json; the shell's window openers read it from the embedded table.
export const k_view_table = 'views.json';

// The views that exist as files: src/views/<Name>.jsx (or .js) for a name
// the router can choose, with src/views/<Name>.css as its style sheet.
export function findViews(srcDir) {
  const viewDir = join(srcDir, 'views');
  const files = existsSync(viewDir) ? readdirSync(viewDir) : [];
  const views = [];
  for (const name of routedViews) {
    const script = ['.jsx', '.js'].map((ext) => name + ext).find((f) => files.includes(f));
    if (!script) continue;
    const style = files.includes(`${name}.css`) ? join(viewDir, `${name}.css`) : null;
    views.push({ name, script: join(viewDir, script), style });
  }
  return views;
}

const k_common = {
  bundle: true,
  minify: true,
  target: ['chrome102'],
  charset: 'utf8',
  legalComments: 'none',
  logLevel: 'silent',
  metafile: true,
  absWorkingDir: here,
  entryNames: 'assets/[name]-[hash]',
  chunkNames: 'assets/[name]-[hash]',
  assetNames: 'assets/[name]-[hash]',
  loader: { '.woff2': 'file' },
};

export function viewsPlugin(srcDir, views, styleOf) {
  return {
    name: 'vyre-views',
    setup(build) {
      build.onResolve({ filter: /^vyre:views$/ }, () => ({ path: 'views', namespace: 'vyre-views' }));
      build.onLoad({ filter: /.*/, namespace: 'vyre-views' }, () => {
        const rows = views.map(({ name, script }) => {
          const spec = `./${relative(srcDir, script).split('\\').join('/')}`;
          const styles = styleOf.has(name) ? [`/${styleOf.get(name)}`] : [];
          return `  ${JSON.stringify(name)}: { load: () => import(${JSON.stringify(spec)}), styles: ${JSON.stringify(styles)} },`;
        });
        return { contents: `export default {\n${rows.join('\n')}\n};\n`, resolveDir: srcDir, loader: 'js' };
      });
    },
  };
}

// What each view brings beyond the entry script, as the preload script asks for it: the view's
// module, every module it imports (and they import), its style sheet and the font files of the
// faces its first frame waits for (`faces`, as src/lib/early.js names them).
export function viewFiles(metafile, views, styleOf, outdir, faces = k_first_faces) {
  const files = {};
  for (const view of views) {
    const seen = new Set();
    const walk = (out) => {
      if (seen.has(out)) return;
      seen.add(out);
      for (const i of metafile.outputs[out].imports) if (i.kind === 'import-statement') walk(i.path);
    };
    walk(outputFor(metafile, view.script));
    files[view.name] = [...seen].map((out) => `/${relativeToOut(outdir, out)}`);
    if (styleOf.has(view.name)) files[view.name].push(`/${styleOf.get(view.name)}`);
    for (const { file } of Object.hasOwn(faces, view.name) ? faces[view.name] : []) {
      files[view.name].push(`/${relativeToOut(outdir, fontOutput(metafile, file))}`);
    }
  }
  return files;
}

// The output of the converted font file `name` (as "inter-400-normal.woff2").
function fontOutput(metafile, name) {
  for (const [out, meta] of Object.entries(metafile.outputs)) {
    if (Object.keys(meta.inputs).some((input) => basename(input) === name)) return out;
  }
  throw new BuildError(`The page carries no font file ${name}.`);
}

function viewFilesPlugin(files) {
  return {
    name: 'vyre-view-files',
    setup(build) {
      build.onResolve({ filter: /^vyre:view-files$/ }, () => ({ path: 'view-files', namespace: 'vyre-view-files' }));
      build.onLoad({ filter: /.*/, namespace: 'vyre-view-files' }, () => ({
        contents: `export default ${JSON.stringify(files)};\n`,
        loader: 'js',
      }));
    },
  };
}

function outputFor(metafile, entry) {
  const rel = relative(here, entry).split('\\').join('/');
  for (const [out, meta] of Object.entries(metafile.outputs)) {
    if (meta.entryPoint === rel) return out;
  }
  throw new BuildError(`The build wrote no output for ${entry}.`);
}

function relativeToOut(outdir, path) {
  return relative(outdir, resolve(here, path)).split('\\').join('/');
}

export async function build({ outdir, workDir, bridge = k_bridge, fontRoot }) {
  let esbuild;
  try {
    esbuild = await import('esbuild');
  } catch {
    throw new BuildError('esbuild is not installed in shell/ui/node_modules; run ./vyre setup first.');
  }
  if (!existsSync(join(here, 'node_modules', 'preact'))) {
    throw new BuildError('preact is not installed in shell/ui/node_modules; run ./vyre setup first.');
  }
  if (!existsSync(bridge)) {
    throw new BuildError(`The framework's page bridge ${bridge} is missing; the page cannot be built without it.`);
  }
  const srcDir = join(here, 'src');
  outdir = resolve(outdir);
  const fontDir = await convertFonts(resolve(workDir), fontRoot);

  rmSync(outdir, { recursive: true, force: true });
  mkdirSync(join(outdir, 'assets'), { recursive: true });

  const views = findViews(srcDir);
  const plugins = [fontPlugin(fontDir)];

  // View style sheets first: the entry script must know their names.
  const styleOf = new Map();
  const styled = views.filter((v) => v.style);
  if (styled.length) {
    const sheets = await esbuild.build({
      ...k_common,
      entryPoints: styled.map((v) => v.style),
      outdir,
      plugins,
    });
    for (const v of styled) styleOf.set(v.name, relativeToOut(outdir, outputFor(sheets.metafile, v.style)));
  }

  const entryScript = join(srcDir, 'index.jsx');
  const mainSheet = join(srcDir, 'styles', 'index.css');
  const result = await esbuild.build({
    ...k_common,
    entryPoints: [entryScript, mainSheet],
    outdir,
    format: 'esm',
    splitting: true,
    jsx: 'automatic',
    jsxImportSource: 'preact',
    plugins: [...plugins, bridgePlugin(bridge), viewsPlugin(srcDir, views, styleOf)],
  });
  const script = relativeToOut(outdir, outputFor(result.metafile, entryScript));
  const style = relativeToOut(outdir, outputFor(result.metafile, mainSheet));
  // Built once the views' files are known: the script names them.
  const preloadScript = join(srcDir, 'preload.js');
  const preloaded = await esbuild.build({
    ...k_common,
    entryPoints: [preloadScript],
    outdir,
    format: 'iife',
    plugins: [bridgePlugin(bridge), viewFilesPlugin(viewFiles(result.metafile, views, styleOf, outdir))],
  });
  const preload = relativeToOut(outdir, outputFor(preloaded.metafile, preloadScript));
  writeFileSync(join(outdir, 'index.html'), indexHtml(script, style, 'Vyreshell', preload));
  writeFileSync(join(outdir, k_view_table), `${JSON.stringify(viewTable(views.map((v) => v.name)))}\n`);
  return { outdir, script, style, preload, views: views.map((v) => v.name) };
}

async function main(argv) {
  const args = argv.slice(2);
  const outdir = args[0];
  const workAt = args.indexOf('--work');
  if (!outdir || outdir.startsWith('--')) {
    console.error('usage: node build.mjs <outdir> [--work <dir>]');
    return 2;
  }
  const workDir = workAt >= 0 && args[workAt + 1] ? args[workAt + 1] : join(dirname(resolve(outdir)), 'ui-work');
  try {
    await build({ outdir, workDir });
    return 0;
  } catch (e) {
    if (e instanceof BuildError) console.error(`shell/ui build: ${e.message}`);
    else if (e && Array.isArray(e.errors)) {
      for (const err of e.errors) {
        const at = err.location ? `${err.location.file}:${err.location.line}: ` : '';
        console.error(`shell/ui build: ${at}${err.text}`);
      }
    } else console.error(e);
    return 1;
  }
}

if (process.argv[1] && import.meta.url === pathToFileURL(resolve(process.argv[1])).href) {
  process.exitCode = await main(process.argv);
}
