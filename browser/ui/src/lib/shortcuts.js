// The shortcut editor's rules: the actions it lists, what a key pressed in a key box does, and
// which other action already uses the same keys.
import { comboOf } from './keys.js';

export const k_shortcut_labels = [
  ['newTab', 'New tab'],
  ['closeTab', 'Close tab'],
  ['reopenTab', 'Reopen closed tab'],
  ['nextTab', 'Next tab'],
  ['prevTab', 'Previous tab'],
  ['focusAddress', 'Go to address bar'],
  ['reload', 'Reload'],
  ['back', 'Back'],
  ['forward', 'Forward'],
  ['home', 'Home page'],
  ['bookmark', 'Bookmark this page'],
  ['bookmarks', 'Bookmarks'],
  ['history', 'History'],
  ['downloads', 'Downloads'],
  ['settings', 'Settings'],
  ['zoomIn', 'Zoom in'],
  ['zoomOut', 'Zoom out'],
  ['zoomReset', 'Reset zoom'],
  ['devtools', 'Developer tools'],
  ['fullscreen', 'Full screen'],
  ['toggleBookmarksBar', 'Show/hide bookmarks bar'],
  ['pinTab', 'Pin/unpin tab'],
  ['duplicateTab', 'Duplicate tab'],
  ['muteTab', 'Mute/unmute tab'],
  ['toggleSidebar', 'Collapse vertical tabs'],
];

const labelOf = (action) => (k_shortcut_labels.find(([a]) => a === action) || [action, action])[1];

// A key pressed in a key box: {kind: 'cancel'} (Esc), {kind: 'clear'} (Backspace or Delete on
// their own), {kind: 'set', keys} for a combination with a modifier or an F key, else
// {kind: 'ignore'} (a lone letter, a modifier on its own, a key without a name).
export function keyBoxPress(e) {
  const combo = comboOf(e);
  if (combo === '') return { kind: 'ignore' };
  if (combo.split('+').pop() === 'Esc') return { kind: 'cancel' };
  if (combo === 'Backspace' || combo === 'Delete') return { kind: 'clear' };
  if (combo.includes('+') || /^F[0-9]+$/.test(combo)) return { kind: 'set', keys: combo };
  return { kind: 'ignore' };
}

// The label of the first action of the stored table, in its own order, whose text is exactly
// this action's, when that is another action; null otherwise and for an action without keys.
export function alsoUsedBy(shortcuts, action) {
  const text = (shortcuts || {})[action];
  if (typeof text !== 'string' || text.trim() === '') return null;
  const first = Object.keys(shortcuts).find((a) => shortcuts[a] === text);
  return first && first !== action ? labelOf(first) : null;
}
