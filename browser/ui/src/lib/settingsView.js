// What the settings sections compute from the settings record: the edited copy of the record,
// the toolbar's button order, the theme cards and the notes that depend on the shell's record.
import { isInternal, k_newtab } from './tabs.js';
import { BUILTIN_LOOKS, luminance, resolvePageTheme } from './theme.js';

// The record with one value replaced at `path`; every object on the way is copied, the rest shared.
export function withValue(record, path, value) {
  if (!path.length) return value;
  const [head, ...rest] = path;
  const inner = record && typeof record === 'object' ? record[head] : undefined;
  return { ...record, [head]: withValue(inner, rest, value) };
}

export const k_toolbar_labels = {
  back: 'Back',
  forward: 'Forward',
  reload: 'Reload',
  home: 'Home',
  address: 'Address bar',
  shield: 'Blocker shield',
  bookmarks: 'Bookmarks',
  history: 'History',
  downloads: 'Downloads',
  newtab: 'New tab',
  settings: 'Settings',
  menu: 'Menu',
};

// The address bar and the menu are the way to everything else, so they cannot be hidden.
export const alwaysShown = (id) => id === 'address' || id === 'menu';

// The list with the item at `from` taken out and put in at `to` (both clamped to the list).
export function moveItem(items, from, to) {
  const last = items.length - 1;
  if (from < 0 || from > last) return items;
  const at = Math.max(0, Math.min(last, to));
  if (at === from) return items;
  const out = items.slice();
  const [moved] = out.splice(from, 1);
  out.splice(at, 0, moved);
  return out;
}

export function showItem(items, id, show) {
  return items.map((it) => (it.id === id ? { ...it, show: alwaysShown(id) || show } : it));
}

// A slider's value: a number within [min, max] on the step grid counted from min.
export function clampStep(value, min, max, step) {
  const n = Number(value);
  if (!Number.isFinite(n)) return min;
  const snapped = min + Math.round((Math.min(max, Math.max(min, n)) - min) / step) * step;
  // Steps like 0.05 leave binary dust behind; the step's own decimals are all there is.
  const decimals = (String(step).split('.')[1] || '').length;
  return Math.min(max, Number(snapped.toFixed(decimals)));
}

// A colour field's text, in the stored form, or null when it is not "#" and six hex digits.
export function colourValue(text) {
  const s = String(text ?? '').trim();
  return /^#[0-9a-f]{6}$/i.test(s) ? s.toLowerCase() : null;
}

export const isLightLook = (look) => luminance(look.background) > 0.55;

// One card per built-in look: its tone line and whether it is the chosen one.
export function themeCards(custom = {}) {
  return BUILTIN_LOOKS.map((look) => ({
    look,
    tone: (isLightLook(look) ? 'Light' : 'Dark') + (look.shape === 'expressive' ? ' · expressive' : ''),
    chosen: look.name === custom.name,
  }));
}

const k_edited = ' (edited)';

// The custom look with one colour changed, named as edited once.
export function editCustomColour(custom, key, colour) {
  const name = String(custom.name || '');
  return { ...custom, [key]: colour, name: name.endsWith(k_edited) ? name : name + k_edited };
}

export const k_custom_colours = [
  ['accent', 'Accent'],
  ['background', 'Background'],
  ['surface', 'Surface'],
  ['foreground', 'Text'],
  ['muted', 'Muted text'],
  ['border', 'Border'],
];

// The theme the overrides lie on: the resolved theme without any of them.
export function themeBeneath(appearance, shell) {
  return resolvePageTheme({ ...appearance, accentOverride: '', radius: -1, font: '' }, shell);
}

export const k_fonts = ['Inter', 'Segoe UI Variable Display', 'Segoe UI Variable Text', 'Segoe UI', 'JetBrains Mono', 'Cascadia Code', 'Roboto', 'Arial', 'Georgia'];

// The "Font" choices, the empty one naming the font the theme brings.
export const fontOptions = (themeFont) => [['', `From the theme (${themeFont})`], ...k_fonts.map((f) => [f, f])];

export const percent = (x) => `${Math.round(x * 100)}%`;

export function followNote(shell) {
  if (shell && shell.installed && shell.theme) {
    return `Now: ${shell.theme.name}. Switch looks in Vyreshell and the browser follows within a second.`;
  }
  if (shell && shell.installed) return 'Vyreshell found, but no theme saved yet.';
  return "Vyreshell isn't installed on this PC, so a built-in dark theme is used.";
}

export const glassNote = (light) =>
  light ? 'Light looks always use solid panels (thin grey text washes out on light glass).' : "Windows acrylic behind the browser's panels. Needs Windows' Transparency effects.";

export const isVerticalLayout = (layout) => layout === 'left' || layout === 'right';

export const k_suspend_choices = [
  [0, 'Never'],
  [5, '5 minutes'],
  [15, '15 minutes'],
  [30, '30 minutes'],
  [60, '1 hour'],
  [180, '3 hours'],
];

export function wallpaperNote(background, shell) {
  const wall = shell?.theme?.wallpaper;
  return background.kind === 'vyreshell' && !(wall && wall.path) ? 'No Vyreshell wallpaper image found; a theme gradient is used instead.' : '';
}

export function weatherNote(newtab, shell) {
  if (newtab.weatherCity) return `City: ${newtab.weatherCity}`;
  if (shell && shell.weatherCity) return `City: ${shell.weatherCity} (from Vyreshell)`;
  return 'City: not set';
}

export const customSearchNote = (url) =>
  /%s|\{searchTerms\}/.test(url || '') ? 'Use %s where the search words go.' : 'Put %s where the search words go. Until it has one, Google is used.';

// A typed start-up page: trimmed, with "https://" in front unless it names its own scheme; empty
// text gives nothing to add.
export function startupPage(text) {
  const s = String(text ?? '').trim();
  if (!s) return '';
  return /^[a-z]+:/i.test(s) ? s : `https://${s}`;
}

// The addresses of the open tabs that show web pages, each once, in strip order.
export function openTabPages(tabs) {
  const out = [];
  for (const t of tabs || []) {
    const url = t && t.url;
    if (url && !isInternal(url) && url !== 'about:blank' && !out.includes(url)) out.push(url);
  }
  return out;
}

export const homeValue = (text) => String(text ?? '').trim() || k_newtab;
