import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { brotliDecompressSync } from 'node:zlib';
import { build } from '../build.mjs';
import { collectAssets, cppLiteral, scriptHash } from '../../../framework/page/gen-assets.mjs';
import { routedViews } from '../src/lib/router.js';

let dir;
let result;

before(async () => {
  dir = mkdtempSync(join(tmpdir(), 'vyre-ui-'));
  const bridge = join(dir, 'bridge.js');
  writeFileSync(
    bridge,
    "export const invoke = () => Promise.reject('none'); export const currentLabel = () => globalThis.__vyreLabel ?? '';\n",
  );
  result = await build({ outdir: join(dir, 'dist'), workDir: join(dir, 'work'), bridge });
});

after(() => rmSync(dir, { recursive: true, force: true }));

test('the entry page loads the preload script, one module script and one sheet, with no inline script', () => {
  const html = readFileSync(join(result.outdir, 'index.html'), 'utf8');
  const scripts = [...html.matchAll(/<script\b([^>]*)>([\s\S]*?)<\/script>/g)];
  assert.equal(scripts.length, 2);
  assert.ok(scripts.every((s) => s[2] === ''), 'no inline script');
  assert.match(scripts[0][1], /^ async src="\/assets\/preload-[A-Za-z0-9_-]{8}\.js"$/);
  assert.match(scripts[1][1], /^ type="module" crossorigin src="\/assets\/index-[A-Za-z0-9_-]{8}\.js"$/);
  assert.match(html, /<link rel="stylesheet" crossorigin href="\/assets\/index-[A-Za-z0-9_-]{8}\.css">/);
  assert.match(html, /<html lang="en">/);
  assert.match(html, /<title>Vyreshell<\/title>/);
  assert.match(html, /<body>\s*<div id="root"><\/div>\s*<\/body>/);
  assert.doesNotMatch(html, /\son[a-z]+=|<style|style=/i, 'no inline handlers or styles');
  for (const ref of [result.preload, result.script, result.style]) assert.ok(existsSync(join(result.outdir, ref)), ref);
});

test('the main sheet declares the fonts the build carries', () => {
  const css = readFileSync(join(result.outdir, result.style), 'utf8');
  const fonts = readdirSync(join(result.outdir, 'assets')).filter((f) => f.endsWith('.woff2'));
  assert.equal(fonts.length, 5);
  for (const font of fonts) {
    assert.match(font, /^(inter|jetbrains-mono)-[0-9]{3}-normal-[A-Za-z0-9_-]{8}\.woff2$/);
    assert.ok(css.includes(font), `${font} is declared`);
    assert.equal(readFileSync(join(result.outdir, 'assets', font)).subarray(0, 4).toString('latin1'), 'wOF2');
  }
});

test('the asset rows give back every file and a sorted hash per script', () => {
  const { rows, hashes, pages } = collectAssets(result.outdir);
  const keys = rows.map((r) => r.key);
  assert.deepEqual(keys, [...keys].sort((a, b) => Buffer.compare(Buffer.from(a), Buffer.from(b))));
  assert.ok(keys.includes('/index.html'));
  assert.ok(keys.every((k) => k === '/index.html' || k === '/views.json' || k.startsWith('/assets/')));
  for (const row of rows) assert.deepEqual(brotliDecompressSync(row.stored), row.bytes, row.key);
  const scripts = rows.filter((r) => r.key.endsWith('.js'));
  assert.equal(hashes.length, scripts.length);
  assert.deepEqual(hashes, [...hashes].sort());
  assert.ok(hashes.includes(scriptHash(readFileSync(join(result.outdir, result.script)))));
  assert.ok(hashes.every((h) => /^'sha256-[A-Za-z0-9+/]{43}='$/.test(h)));
  assert.deepEqual(pages, [{ page: '/index.html', hashes: [] }]);
});

test('the view table names exactly the views the build found, with the routing the pages use', () => {
  const table = JSON.parse(readFileSync(join(result.outdir, 'views.json'), 'utf8'));
  const files = readdirSync(new URL('../src/views', import.meta.url));
  const onDisk = routedViews.filter((v) => files.includes(`${v}.jsx`) || files.includes(`${v}.js`));
  assert.deepEqual(table.views, onDisk.sort());
  assert.ok(table.views.includes('Bar') && table.views.includes('Settings'));
  assert.equal(table.labels.presets, 'Presets');
  assert.deepEqual(table.prefixes, { 'widget-': 'Widget' });
  assert.equal(table.otherwise, 'Settings');
});

// Runs the built preload script in a window labelled `label`; gives the links it added.
function preloadLinks(label) {
  const links = [];
  const document = { createElement: () => ({}), head: { appendChild: (link) => links.push(link) } };
  const run = new Function('globalThis', 'document', readFileSync(join(result.outdir, result.preload), 'utf8'));
  run({ __vyreLabel: label }, document);
  return links;
}

test('the preload script asks for the module graph, the sheet and the first faces of the view its window shows', () => {
  for (const [label, view, faces] of [
    ['login', 'Login', ['inter-400-normal', 'inter-600-normal']],
    ['widget-clock', 'Widget', []],
    ['settings', 'Settings', []],
  ]) {
    const links = preloadLinks(label);
    const modules = links.filter((l) => l.rel === 'modulepreload').map((l) => l.href);
    const sheets = links.filter((l) => l.rel === 'preload' && l.as === 'style').map((l) => [l.as, l.href]);
    const fonts = links.filter((l) => l.rel === 'preload' && l.as === 'font');
    assert.match(modules[0], new RegExp(`^/assets/${view}-[A-Za-z0-9_-]{8}\\.js$`), label);
    assert.ok(links.every((l) => (l.rel === 'preload' && l.as === 'style') || l.crossOrigin === 'anonymous'), label);
    // Fetched as the sheet's own @font-face asks for them, so that the face's load takes this answer.
    assert.deepEqual(
      fonts.map((l) => [l.type, l.href.replace(/-[A-Za-z0-9_-]{8}\.woff2$/, '')]),
      faces.map((f) => ['font/woff2', `/assets/${f}`]),
      label,
    );
    const css = readFileSync(join(result.outdir, result.style), 'utf8');
    for (const l of fonts) assert.ok(css.includes(`url("./${l.href.slice('/assets/'.length)}")`), `${label}: ${l.href} is a face of the sheet`);
    assert.deepEqual(links.filter((l) => l.rel === 'preload' && !['style', 'font'].includes(l.as)), [], label);
    // Every module the view's own module imports is asked for too, and each file is there.
    const viewCode = readFileSync(join(result.outdir, modules[0]), 'utf8');
    for (const [, chunk] of viewCode.matchAll(/from"\.\/(chunk-[A-Za-z0-9_-]{8}\.js)"/g)) {
      assert.ok(modules.includes(`/assets/${chunk}`), `${label}: ${chunk}`);
    }
    for (const href of [...modules, ...sheets.map(([, h]) => h), ...fonts.map((l) => l.href)]) assert.ok(existsSync(join(result.outdir, href)), href);
    assert.deepEqual(sheets.map(([as]) => as), ['style'], label);
    assert.match(sheets[0][1], new RegExp(`^/assets/${view}-[A-Za-z0-9_-]{8}\\.css$`), label);
  }
});

test('C++ literals escape every byte that could end or bend the string', () => {
  const bytes = Buffer.from([0x22, 0x5c, 0x3f, 0x0a, 0x00, 0x31, 0xff, 0x41]);
  assert.equal(cppLiteral(bytes), '"\\"\\\\\\?\\012\\0001\\377A"');
  assert.equal(cppLiteral(Buffer.alloc(0)), '""');
});
