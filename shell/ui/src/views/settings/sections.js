// Section bodies by name, each its own chunk under sections/, fetched when a page first shows it.
// A section whose module is not there is left out and reported once.

import { logPage } from '../../lib/api.js';
import { notAvailableYet } from '../../lib/notYet.js';
import { sectionModuleName } from './pages.js';
import { moduleLoader } from '../../lib/moduleCache.js';

const reported = new Set();

export const loadSection = moduleLoader((name) => import(`./sections/${name}.jsx`));

// The modules a page is made of: an optional untitled head named by the page id (when no section
// is), then one per titled section; a page without titled sections is one module by its id.
export function pageParts(page) {
  if (!page.sections.length) return [{ name: page.id, title: null, required: true }];
  const parts = page.sections.map((title) => ({ name: sectionModuleName(title), title, required: true }));
  if (!parts.some((p) => p.name === page.id)) parts.unshift({ name: page.id, title: null, required: false });
  return parts;
}

export function reportMissing(page, part, send = (msg) => logPage('info', msg)) {
  const key = `${page.id}/${part.name}`;
  if (reported.has(key)) return;
  reported.add(key);
  const what = part.title ? `The section "${part.title}" of the ${page.label} page` : `The ${page.label} page`;
  send(notAvailableYet(what)).catch?.(() => {});
}

// The one line a page shows when none of its parts is built: its header alone reads as a page
// that failed to draw.
export const emptyPageText = (page) => notAvailableYet(`The ${page.label} page`);

export function loadPage(page, fetch) {
  const parts = pageParts(page);
  return Promise.all(parts.map((part) => loadSection(part.name, fetch))).then((modules) =>
    parts.flatMap((part, i) => {
      if (modules[i]) return [{ ...part, module: modules[i] }];
      if (part.required) reportMissing(page, part);
      return [];
    }),
  );
}
