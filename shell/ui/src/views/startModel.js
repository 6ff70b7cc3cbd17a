// The start menu's rows, greeting and file-search rules, apart from drawing.

import { fuzzyFilter } from '../lib/fuzzy.js';
import { weatherGlyphs } from '../lib/live.js';
import { codeScene, rainScene, starsScene } from '../lib/scenes.js';
import { calc, sumText } from './calc.js';

export const k_file_delay_ms = 160;

export const k_settings_pages = Object.freeze([
  { label: 'Home', tab: 'home', icon: 'moon' },
  { label: 'Looks', tab: 'looks', icon: 'palette' },
  { label: 'Wallpaper', tab: 'wallpaper', icon: 'image' },
  { label: 'Bar', tab: 'bar', icon: 'layout' },
  { label: 'Widgets', tab: 'widgets', icon: 'dock' },
  { label: 'Account', tab: 'account', icon: 'user' },
  { label: 'Optimise', tab: 'optimise', icon: 'shield' },
  { label: 'About this PC', tab: 'about', icon: 'info' },
]);


// Whether the query asks start_files at all.
export function searchesFiles(query) {
  const q = String(query ?? '');
  return q.trim().length >= 2 && !q.startsWith('>');
}

export function greeting(date, name) {
  const h = date.getHours();
  const part = h < 5 ? 'Good night' : h < 12 ? 'Good morning' : h < 18 ? 'Good afternoon' : 'Good evening';
  return name ? `${part}, ${name}` : part;
}

export function clockText(date, h24) {
  const m = String(date.getMinutes()).padStart(2, '0');
  if (h24) return `${String(date.getHours()).padStart(2, '0')}:${m}`;
  const h = date.getHours() % 12 || 12;
  return `${String(h).padStart(2, '0')}:${m}`;
}

export function startRows({ query, apps, groups, files }) {
  const q = String(query ?? '');
  if (!q.trim()) return [];
  if (q.startsWith('>')) {
    const command = q.slice(1).trim();
    return command ? [{ kind: 'run', name: `Run: ${command}`, hint: 'command', icon: 'terminal', command }] : [];
  }
  const rows = [];
  const v = calc(q);
  if (v !== null) rows.push({ kind: 'sum', name: `= ${sumText(v)}`, hint: 'press Enter to copy', icon: 'info', text: sumText(v) });
  const groupName = (id) => groups?.groups?.find((g) => g.id === id)?.name ?? '';
  for (const { item } of fuzzyFilter(q, apps || [], (a) => a.name, 8)) {
    rows.push({ kind: 'app', name: item.name, hint: groupName(item.group), appId: item.appId });
  }
  for (const { item } of fuzzyFilter(q, k_settings_pages, (p) => p.label, 3)) {
    rows.push({ kind: 'page', name: item.label, hint: 'Vyreshell settings', icon: item.icon, tab: item.tab });
  }
  for (const f of files || []) rows.push({ kind: 'file', name: f.name, hint: f.place, icon: 'folder', path: f.path });
  return rows;
}

export function todoChip(open) {
  if (!open) return 'To-do list';
  return `${open} to-do${open > 1 ? 's' : ''} left`;
}

export function gamesOf(apps, pins) {
  const pinned = new Set((pins || []).map((p) => p.appId));
  return (apps || []).filter((a) => a.group === 'games' && !pinned.has(a.appId));
}

/* Escape's order: the confirmation, then the query, then the menu. */
export function escapeStep({ confirm, query }) {
  if (confirm) return 'confirm';
  if (query) return 'query';
  return 'hide';
}

// The header's weather chip, or null while no weather is known.
export function weatherChip(w) {
  const temp = Number(w?.temp);
  if (!w || typeof w !== 'object' || w.temp === null || w.temp === '' || !Number.isFinite(temp)) return null;
  return { glyph: weatherGlyphs[w.kind] ?? '☁', text: `${Math.round(temp)}${w.unit ?? ''}` };
}

export const showsMediaCard = (m) => !!(m && m.active && m.title);

// The backdrop's scene for the settings, or null when the menu has none.
export function backdropScene(settings) {
  const effect = settings?.start?.effect;
  if (effect === 'none') return null;
  if (effect === 'rain') return { key: 'rain', factory: rainScene };
  if (effect === 'code') return { key: 'code', factory: (w, h, p, c) => codeScene(w, h, p, c, { cell: 16, density: 0.85 }) };
  const home = settings?.home || {};
  const amount = Number.isFinite(home.starsAmount) ? home.starsAmount : 7;
  const speed = Number.isFinite(home.starsSpeed) ? home.starsSpeed : 1;
  return { key: `stars:${amount}:${speed}`, factory: (w, h, p, c) => starsScene(w, h, p, c, { amount, speed }) };
}
