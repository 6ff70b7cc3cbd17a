// The page's actions by name, as keys, menus and the tabs' own keys ask for them, and the
// full-screen mode they switch.
import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import * as api from '../lib/api.js';
import { address_from_input } from '../lib/address.js';
import { k_field_keys, k_newtab } from '../lib/tabs.js';
import { actionFor, comboOf } from '../lib/keys.js';
import { isWeb } from './useTabs.js';

// `t` the tabs' calls; `page` the settings' ref and saver and the page's bookmark.
export function useShortcuts(t, page) {
  const { settingsRef } = page;
  const [fullscreen, setFullscreen] = useState(false);
  const fullscreenRef = useRef(fullscreen);
  fullscreenRef.current = fullscreen;

  const runAction = (action) => {
    const list = t.tabsRef.current;
    const i = list.findIndex((x) => x.id === t.activeRef.current);
    const tab = list[i];
    const web = isWeb(tab);
    const pick = (n) => list[n] && t.activate(list[n].id);
    const m = /^tab([1-8])$/.exec(action);
    if (m) return pick(Number(m[1]) - 1);
    switch (action) {
      case 'tabLast':
        return pick(list.length - 1);
      case 'nextTab':
        return list.length && pick((i + 1) % list.length);
      case 'prevTab':
        return list.length && pick((i - 1 + list.length) % list.length);
      case 'newTab':
        t.openTab(k_newtab);
        return requestAnimationFrame(() => document.getElementById('address')?.focus());
      case 'closeTab':
        return tab && t.closeTab(tab.id);
      case 'focusAddress': {
        // Asked again while the bar has the keyboard, the address is selected again.
        const field = document.getElementById('address');
        if (field && document.activeElement === field) return field.select();
        return field?.focus();
      }
      case 'home': {
        const s = settingsRef.current;
        return t.goTo(address_from_input(s, s.home) || k_newtab);
      }
      case 'history':
      case 'downloads': {
        // A tab that shows it, else the active new-tab page, else a new tab.
        const url = `vyre://${action}`;
        const showing = list.find((x) => x.url === url);
        if (showing) return t.activate(showing.id);
        if (tab && tab.url === k_newtab) return t.patchTab(tab.id, { url });
        return t.openTab(url);
      }
      case 'muteTab':
        return web && api.tabAction(tab.id, tab.muted ? 'unmute' : 'mute').catch(() => {});
      case 'reload':
      case 'stop':
      case 'back':
      case 'forward':
      case 'zoomIn':
      case 'zoomOut':
      case 'zoomReset':
      case 'find':
      case 'print':
      case 'devtools':
        return web && api.tabAction(tab.id, action).catch(() => {});
      case 'fullscreen':
      case 'exitFullscreen': {
        const on = action === 'fullscreen' ? !fullscreenRef.current : false;
        setFullscreen(on);
        return api.win.setFullscreen(on).catch(() => {});
      }
      case 'newWindow':
        return undefined;
      case 'settings':
      case 'bookmarks':
        return t.openTab(`vyre://${action}`);
      case 'quit':
        return api.quit().catch(() => {});
      case 'duplicateTab':
        return tab && t.openTab(tab.url, { after: tab.id });
      case 'bookmark':
        return web && page.bookmarkPage(tab);
      case 'reopenTab':
        return t.reopenTab();
      case 'toggleSidebar': {
        const s = settingsRef.current;
        return page.saveSettings({ ...s, tabs: { ...s.tabs, collapsed: !s.tabs.collapsed } });
      }
      case 'toggleBookmarksBar': {
        const s = settingsRef.current;
        const bar = s.appearance.bookmarksBar === 'always' ? 'never' : 'always';
        return page.saveSettings({ ...s, appearance: { ...s.appearance, bookmarksBar: bar } });
      }
      default:
        return undefined;
    }
  };
  const runActionRef = useRef(runAction);
  runActionRef.current = runAction;

  useLayoutEffect(() => {
    const { on, off } = api.listenerGroup();
    on('key://action', (p) => p && runActionRef.current(p.action));
    on('tab://fullscreen', (p) => p && setFullscreen(!!p.on));
    // Keys pressed in the page itself; those pressed in a tab come as key://action.
    const onKey = (e) => {
      if (e.key === 'Escape' && fullscreenRef.current) {
        runActionRef.current('exitFullscreen');
        return;
      }
      const combo = comboOf(e);
      if (k_field_keys.has(combo) && e.target && e.target.closest && e.target.closest('input, textarea, select')) return;
      const action = actionFor(settingsRef.current.shortcuts, combo) || (combo === 'Ctrl+F' ? 'find' : null);
      if (action) {
        e.preventDefault();
        runActionRef.current(action);
      }
    };
    window.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener('keydown', onKey);
      off.forEach((f) => f());
    };
  }, []);

  return { runAction, fullscreen };
}
