// The tab strip's state: which tabs there are, which one shows, what the address bar is being
// edited to, and the notices a tab raised; with the calls that open, show and close tabs.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import * as api from '../lib/api.js';
import { address_from_input } from '../lib/address.js';
import { insertIndex, isInternal, k_newtab, mergeTabUpdate, pushClosed, sessionOf, togglePin } from '../lib/tabs.js';

export const isWeb = (t) => !!t && t.created && !isInternal(t.url);

// `page` is the page's late-bound calls of the other concerns (runAction, hideSuggestions,
// addressFocused); `settingsRef` the settings as they are now.
// `initial(makeTab)` gives the tabs of the start and the id of the one shown: {tabs, active}.
export function useTabs(page, settingsRef, initial) {
  const nextId = useRef(1);
  const makeTab = (url, title = '') => ({ id: nextId.current++, url, title, favicon: '', created: false });
  const [first] = useState(() => initial(makeTab));
  const [tabs, setTabs] = useState(first.tabs);
  const [active, setActive] = useState(first.active);
  const [editing, setEditing] = useState(null);
  const [notices, setNotices] = useState({});
  const closedRef = useRef([]);
  const booted = useRef(false);
  const tabsRef = useRef(tabs);
  tabsRef.current = tabs;
  const activeRef = useRef(active);
  activeRef.current = active;

  const patchTab = (id, change) => setTabs((list) => list.map((t) => (t.id === id ? { ...t, ...change } : t)));
  const dropNotice = (id) =>
    setNotices((n) => {
      if (!(id in n)) return n;
      const { [id]: _, ...rest } = n;
      return rest;
    });
  const currentTab = () => tabsRef.current.find((t) => t.id === activeRef.current);

  // A web address needs a tab view, made the first time the tab shows one; the page shows its
  // own pages itself with every tab view hidden.
  const show = useCallback((tab, focus = false) => {
    if (isInternal(tab.url)) {
      api.tabActivate(null, false).catch(() => {});
    } else if (tab.created) {
      api.tabActivate(tab.id, focus).catch(() => {});
    } else {
      patchTab(tab.id, { created: true, loading: true });
      api.tabCreate(tab.id, tab.url, true).catch((e) => console.error(e));
    }
  }, []);

  const activate = (id, focus = false) => {
    const tab = tabsRef.current.find((t) => t.id === id);
    if (!tab) return;
    // The bar shows the tab's address again, not what was being typed for another tab.
    setEditing(null);
    if (!isInternal(tab.url)) document.getElementById('address')?.blur();
    setActive(id);
    show(tab, focus);
  };

  const openTab = (url, { background = false, after = null } = {}) => {
    const t = makeTab(url || k_newtab);
    if (after !== null) t.opener = after;
    if (!isInternal(t.url)) {
      t.created = true;
      t.loading = true;
    }
    setTabs((list) => {
      const at = after === null ? list.length : insertIndex(list, after);
      return [...list.slice(0, at), t, ...list.slice(at)];
    });
    if (!isInternal(t.url)) api.tabCreate(t.id, t.url, !background).catch((e) => console.error(e));
    if (!background) {
      setActive(t.id);
      if (isInternal(t.url)) api.tabActivate(null, false).catch(() => {});
    }
    return t;
  };

  const closeTab = (id) => {
    const list = tabsRef.current;
    const i = list.findIndex((t) => t.id === id);
    if (i < 0) return;
    if (list[i].created) api.tabClose(id).catch(() => {});
    closedRef.current = pushClosed(closedRef.current, list[i].url);
    dropNotice(id);
    const rest = list.filter((t) => t.id !== id);
    setTabs(rest);
    if (!rest.length) {
      openTab(k_newtab);
      return;
    }
    if (id === activeRef.current) {
      const next = rest[Math.min(i, rest.length - 1)];
      setActive(next.id);
      show(next);
    }
  };

  const reopenTab = () => {
    const url = closedRef.current[closedRef.current.length - 1];
    if (!url) return undefined;
    closedRef.current = closedRef.current.slice(0, -1);
    return openTab(url);
  };

  // The tab menu's entries act on the tab it was opened for; the rest are page actions.
  const runTabMenu = (id, tab) => {
    const list = tabsRef.current;
    if (!tab) return page.runAction(id);
    switch (id) {
      case 'reload':
        return isWeb(tab) && api.tabAction(tab.id, 'reload').catch(() => {});
      case 'muteTab':
        return isWeb(tab) && api.tabAction(tab.id, tab.muted ? 'unmute' : 'mute').catch(() => {});
      case 'suspendTab':
        return isWeb(tab) && tab.id !== activeRef.current && api.tabAction(tab.id, 'suspend').catch(() => {});
      case 'pinTab':
        return setTabs((l) => togglePin(l, tab.id));
      case 'duplicateTab':
        return openTab(tab.url, { after: tab.id });
      case 'closeTab':
        return closeTab(tab.id);
      case 'closeOthers':
        return list.filter((t) => t.id !== tab.id && !t.pinned).forEach((t) => closeTab(t.id));
      case 'closeRight':
        return list
          .slice(list.findIndex((t) => t.id === tab.id) + 1)
          .filter((t) => !t.pinned)
          .forEach((t) => closeTab(t.id));
      default:
        return page.runAction(id);
    }
  };

  const activeTab = tabs.find((t) => t.id === active);
  const go = (text) => goTo(address_from_input(settingsRef.current, text));
  const goTo = (url, inNewTab = false) => {
    if (!url || !activeTab) return;
    page.hideSuggestions();
    setEditing(null);
    document.getElementById('address')?.blur();
    setTimeout(() => !page.addressFocused() && api.popHide('suggest').catch(() => {}), 350);
    if (inNewTab) {
      openTab(url);
      return;
    }
    dropNotice(activeTab.id);
    if (isInternal(url)) {
      patchTab(activeTab.id, { url, title: '' });
      api.tabActivate(null, false).catch(() => {});
      return;
    }
    const tab = { ...activeTab, url, title: '', loading: true };
    patchTab(tab.id, { url, title: '', loading: true, created: true });
    if (activeTab.created) {
      api.tabNavigate(tab.id, url).catch(() => {});
      api.tabActivate(tab.id, true).catch(() => {});
    } else {
      api.tabCreate(tab.id, url, true).catch((e) => console.error(e));
    }
  };

  // The start's tabs are in place from the first render: the shown one gets its view, and from
  // now on the strip is saved. Called once every listener of the page is in place, so that no
  // event of the tab comes before it.
  const startWith = () => {
    const tab = currentTab();
    if (tab) show(tab);
    booted.current = true;
  };

  const late = useRef(null);
  late.current = { openTab, closeTab };
  useLayoutEffect(() => {
    const { on, off } = api.listenerGroup();
    on('app://open', (p) => {
      const urls = (p && p.urls) || [];
      const opened = urls.map((u) => address_from_input(settingsRef.current, u)).filter(Boolean);
      for (const u of opened.length ? opened : [k_newtab]) late.current.openTab(u);
    });
    on('tab://update', (p) => p && setTabs((list) => list.map((t) => (t.id === p.id ? mergeTabUpdate(t, p) : t))));
    on('tab://open', (p) => p && late.current.openTab(p.url, { background: !!p.background, after: p.opener }));
    on('tab://close', (p) => p && late.current.closeTab(p.id));
    on('tab://https-failed', (p) => p && setNotices((n) => ({ ...n, [p.id]: { kind: 'https', url: p.url } })));
    on('tab://cert-error', (p) => p && setNotices((n) => ({ ...n, [p.id]: { kind: 'cert', url: p.url } })));
    return () => off.forEach((f) => f());
  }, []);

  // Saved 600 ms after the last change of the strip or of the active tab, once start-up is done.
  useEffect(() => {
    if (!booted.current) return undefined;
    const timer = setTimeout(() => api.kvSet('session', sessionOf(tabs, active)).catch(() => {}), 600);
    return () => clearTimeout(timer);
  }, [tabs, active]);

  return {
    tabs, setTabs, active, setActive, activeTab, editing, setEditing, notices, dropNotice, tabsRef, activeRef,
    makeTab, patchTab, currentTab, show, activate, openTab, closeTab, reopenTab, runTabMenu, go, goTo, startWith,
  };
}

// Tab views go where the content area is, measured once per frame after each layout change.
export function useTabRect(contentRef, deps) {
  useEffect(() => {
    const el = contentRef.current;
    if (!el) return undefined;
    let frame = 0;
    const measure = () => {
      const r = el.getBoundingClientRect();
      api.tabRect(r.left, r.top, r.width, r.height).catch(() => {});
    };
    const report = () => {
      cancelAnimationFrame(frame);
      // A page not shown yet gets no frames: measured at once, so that the tab is in its place
      // when the window shows.
      if (document.visibilityState === 'hidden') measure();
      else frame = requestAnimationFrame(measure);
    };
    const observer = new ResizeObserver(report);
    observer.observe(el);
    window.addEventListener('resize', report);
    report();
    return () => {
      cancelAnimationFrame(frame);
      observer.disconnect();
      window.removeEventListener('resize', report);
    };
  }, deps);
}
