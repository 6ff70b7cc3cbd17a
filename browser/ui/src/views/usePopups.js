// The popups beside their anchors, in the window "pop" over the tab views, and what a pick in
// one of them does.
import { useLayoutEffect, useRef } from 'preact/hooks';
import * as api from '../lib/api.js';
import { appMenuItems, applySiteAction, popupRect, sitePanelState } from '../lib/popup.js';
import { saveBookmark } from '../lib/bookmarks.js';
import { isWeb } from './useTabs.js';

export const openPopup = (kind, anchor, payload, { w, h, align, activate = true } = {}) => {
  const r = popupRect(anchor.getBoundingClientRect(), { width: innerWidth, height: innerHeight }, { w, h, align });
  api.popShow(kind, r, { ...payload, up: r.up }, activate).catch((e) => console.error(e));
};

// `t` the tabs' calls, `page` the page's own (runAction, saveSettings, saveBookmarks,
// bookmarkPage, suggestions) and its refs.
export function usePopups(t, page) {
  const { settingsRef, bookmarksRef } = page;
  const onPick = ({ kind, value }) => {
    const tab = t.currentTab();
    if (kind === 'suggest') return t.goTo(value);
    if (kind === 'menu' && value.ctx && value.ctx.bm) {
      const b = bookmarksRef.current;
      const bm = b.items.find((x) => x.id === value.ctx.bm);
      if (!bm) return;
      if (value.id === 'open') t.go(bm.url);
      else if (value.id === 'openNew') t.openTab(bm.url, { background: true, after: t.activeRef.current });
      else if (value.id === 'edit') t.openTab('vyre://bookmarks');
      else if (value.id === 'delete') page.saveBookmarks({ ...b, items: b.items.filter((x) => x.id !== bm.id) });
    } else if (kind === 'menu' && value.id === 'downloadsPage') {
      page.runAction('downloads');
    } else if (kind === 'menu') {
      const ctxTab = value.ctx && t.tabsRef.current.find((x) => x.id === value.ctx.tabId);
      t.runTabMenu(value.id, ctxTab || tab);
      if (value.id === 'zoomIn' || value.id === 'zoomOut') {
        setTimeout(() => {
          const now = t.currentTab();
          api.popUpdate({ items: appMenuItems(settingsRef.current, now, isWeb(now)) }).catch(() => {});
        }, 150);
      }
    } else if (kind === 'site') {
      if (value.action === 'zoom') {
        if (isWeb(tab)) api.tabZoom(tab.id, value.value).catch(() => {});
      } else if (value.action === 'settings') {
        api.popHide(null).catch(() => {});
        t.openTab('vyre://settings#privacy');
        return;
      } else {
        page.saveSettings(applySiteAction(settingsRef.current, value));
        if (value.action === 'clear' && isWeb(tab)) api.tabZoom(tab.id, settingsRef.current.appearance.defaultZoom).catch(() => {});
        if (value.action === 'blocker' && isWeb(tab)) setTimeout(() => api.tabAction(tab.id, 'reload').catch(() => {}), 120);
      }
      setTimeout(() => api.popUpdate(sitePanelState(settingsRef.current, t.currentTab())).catch(() => {}), 120);
    } else if (kind === 'bookmark') {
      const bm = value.bm || {};
      const b = bookmarksRef.current;
      if (value.action === 'save') {
        page.saveBookmarks(saveBookmark(b, bm));
      } else if (value.action === 'remove') {
        page.saveBookmarks({ ...b, items: b.items.filter((x) => x.id !== bm.id) });
      } else if (value.action === 'manage') {
        t.openTab('vyre://bookmarks');
      }
    }
  };
  const pickRef = useRef(onPick);
  pickRef.current = onPick;
  const closedRef = useRef(page.suggestions.closed);
  closedRef.current = page.suggestions.closed;
  useLayoutEffect(() => {
    const { on, off } = api.listenerGroup();
    on('pop://pick', (p) => p && pickRef.current(p));
    on('pop://closed', (p) => {
      if (p && p.kind === 'suggest') closedRef.current();
    });
    return () => off.forEach((f) => f());
  }, []);

  const bookmarkStar = (anchor) => {
    const tab = t.currentTab();
    if (!isWeb(tab)) return;
    const bm = page.bookmarkPage(tab);
    openPopup('bookmark', anchor, { bm, folders: bookmarksRef.current.folders }, { w: 320, h: 250, align: 'right' });
  };
  return { bookmarkStar };
}
