// The page's views under test: a document of linkedom's as the page's globals, and the views
// bundled from src/ with esbuild for one test file.
import { mkdtempSync, rmSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { after } from 'node:test';
import { fileURLToPath, pathToFileURL } from 'node:url';
import * as esbuild from 'esbuild';
import { parseHTML } from 'linkedom';

const ui = join(dirname(fileURLToPath(import.meta.url)), '..');

// Makes an empty page with the root element the views mount into the global document.
export function installDom() {
  const { document, window } = parseHTML('<!doctype html><html><head></head><body><div id="root"></div></body></html>');
  globalThis.document = document;
  globalThis.window = window;
  return { document, window, mount: document.getElementById('root') };
}

// The rest of what a mounted view reaches through the page's globals: the window's events, frames
// on timers, and a local storage over the map this returns.
export function installPageGlobals(window) {
  globalThis.addEventListener = window.addEventListener.bind(window);
  globalThis.removeEventListener = window.removeEventListener.bind(window);
  globalThis.dispatchEvent = window.dispatchEvent.bind(window);
  // The page's own events are made where the page dispatches them.
  globalThis.Event = window.Event;
  globalThis.requestAnimationFrame = (fn) => setTimeout(fn, 0);
  globalThis.cancelAnimationFrame = (id) => clearTimeout(id);
  const stored = new Map();
  globalThis.localStorage = {
    getItem: (k) => (stored.has(k) ? stored.get(k) : null),
    setItem: (k, v) => stored.set(k, String(v)),
    removeItem: (k) => stored.delete(k),
  };
  return stored;
}

// A module of src/, quoted for the export lines given to `bundleViews`.
export const src = (path) => JSON.stringify(join(ui, 'src', path));

// Bundles a module of export lines (naming modules through `src`) and imports it. Packages stay
// outside, so the test and the views share one Preact; the bundle goes when the file's tests end.
// `options` add to esbuild's (a loader for the views' style sheets, say).
export async function bundleViews(contents, options = {}) {
  const out = mkdtempSync(join(ui, '.views-test-'));
  after(() => rmSync(out, { recursive: true, force: true }));
  await esbuild.build({
    stdin: { contents, resolveDir: ui, loader: 'js' },
    bundle: true,
    format: 'esm',
    packages: 'external',
    jsx: 'automatic',
    jsxImportSource: 'preact',
    outfile: join(out, 'views.mjs'),
    logLevel: 'silent',
    ...options,
  });
  return import(pathToFileURL(join(out, 'views.mjs')).href);
}
