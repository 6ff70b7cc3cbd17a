// The launcher's rows, tabs, keys, pins and menu placement, apart from drawing.

import { fuzzyFilter } from '../lib/fuzzy.js';

export const k_row_limit = 400;
export const k_blur_grace_ms = 450;
export const k_menu_width = 220;
export const k_menu_height = 280;

export const k_actions = Object.freeze([
  { id: 'a:looks', name: 'Looks', hint: 'presets & wallpapers', icon: 'palette', run: ['openLooks'] },
  { id: 'a:presets', name: 'Preset slider', hint: 'every look, full screen', icon: 'layout', run: ['openPresets'] },
  { id: 'a:settings', name: 'Vyreshell Settings', hint: 'vyreshell', icon: 'gear', run: ['openSettings'] },
  { id: 'a:theme', name: 'Change theme', hint: 'vyreshell', icon: 'palette', run: ['openSettings', 'theme'] },
  { id: 'a:wall', name: 'Wallpaper browser', hint: 'vyreshell', icon: 'image', run: ['openSettings', 'wallpaper'] },
  { id: 'a:opt', name: 'Optimiser', hint: 'display, game resolutions, clean-up', icon: 'shield', run: ['openOptimiser'] },
  { id: 'a:info', name: 'System info (fetch)', hint: 'vyreshell', icon: 'info', run: ['openSettings', 'sysinfo'] },
  { id: 'a:layout', name: 'Cycle tiling layout', hint: 'Win+Shift+T', icon: 'columns', run: ['wmAction', 'cycleLayout'] },
  { id: 'a:term', name: 'Terminal', hint: 'Win+Enter', icon: 'terminal', run: ['wmAction', 'terminal'] },
  { id: 'a:quit', name: 'Quit Vyreshell', hint: 'restores the taskbar', icon: 'close', run: ['quit'] },
]);

export const pinsOf = (settings) => (Array.isArray(settings?.dock?.pinned) ? settings.dock.pinned : []);

export function groupName(groups, id) {
  const g = groups?.groups?.find((x) => x.id === id);
  return g ? g.name : id;
}

// "all", "pinned", then the groups of the file that some app carries, in file order.
export function tabsOf(apps, groups) {
  const carried = new Set((apps || []).map((a) => a.group));
  const out = [{ id: 'all', label: 'All' }, { id: 'pinned', label: 'Pinned' }];
  for (const g of groups?.groups || []) {
    if (carried.has(g.id)) out.push({ id: g.id, label: g.name, color: g.color });
  }
  return out;
}

/* The rows for a query on a tab. A row: { id, name, hint, appId } for an app, { id, name, hint,
   icon, action } for an action or the command row; `positions` are the matched characters. */
export function rowsOf({ apps, groups, tab, query, pins }) {
  const q = String(query ?? '');
  if (q.startsWith('>')) {
    const command = q.slice(1).trim();
    if (!command) return [];
    return [{ id: 'cmd', name: `Run: ${command}`, hint: 'command', icon: 'terminal', command, positions: [] }];
  }
  const pinned = new Set(pins.map((p) => p.appId));
  const candidates = [];
  for (const a of apps || []) {
    const inTab = tab === 'all' || (tab === 'pinned' ? pinned.has(a.appId) : a.group === tab);
    if (!inTab) continue;
    candidates.push({ id: a.appId, name: a.name, hint: tab === 'all' ? groupName(groups, a.group) : '', appId: a.appId, group: a.group });
  }
  if (tab === 'all') for (const act of k_actions) candidates.push({ ...act, action: act.run });
  return fuzzyFilter(q, candidates, (c) => c.name, k_row_limit).map(({ item, match }) => ({ ...item, positions: match.positions }));
}

// The pin list with the app added, or without it when it was there.
export function togglePin(pins, app) {
  if (pins.some((p) => p.appId === app.appId)) return pins.filter((p) => p.appId !== app.appId);
  return [...pins, { name: app.name, appId: app.appId }];
}

export function movePin(pins, from, to) {
  if (from === to || from < 0 || from >= pins.length || to < 0 || to >= pins.length) return pins;
  const out = pins.slice();
  const [moved] = out.splice(from, 1);
  out.splice(to, 0, moved);
  return out;
}

export function menuPlace(x, y, width, height) {
  return { left: Math.min(x, width - k_menu_width), top: Math.min(y, height - k_menu_height) };
}

const wrap = (i, n) => ((i % n) + n) % n;

/* What a key does: { kind: 'escape' | 'run' | 'pin' | 'tab' | 'row', by } or null. */
export function keyAction(e) {
  const key = e.key;
  const ctrl = !!e.ctrlKey;
  if (key === 'Escape') return { kind: 'escape' };
  if (key === 'Enter') return { kind: 'run' };
  if (ctrl && (key === 'p' || key === 'P')) return { kind: 'pin' };
  if (ctrl && key === 'ArrowLeft') return { kind: 'tab', by: -1 };
  if (ctrl && key === 'ArrowRight') return { kind: 'tab', by: 1 };
  if (key === 'Tab') return { kind: 'row', by: e.shiftKey ? -1 : 1 };
  if (key === 'ArrowDown' || (ctrl && (key === 'j' || key === 'J' || key === 'n' || key === 'N'))) return { kind: 'row', by: 1 };
  if (key === 'ArrowUp' || (ctrl && (key === 'k' || key === 'K'))) return { kind: 'row', by: -1 };
  return null;
}

export function step(index, by, count) {
  return count > 0 ? wrap(index + by, count) : 0;
}

// The name cut into plain and marked pieces at the matched positions.
export function markedPieces(name, positions) {
  const marks = new Set(positions || []);
  const pieces = [];
  for (let i = 0; i < name.length; i += 1) {
    const mark = marks.has(i);
    const last = pieces[pieces.length - 1];
    if (last && last.mark === mark) last.text += name[i];
    else pieces.push({ text: name[i], mark });
  }
  return pieces;
}

export function emptyText(tab, query) {
  return tab === 'pinned' && !query ? 'Nothing pinned yet: right-click an app or press Ctrl+P' : 'no matches';
}
