// The page's own view of its tabs: titles, the saved tab list and the new-tab
// page's background.
import { hostOf } from './address.js';

export const k_newtab = 'vyre://newtab';

export const isInternal = (url) => url.startsWith('vyre://');

export const k_internal_titles = { newtab: 'New tab', settings: 'Settings', history: 'History', bookmarks: 'Bookmarks', downloads: 'Downloads' };

export function tabTitle(tab) {
  if (tab.title) return tab.title;
  if (isInternal(tab.url)) return k_internal_titles[tab.url.slice('vyre://'.length) || 'newtab'] || 'New tab';
  return hostOf(tab.url) || tab.url;
}

// The saved tab list: the strip in order and the index of the active tab.
export function sessionOf(tabs, active) {
  const index = tabs.findIndex((t) => t.id === active);
  return {
    tabs: tabs.map((t) => ({ url: t.url, title: t.title || '', favicon: '', pinned: false })),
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
