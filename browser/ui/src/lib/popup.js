// The popup window's side of the page: where a popup goes next to its anchor, how high it may
// grow, the menus' items and the site panel's state. The native side places and shows the
// window; these only compute what the page sends it.
import { splitKeys } from './keys.js';

export const k_max_popup_height = 640;

// The rectangle a popup asks for beside an anchor (DOMRect-like, page pixels) in a page of the
// given size; `up` when it must grow upwards from above the anchor.
export function popupRect(anchor, page, { w, h, align } = {}) {
  const W = w ?? anchor.width;
  const H = h ?? 320;
  let x = align === 'right' ? anchor.right - W : anchor.left;
  x = Math.min(x, page.width - W - 4);
  x = Math.max(x, 4);
  const below = page.height - anchor.bottom;
  const up = below < H + 12 && anchor.top > below;
  const y = up ? Math.max(4, anchor.top - H - 4) : anchor.bottom + 4;
  return { x, y, w: W, h: H, up };
}

// The height the popup view asks for: its content, two pixels of border, never over the cap.
export function revealHeight(scrollHeight) {
  return Math.min(Math.ceil(scrollHeight) + 2, k_max_popup_height);
}

// A pop://update laid over the current payload, one level deep.
export function mergePayload(current, update) {
  if (!current) return current;
  return { ...current, payload: { ...(current.payload || {}), ...(update || {}) } };
}

// The first combination of the action's keys, shown beside its menu item.
export const hintOf = (settings, action) => splitKeys(settings.shortcuts && settings.shortcuts[action])[0] || '';

// The main menu for the active tab; `web` when it shows a web page.
export function appMenuItems(settings, tab, web) {
  const h = (a) => hintOf(settings, a);
  const zoom = tab && Number.isFinite(tab.zoom) ? tab.zoom : 1;
  return [
    { id: 'newTab', label: 'New tab', hint: h('newTab'), icon: 'plus' },
    { id: 'reopenTab', label: 'Reopen closed tab', hint: h('reopenTab') },
    { sep: true },
    { id: 'history', label: 'History', hint: h('history') },
    { id: 'bookmarks', label: 'Bookmarks', hint: h('bookmarks') },
    { id: 'downloads', label: 'Downloads', hint: h('downloads') },
    { sep: true },
    { id: 'zoomOut', label: 'Zoom out', hint: `${Math.round(zoom * 100)}%`, keep: true, disabled: !web },
    { id: 'zoomIn', label: 'Zoom in', hint: h('zoomIn'), keep: true, disabled: !web },
    { id: 'print', label: 'Print…', hint: 'Ctrl+P', disabled: !web },
    { id: 'devtools', label: 'Developer tools', hint: h('devtools'), disabled: !web },
    { sep: true },
    { id: 'toggleBookmarksBar', label: 'Bookmarks bar', hint: h('toggleBookmarksBar'), checked: settings.appearance.bookmarksBar === 'always' },
    { id: 'fullscreen', label: 'Full screen', hint: h('fullscreen') },
    { sep: true },
    { id: 'settings', label: 'Settings', hint: h('settings') },
    { id: 'quit', label: 'Exit Vyrebrowser' },
  ];
}

// The menu of a right-clicked tab; `active` is the active tab's id.
export function tabMenuItems(settings, tab, active) {
  const web = tab.created && !tab.url.startsWith('vyre://');
  return [
    { id: 'reload', label: 'Reload', disabled: !web },
    { id: 'duplicateTab', label: 'Duplicate' },
    { id: 'pinTab', label: tab.pinned ? 'Unpin' : 'Pin' },
    { id: 'muteTab', label: tab.muted ? 'Unmute site' : 'Mute site', disabled: !web },
    { id: 'suspendTab', label: 'Suspend now', disabled: !web || tab.id === active || !!tab.suspended },
    { sep: true },
    { id: 'closeTab', label: 'Close', hint: hintOf(settings, 'closeTab') },
    { id: 'closeOthers', label: 'Close other tabs' },
    { id: 'closeRight', label: 'Close tabs to the right' },
    { sep: true },
    { id: 'reopenTab', label: 'Reopen closed tab', hint: hintOf(settings, 'reopenTab') },
  ];
}

// The site entry of a host: without "www." first, as the native side reads it.
export function siteKey(host) {
  return (host || '').replace(/^(www\.)+/, '');
}

export function sitePanelState(settings, tab) {
  const url = (tab && tab.url) || '';
  let host = '';
  try {
    host = new URL(url).hostname;
  } catch {
    host = '';
  }
  const site = (settings.sites && (settings.sites[siteKey(host)] || settings.sites[host])) || {};
  return {
    host,
    url,
    secure: url.startsWith('https://'),
    blocked: (tab && tab.blocked) || 0,
    siteBlocker: site.blocker !== false,
    strength: settings.privacy.blocker,
    perms: site.perms || {},
    zoom: tab && Number.isFinite(tab.zoom) ? tab.zoom : 1,
    tabId: tab ? tab.id : null,
    allowHttp: !!site.allowHttp,
  };
}

// The settings after one site-panel choice; zoom and the blocker's reload are the caller's.
export function applySiteAction(settings, value) {
  const key = siteKey(value.host);
  const sites = { ...(settings.sites || {}) };
  const site = { ...(sites[key] || {}) };
  switch (value.action) {
    case 'blocker':
      if (value.on) delete site.blocker;
      else site.blocker = false;
      break;
    case 'perm': {
      const perms = { ...(site.perms || {}) };
      if (value.value === 'ask') delete perms[value.kind];
      else perms[value.kind] = value.value;
      site.perms = perms;
      break;
    }
    case 'clear':
      delete sites[key];
      return { ...settings, sites };
    default:
      return settings;
  }
  sites[key] = site;
  return { ...settings, sites };
}

export const zoomDown = (z) => Math.max(0.25, Math.round((z - 0.1) * 100) / 100);
export const zoomUp = (z) => Math.min(5, Math.round((z + 0.1) * 100) / 100);

// The toolbar shield for the active tab: on unless the blocker is off or off for the site.
export function shieldState(settings, tab) {
  const web = !!tab && /^https?:/i.test(tab.url || '');
  const panel = sitePanelState(settings, tab);
  const on = settings.privacy.blocker !== 'off' && panel.siteBlocker;
  const n = web ? panel.blocked : 0;
  return {
    on,
    title: on ? `${n} ads and trackers blocked on this page` : 'Blocker is off here',
    badge: on && n > 0 ? (n > 99 ? '99+' : String(n)) : '',
  };
}
