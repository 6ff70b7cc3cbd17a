// The page's own view of its tabs: titles, the saved tab list and the new-tab
// page's background.
import { hostOf } from './address.js';

export const k_newtab = 'vyre://newtab';

export const isInternal = (url) => url.startsWith('vyre://');

export const k_internal_titles = { newtab: 'New tab', settings: 'Settings', history: 'History', bookmarks: 'Bookmarks', downloads: 'Downloads' };

export function tabTitle(tab) {
  if (tab.title) return tab.title;
  if (isInternal(tab.url)) return k_internal_titles[tab.url.slice('vyre://'.length).split(/[#?]/)[0] || 'newtab'] || 'New tab';
  return hostOf(tab.url) || tab.url;
}

// The saved tab list: the strip in order and the index of the active tab.
export function sessionOf(tabs, active) {
  const index = tabs.findIndex((t) => t.id === active);
  return {
    tabs: tabs.map((t) => ({ url: t.url, title: t.title || '', favicon: '', pinned: !!t.pinned })),
    active: index < 0 ? 0 : index,
  };
}

// The new-tab page's background as a CSS value. The shell's wallpaper is not available yet, so
// following it shows the page's own gradient.
export function newTabBackground(bg) {
  const b = bg || {};
  const angle = Number.isFinite(b.angle) ? b.angle : 135;
  switch (b.kind) {
    case 'none':
      return '';
    case 'color':
      return b.color || '';
    case 'image':
      return b.image ? `center / cover no-repeat url("asset://localhost/${encodeURIComponent(b.image)}")` : '';
    default:
      return `linear-gradient(${angle}deg, ${b.from || '#1793d1'}, ${b.to || '#8b5cf6'})`;
  }
}

// A tab record after a "tab://update": the native state's fields, except that a blank address
// or an empty title keeps the record's, an icon is dropped when the host changes, and a tab that
// shows one of the page's own pages keeps its address, title and icon.
export function mergeTabUpdate(tab, update) {
  const next = { ...tab };
  for (const k of ['loading', 'canBack', 'canForward', 'suspended', 'audible', 'muted', 'blocked', 'crashed', 'zoom']) {
    if (k in update) next[k] = update[k];
  }
  if (isInternal(tab.url)) return next;
  const url = update.url && update.url !== 'about:blank' ? update.url : tab.url;
  if (update.favicon) next.favicon = update.favicon;
  else if (hostOf(url) !== hostOf(tab.url)) next.favicon = '';
  next.url = url;
  if (update.title) next.title = update.title;
  return next;
}

// The notice text of an HTTPS failure or an untrusted certificate, around the host.
export function noticeParts(notice) {
  const host = hostOf(notice.url) || notice.url;
  return notice.kind === 'https'
    ? { host, after: " doesn't support a secure connection (HTTPS-only mode is on)." }
    : { before: 'Stopped: ', host, after: "'s security certificate isn't trusted by this PC, so the page wasn't loaded." };
}

// Where a tab opened from `opener` goes: after the opener and the tabs opened from it just
// before, so that links opened one after another keep their order.
export function insertIndex(list, opener) {
  let at = list.findIndex((t) => t.id === opener);
  if (at < 0) return list.length;
  while (at + 1 < list.length && list[at + 1].opener === opener) at += 1;
  return at + 1;
}

// Pinned tabs first, each group keeping its order.
export function pinnedFirst(list) {
  return [...list.filter((t) => t.pinned), ...list.filter((t) => !t.pinned)];
}

// Flips a tab's pin: a pinned tab moves to the front, an unpinned one right after the pinned.
export function togglePin(list, id) {
  const tab = list.find((t) => t.id === id);
  if (!tab) return list;
  const rest = list.filter((t) => t.id !== id);
  const moved = { ...tab, pinned: !tab.pinned };
  return moved.pinned ? [moved, ...rest] : pinnedFirst([...rest.filter((t) => t.pinned), moved, ...rest.filter((t) => !t.pinned)]);
}

export const k_reopen_depth = 25;

export function pushClosed(stack, url) {
  return [...stack, url].slice(-k_reopen_depth);
}

// A site's zoom in the settings: none when it is the default.
export function siteZoomSettings(settings, host, zoom) {
  const key = (host || '').replace(/^(www\.)+/, '');
  const sites = { ...(settings.sites || {}) };
  const site = { ...(sites[key] || {}) };
  if (Math.abs(zoom - settings.appearance.defaultZoom) < 0.001) delete site.zoom;
  else site.zoom = Math.round(zoom * 100) / 100;
  sites[key] = site;
  return { ...settings, sites };
}

// Keys a text field keeps for itself whatever shortcut uses them.
export const k_field_keys = new Set(['Ctrl+A', 'Ctrl+C', 'Ctrl+V', 'Ctrl+X', 'Ctrl+Z', 'Ctrl+Y', 'Ctrl+Shift+Z', 'Alt+Left', 'Alt+Right', 'Ctrl+Backspace', 'Ctrl+Left', 'Ctrl+Right']);

// Takes the tab out and puts it back at `index` (clamped), pinned tabs staying before the rest.
export function moveTab(list, id, index) {
  const tab = list.find((t) => t.id === id);
  if (!tab) return list;
  const rest = list.filter((t) => t.id !== id);
  const at = Math.max(0, Math.min(rest.length, Math.trunc(index) || 0));
  return pinnedFirst([...rest.slice(0, at), tab, ...rest.slice(at)]);
}

// A tab dropped onto another takes that tab's place; a drop on itself or an unknown tab is no move.
export function dropTab(list, draggedId, targetId) {
  const at = list.findIndex((t) => t.id === targetId);
  if (at < 0 || draggedId === targetId || !list.some((t) => t.id === draggedId)) return list;
  return moveTab(list, draggedId, at);
}

export const k_tab_layouts = ['top', 'left', 'right', 'island'];
export const k_collapsed_width = 56;

// How the strip is laid out, from the settings; values the page does not know fall back to the
// defaults so that a hand-edited file cannot leave the window without tabs.
export function tabLayout(tabs = {}) {
  const layout = k_tab_layouts.includes(tabs.layout) ? tabs.layout : 'top';
  const vertical = layout === 'left' || layout === 'right';
  const collapsed = vertical && tabs.collapsed === true;
  const wide = Number.isFinite(tabs.width) ? Math.min(360, Math.max(120, Math.round(tabs.width / 10) * 10)) : 220;
  const closeButton = tabs.closeButton === 'always' ? 'always' : 'hover';
  const classes = [`tabs-${layout}`, vertical && 'tabs-vertical', collapsed && 'tabs-collapsed', `close-${closeButton}`];
  return { layout, vertical, collapsed, width: vertical ? (collapsed ? k_collapsed_width : wide) : 0, closeButton, className: classes.filter(Boolean).join(' ') };
}

// Pinned tabs and collapsed vertical tabs show their icon only; an island shows the active title.
export function showsTitle(tab, layout, active) {
  if (tab.pinned || layout.collapsed) return false;
  return layout.layout !== 'island' || tab.id === active;
}
