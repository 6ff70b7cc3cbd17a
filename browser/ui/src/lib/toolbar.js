// What the toolbar shows, worked out from the settings and the active tab: which items and in
// which order, the buttons' names and hints, the site button's state, the zoom chip and where the
// bar sits.
import { hostOf, site_name } from './address.js';
import { hintOf } from './popup.js';
import { isInternal, k_newtab } from './tabs.js';

// The plain buttons: their name and the action a click runs.
export const k_toolbar_buttons = {
  back: { label: 'Back', action: 'back' },
  forward: { label: 'Forward', action: 'forward' },
  home: { label: 'Home', action: 'home' },
  bookmarks: { label: 'Bookmarks', action: 'bookmarks' },
  history: { label: 'History', action: 'history' },
  newtab: { label: 'New tab', action: 'newTab' },
  settings: { label: 'Settings', action: 'settings' },
};

// Items that are never switched off, whatever the stored `show` says.
const k_always = ['address', 'menu'];
const k_drawn = new Set([...Object.keys(k_toolbar_buttons), 'reload', 'shield', 'downloads', ...k_always]);

// The ids to draw, in the stored order; the address bar and the menu are there even when the
// stored list lost them, the menu last.
export function toolbarItems(items) {
  const ids = [];
  for (const it of Array.isArray(items) ? items : []) {
    if (!it || !k_drawn.has(it.id) || ids.includes(it.id)) continue;
    if (it.show === true || k_always.includes(it.id)) ids.push(it.id);
  }
  for (const id of k_always) if (!ids.includes(id)) ids.push(id);
  return ids;
}

// A button's tooltip: its name, then the first key combination of its action.
export function withHint(settings, label, action) {
  const hint = hintOf(settings, action);
  return hint ? `${label} (${hint})` : label;
}

// Reload turns into Stop while the active web page loads; on the page's own pages it is off.
export function reloadButton(settings, web) {
  if (web && web.loading) return { action: 'stop', title: 'Stop', disabled: false };
  return { action: 'reload', title: withHint(settings, 'Reload', 'reload'), disabled: !web };
}

// The site button before the address: a lock for a secure page, an open lock for plain HTTP,
// an information sign for anything else (files, data and the like).
export function siteSecurity(url) {
  const u = String(url || '');
  if (u.startsWith('https://')) return { kind: 'secure', title: 'Connection is secure' };
  if (u.startsWith('http://')) return { kind: 'open', title: 'Not secure' };
  return { kind: 'info', title: 'Not secure' };
}

// The zoom chip's text: empty at 100 % (within a hundredth), else the whole percentage. The
// margin keeps 1.01, whose difference from 1 is a hair over 0.01 in floating point, without one.
export function zoomChip(zoom) {
  const z = Number.isFinite(zoom) ? zoom : 1;
  return Math.abs(z - 1) > 0.01 + 1e-9 ? `${Math.round(z * 100)}%` : '';
}

// Where the bar goes: the island layout keeps tabs and toolbar in one row at the top.
export function toolbarPlacement(settings) {
  const island = settings.tabs.layout === 'island';
  return {
    position: !island && settings.toolbar.position === 'bottom' ? 'bottom' : 'top',
    compact: settings.toolbar.compact === true,
    island,
  };
}

// The address bar's text while the user isn't typing.
export function shownAddress(settings, tab) {
  if (!tab || tab.url === k_newtab || tab.url === 'about:blank') return '';
  if (isInternal(tab.url) || settings.toolbar.addressView === 'full') return tab.url;
  if (settings.toolbar.addressView === 'host') return hostOf(tab.url) || tab.url;
  return site_name(tab.url) || hostOf(tab.url) || tab.url;
}
