// The optimiser view's parts by name, each its own chunk in this folder: the Display and Game
// profiles tabs and the System tab's five sections. A part whose module is not there is reported
// once and shown as not available yet.

import { logPage } from '../../lib/api.js';
import { notAvailableYet } from '../../lib/notYet.js';
import { moduleLoader } from '../../lib/moduleCache.js';

export const k_tabs = Object.freeze([
  Object.freeze({ id: 'display', label: 'Display', module: 'DisplayTab' }),
  Object.freeze({ id: 'games', label: 'Game profiles', module: 'GameProfilesTab' }),
  Object.freeze({ id: 'system', label: 'System', module: null }),
]);

// The System tab's sections with the modules they come from; the settings window's Optimise tab
// ends with the same five.
export const k_system_sections = Object.freeze([
  Object.freeze({ title: '1 · Security scan', module: '1SecurityScan' }),
  Object.freeze({ title: '2 · Optimise', module: '2Optimise' }),
  Object.freeze({ title: '3 · Clean up', module: '3CleanUp' }),
  Object.freeze({ title: '4 · Before / after', module: '4BeforeAfter' }),
  Object.freeze({ title: '5 · Change log & undo', module: '5ChangeLogUndo' }),
]);

const reported = new Set();

export const loadPart = moduleLoader((name) => import(`./${name}.jsx`));

export const missingText = (what) => notAvailableYet(what);

export function reportMissing(key, what, send = (msg) => logPage('info', msg)) {
  if (reported.has(key)) return;
  reported.add(key);
  Promise.resolve()
    .then(() => send(missingText(what)))
    .catch(() => {});
}
