// The browser view: title bar with the tab strip, toolbar with the address
// bar, and the content area where the page's own pages appear.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import * as api from '../lib/api.js';
import { address_from_input, hostOf } from '../lib/address.js';
import { defaultSettings, mergeSettings } from '../lib/settings.js';
import { dropTab, insertIndex, isInternal, k_field_keys, k_newtab, mergeTabUpdate, newTabBackground, pushClosed, sessionOf, siteZoomSettings, tabLayout, tabTitle, togglePin } from '../lib/tabs.js';
import { apply_look_style, build_look_style, site_scheme_code } from '../lib/look.js';
import { loadBookmarks, newId, saveBookmark } from '../lib/bookmarks.js';
import { actionFor, comboOf } from '../lib/keys.js';
import { afterNextFrame } from '../lib/frames.js';
import { BookmarksBar, PermissionPrompt, TabNotice, WindowButtons } from './Bars.jsx';
import { BookmarksPage } from './Internal.jsx';
import { NewTabPage } from './NewTab.jsx';
import { TabStrip } from './TabStrip.jsx';
import { SettingsPage } from './settings/SettingsPage.jsx';
import { appMenuItems, applySiteAction, popupRect, sitePanelState } from '../lib/popup.js';
import { buildSuggestions, moveSelection, suggestHeight } from '../lib/suggest.js';
import { permissionPrompt, rememberDecision } from '../lib/prompts.js';
import { resolvePageTheme } from '../lib/theme.js';
import { DownloadsView } from './DownloadsView.jsx';
import { HistoryView } from './HistoryView.jsx';
import { Toolbar } from './Toolbar.jsx';
import { shownAddress } from '../lib/toolbar.js';

export function Browser() {
  const [settings, setSettings] = useState(() => defaultSettings());
  const [tabs, setTabs] = useState([]);
  const [active, setActive] = useState(0);
  const [editing, setEditing] = useState(null);
  const [notices, setNotices] = useState({});
  const [maximized, setMaximized] = useState(false);
  const [bookmarks, setBookmarks] = useState(() => loadBookmarks(null));
  const [todo, setTodo] = useState({ items: [] });
  const [version, setVersion] = useState('');
  const [formSaving, setFormSaving] = useState(true);
  const [blocker, setBlocker] = useState({ rules: 0, listsUpdated: null });
  const [prompts, setPrompts] = useState([]);
  const [remember, setRemember] = useState(true);
  const [fullscreen, setFullscreen] = useState(false);
  const bookmarksRef = useRef(bookmarks);
  bookmarksRef.current = bookmarks;
  // The shell's look: from boot, then from every "vyre://theme".
  const [shell, setShell] = useState(null);
  const nextId = useRef(1);
  const closedRef = useRef([]);
  const booted = useRef(false);
  const settingsRef = useRef(settings);
  settingsRef.current = settings;
  const tabsRef = useRef(tabs);
  tabsRef.current = tabs;
  const activeRef = useRef(active);
  activeRef.current = active;
  const contentRef = useRef(null);

  const makeTab = (url, title = '') => ({ id: nextId.current++, url, title, favicon: '', created: false });
  const patchTab = (id, change) => setTabs((list) => list.map((t) => (t.id === id ? { ...t, ...change } : t)));
  const dropNotice = (id) =>
    setNotices((n) => {
      if (!(id in n)) return n;
      const { [id]: _, ...rest } = n;
      return rest;
    });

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

  const runAction = (action) => {
    const list = tabsRef.current;
    const i = list.findIndex((t) => t.id === activeRef.current);
    const tab = list[i];
    const web = tab && tab.created && !isInternal(tab.url);
    const pick = (n) => list[n] && activate(list[n].id);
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
        openTab(k_newtab);
        return requestAnimationFrame(() => document.getElementById('address')?.focus());
      case 'closeTab':
        return tab && closeTab(tab.id);
      case 'focusAddress': {
        // Asked again while the bar has the keyboard, the address is selected again.
        const field = document.getElementById('address');
        if (field && document.activeElement === field) return field.select();
        return field?.focus();
      }
      case 'home': {
        const s = settingsRef.current;
        return goTo(address_from_input(s, s.home) || k_newtab);
      }
      case 'history':
      case 'downloads': {
        // A tab that shows it, else the active new-tab page, else a new tab.
        const url = `vyre://${action}`;
        const showing = list.find((t) => t.url === url);
        if (showing) return activate(showing.id);
        if (tab && tab.url === k_newtab) return patchTab(tab.id, { url });
        return openTab(url);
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
      case 'history':
      case 'bookmarks':
      case 'downloads':
        return openTab(`vyre://${action}`);
      case 'quit':
        return api.quit().catch(() => {});
      case 'duplicateTab':
        return tab && openTab(tab.url, { after: tab.id });
      case 'bookmark':
        return web && bookmarkPageRef.current(tab);
      case 'reopenTab': {
        const url = closedRef.current[closedRef.current.length - 1];
        if (!url) return undefined;
        closedRef.current = closedRef.current.slice(0, -1);
        return openTab(url);
      }
      case 'toggleSidebar': {
        const s = settingsRef.current;
        return saveSettingsRef.current({ ...s, tabs: { ...s.tabs, collapsed: !s.tabs.collapsed } });
      }
      case 'toggleBookmarksBar': {
        const s = settingsRef.current;
        const bar = s.appearance.bookmarksBar === 'always' ? 'never' : 'always';
        return saveSettingsRef.current({ ...s, appearance: { ...s.appearance, bookmarksBar: bar } });
      }
      default:
        return undefined;
    }
  };
  const fullscreenRef = useRef(fullscreen);
  fullscreenRef.current = fullscreen;
  const runActionRef = useRef(runAction);
  runActionRef.current = runAction;
  const openTabRef = useRef(openTab);
  openTabRef.current = openTab;
  const closeTabRef = useRef(closeTab);
  closeTabRef.current = closeTab;

  // Run as the first render is put in place, not a task later: the start's tabs are asked for and
  // the ready mark queued with no wait of their own.
  useLayoutEffect(() => {
    let done = false;
    const ready = () => {
      if (done) return;
      done = true;
      // After the first frame with the tabs in place, or, in a window not yet shown, once they
      // are rendered.
      afterNextFrame(() => {
        api.uiReady().catch((e) => console.error(e));
      });
    };
    api
      .boot()
      .then((b) => {
        const merged = mergeSettings(b.settings);
        setSettings(merged);
        setVersion(b.version || '');
        setFormSaving(b.formSaving !== false);
        if (b.blocker) setBlocker(b.blocker);
        if (b.todo && Array.isArray(b.todo.items)) setTodo({ items: b.todo.items });
        if (b.bookmarks) setBookmarks(loadBookmarks(b.bookmarks));
        setShell(b.vyre || null);
        if (b.settings === null) api.kvSet('settings', merged).catch((e) => console.error(e));
        const start = [];
        const saved = b.session && Array.isArray(b.session.tabs) ? b.session.tabs : [];
        if (merged.startup.mode === 'restore' && saved.length) {
          for (const t of saved) if (t && typeof t.url === 'string') start.push({ ...makeTab(t.url, t.title || ''), pinned: t.pinned === true });
        } else if (merged.startup.mode === 'pages') {
          for (const p of merged.startup.pages) {
            const url = address_from_input(merged, p);
            if (url) start.push(makeTab(url));
          }
        }
        let activeIndex = Math.min(Math.max(0, (b.session && b.session.active) | 0), Math.max(0, start.length - 1));
        for (const u of b.openUrls || []) {
          const url = address_from_input(merged, u);
          if (url) {
            start.push(makeTab(url));
            activeIndex = start.length - 1;
          }
        }
        if (!start.length) start.push(makeTab(k_newtab));
        tabsRef.current = start;
        setTabs(start);
        setActive(start[activeIndex].id);
        show(start[activeIndex]);
        booted.current = true;
      })
      .catch((e) => {
        console.error(e);
        const t = makeTab(k_newtab);
        setTabs([t]);
        setActive(t.id);
      })
      .finally(ready);
    const { on, off } = api.listenerGroup();
    on('app://open', (p) => {
      const urls = (p && p.urls) || [];
      const opened = urls.map((u) => address_from_input(settingsRef.current, u)).filter(Boolean);
      for (const u of opened.length ? opened : [k_newtab]) openTabRef.current(u);
    });
    on('tab://update', (p) => p && setTabs((list) => list.map((t) => (t.id === p.id ? mergeTabUpdate(t, p) : t))));
    on('tab://open', (p) => p && openTabRef.current(p.url, { background: !!p.background, after: p.opener }));
    on('tab://close', (p) => p && closeTabRef.current(p.id));
    on('tab://https-failed', (p) => p && setNotices((n) => ({ ...n, [p.id]: { kind: 'https', url: p.url } })));
    on('tab://cert-error', (p) => p && setNotices((n) => ({ ...n, [p.id]: { kind: 'cert', url: p.url } })));
    on('key://action', (p) => p && runActionRef.current(p.action));
    on('perm://ask', (p) => p && setPrompts((list) => [...list, p]));
    on('tab://fullscreen', (p) => p && setFullscreen(!!p.on));
    on('pop://pick', (p) => p && pickRef.current(p));
    on('pop://closed', (p) => {
      if (p && p.kind === 'suggest') sugRef.current.showing = false;
    });
    on('site://zoom', (p) => p && saveSettingsRef.current(siteZoomSettings(settingsRef.current, p.host, p.zoom)));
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
    off.push(() => window.removeEventListener('keydown', onKey));
    on('vyre://theme', (p) => p && setShell(p));
    const onResize = () => api.win.isMaximized().then(setMaximized, () => {});
    window.addEventListener('resize', onResize);
    return () => {
      window.removeEventListener('resize', onResize);
      off.forEach((f) => f());
    };
  }, []);

  // Tab views go where the content area is, measured once per frame after each layout change.
  const layout = tabLayout(settings.tabs);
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
  }, [Object.keys(notices).length, prompts.length, fullscreen, settings.appearance.bookmarksBar, active, layout.className, layout.width, settings.toolbar.position, settings.toolbar.compact, settings.appearance.density]);

  // The look, before the screen is painted: on the page itself, and through the native side on
  // the windows, the popup view and the pages in tabs.
  const a = settings.appearance;
  useLayoutEffect(() => {
    const theme = resolvePageTheme(settings.appearance, shell);
    const style = build_look_style(theme, settings);
    apply_look_style(style);
    api.setLook({ glass: theme.glass, light: theme.light, bg: theme.background, vars: style }, site_scheme_code(settings, theme)).catch(() => {});
  }, [JSON.stringify(a.custom), a.followVyreshell, a.accentOverride, a.radius, a.font, a.glass, a.density, a.animation, a.siteScheme, settings.tabs.shape, shell]);

  const activeTab = tabs.find((t) => t.id === active);
  useEffect(() => {
    document.title = activeTab ? `${tabTitle(activeTab)} – Vyrebrowser` : 'Vyrebrowser';
    // The window's own title is what the taskbar and the window switcher show.
    api.setTitle(document.title).catch(() => {});
  }, [activeTab && tabTitle(activeTab)]);
  useEffect(() => {
    if (editing === null && sugRef.current.showing) hideSuggestions();
  }, [activeTab && activeTab.url]);

  // Saved 600 ms after the last change of the strip or of the active tab, once start-up is done.
  useEffect(() => {
    if (!booted.current) return undefined;
    const timer = setTimeout(() => api.kvSet('session', sessionOf(tabs, active)).catch(() => {}), 600);
    return () => clearTimeout(timer);
  }, [tabs, active]);

  // Resolves once stored, so that what the store rebuilds from the settings can be asked after.
  const saveSettings = (next) => {
    setSettings(next);
    settingsRef.current = next;
    return api.kvSet('settings', next).catch(() => {});
  };
  const saveBookmarks = (next) => {
    setBookmarks(next);
    bookmarksRef.current = next;
    api.kvSet('bookmarks', next).catch(() => {});
  };

  const saveTodo = (next) => {
    setTodo(next);
    api.kvSet('todo', next).catch(() => {});
  };

  // A popup beside its anchor element, in the window "pop" over the tab views.
  const openPopup = (kind, anchor, payload, { w, h, align, activate = true } = {}) => {
    const r = popupRect(anchor.getBoundingClientRect(), { width: innerWidth, height: innerHeight }, { w, h, align });
    api.popShow(kind, r, { ...payload, up: r.up }, activate).catch((e) => console.error(e));
  };
  const currentTab = () => tabsRef.current.find((t) => t.id === activeRef.current);
  const isWeb = (t) => !!t && t.created && !isInternal(t.url);

  // The suggestion list under the address bar, shown in the popup without taking the focus;
  // `seq` drops an answer that a newer edit, a hiding or a choice has overtaken.
  const sugRef = useRef({ items: [], sel: 0, text: '', showing: false, seq: 0 });
  const addressFocused = () => document.activeElement?.id === 'address' && document.hasFocus();
  const hideSuggestions = () => {
    const sug = sugRef.current;
    sug.seq++;
    sug.items = [];
    sug.showing = false;
    api.popHide('suggest').catch(() => {});
  };
  const computeSuggestions = (input) => {
    const sug = sugRef.current;
    const seq = ++sug.seq;
    const text = String(input || '').trim();
    if (!text) return hideSuggestions();
    const s = settingsRef.current;
    const asked = s.search.suggestions ? api.suggest(text).catch(() => null) : Promise.resolve(null);
    return asked.then((history) => {
      if (seq !== sug.seq || !addressFocused()) return;
      const items = buildSuggestions(s, text, bookmarksRef.current.items, history);
      if (!items.length) return hideSuggestions();
      Object.assign(sug, { items, sel: 0, text });
      if (sug.showing) return api.popUpdate({ items, sel: 0 }).catch(() => {});
      sug.showing = true;
      const field = document.getElementById('address').form;
      openPopup('suggest', field, { items, sel: 0 }, { w: field.getBoundingClientRect().width, h: suggestHeight(items), activate: false });
    });
  };
  const moveSuggestion = (step) => {
    const sug = sugRef.current;
    if (!sug.showing || !sug.items.length) return computeSuggestions(document.getElementById('address').value);
    sug.sel = moveSelection(sug.sel, step, sug.items.length);
    return api.popUpdate({ items: sug.items, sel: sug.sel }).catch(() => {});
  };
  // Enter: a row below the first only when the list still belongs to the text.
  const chosenAddress = (text) => {
    const sug = sugRef.current;
    if (sug.showing && sug.sel > 0 && sug.text === text.trim() && sug.items[sug.sel]) return sug.items[sug.sel].url;
    return address_from_input(settingsRef.current, text);
  };

  const onPick = ({ kind, value }) => {
    const tab = currentTab();
    if (kind === 'suggest') return goTo(value);
    if (kind === 'menu' && value.ctx && value.ctx.bm) {
      const b = bookmarksRef.current;
      const bm = b.items.find((x) => x.id === value.ctx.bm);
      if (!bm) return;
      if (value.id === 'open') go(bm.url);
      else if (value.id === 'openNew') openTab(bm.url, { background: true, after: activeRef.current });
      else if (value.id === 'edit') openTab('vyre://bookmarks');
      else if (value.id === 'delete') saveBookmarks({ ...b, items: b.items.filter((x) => x.id !== bm.id) });
    } else if (kind === 'menu' && value.id === 'downloadsPage') {
      runAction('downloads');
    } else if (kind === 'menu') {
      const ctxTab = value.ctx && tabsRef.current.find((t) => t.id === value.ctx.tabId);
      runTabMenu(value.id, ctxTab || tab);
      if (value.id === 'zoomIn' || value.id === 'zoomOut') {
        setTimeout(() => {
          const t = currentTab();
          api.popUpdate({ items: appMenuItems(settingsRef.current, t, isWeb(t)) }).catch(() => {});
        }, 150);
      }
    } else if (kind === 'site') {
      if (value.action === 'zoom') {
        if (isWeb(tab)) api.tabZoom(tab.id, value.value).catch(() => {});
      } else if (value.action === 'settings') {
        api.popHide(null).catch(() => {});
        openTab('vyre://settings#privacy');
        return;
      } else {
        saveSettings(applySiteAction(settingsRef.current, value));
        if (value.action === 'clear' && isWeb(tab)) api.tabZoom(tab.id, settingsRef.current.appearance.defaultZoom).catch(() => {});
        if (value.action === 'blocker' && isWeb(tab)) setTimeout(() => api.tabAction(tab.id, 'reload').catch(() => {}), 120);
      }
      setTimeout(() => api.popUpdate(sitePanelState(settingsRef.current, currentTab())).catch(() => {}), 120);
    } else if (kind === 'bookmark') {
      const bm = value.bm || {};
      const b = bookmarksRef.current;
      if (value.action === 'save') {
        saveBookmarks(saveBookmark(b, bm));
      } else if (value.action === 'remove') {
        saveBookmarks({ ...b, items: b.items.filter((x) => x.id !== bm.id) });
      } else if (value.action === 'manage') {
        openTab('vyre://bookmarks');
      }
    }
  };
  const pickRef = useRef(onPick);
  pickRef.current = onPick;

  // The tab menu's entries act on the tab it was opened for; the rest are page actions.
  const runTabMenu = (id, tab) => {
    const list = tabsRef.current;
    if (!tab) return runAction(id);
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
        return runAction(id);
    }
  };

  // The page's bookmark: the one with exactly its address, added to the bar when there is none.
  const bookmarkPage = (tab) => {
    const b = bookmarksRef.current;
    let bm = b.items.find((x) => x.url === tab.url);
    if (!bm) {
      bm = { id: newId(), title: tab.title || hostOf(tab.url), url: tab.url, folder: 'Bar' };
      saveBookmarks({ ...b, items: [...b.items, bm] });
    }
    return bm;
  };
  const bookmarkPageRef = useRef(bookmarkPage);
  bookmarkPageRef.current = bookmarkPage;
  const saveSettingsRef = useRef(saveSettings);
  saveSettingsRef.current = saveSettings;
  const bookmarkStar = (anchor) => {
    const tab = currentTab();
    if (!isWeb(tab)) return;
    const bm = bookmarkPage(tab);
    openPopup('bookmark', anchor, { bm, folders: bookmarksRef.current.folders }, { w: 320, h: 250, align: 'right' });
  };

  const loadOverHttp = (id, url) => {
    const s = settingsRef.current;
    const host = hostOf(url);
    const sites = { ...(s.sites || {}), [host]: { ...((s.sites || {})[host] || {}), allowHttp: true } };
    saveSettings({ ...s, sites });
    dropNotice(id);
    setTimeout(() => api.tabNavigate(id, url).catch(() => {}), 200);
  };

  const answerPrompt = (p, allow) => {
    api.permRespond(p.req, allow).catch(() => {});
    setPrompts((list) => list.filter((x) => x.req !== p.req));
    if (remember) saveSettings(rememberDecision(settingsRef.current, p, allow));
  };

  const go = (text) => goTo(address_from_input(settingsRef.current, text));
  const goTo = (url, inNewTab = false) => {
    if (!url || !activeTab) return;
    hideSuggestions();
    setEditing(null);
    document.getElementById('address')?.blur();
    setTimeout(() => !addressFocused() && api.popHide('suggest').catch(() => {}), 350);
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

  const newTab = () => runAction('newTab');
  const dragPress = (e) => {
    if (e.button !== 0 || e.target.closest('button, input')) return;
    if (e.detail === 2) api.win.toggleMaximize().catch(() => {});
    else api.win.startDragging().catch(() => {});
  };

  const webTab = activeTab && activeTab.created && !isInternal(activeTab.url) ? activeTab : null;
  const notice = activeTab && notices[activeTab.id];
  const prompt = permissionPrompt(prompts, active);
  const barSetting = settings.appearance.bookmarksBar;
  const showBar = barSetting === 'always' || (barSetting === 'newtab' && activeTab && activeTab.url === k_newtab);
  const address = editing !== null ? editing : shownAddress(settings, activeTab);
  const strip = (
    <TabStrip
      tabs={tabs}
      active={active}
      settings={settings}
      layout={layout}
      actions={{ activate, closeTab, openPopup, newTab, dragPress, dropTab: (dragged, target) => setTabs((list) => dropTab(list, dragged, target)), toggleCollapsed: () => runAction('toggleSidebar') }}
    />
  );
  return (
    <div class={`browser ${layout.className}${fullscreen ? ' fullscreen' : ''}`} style={layout.vertical ? { '--tabs-width': `${layout.width}px` } : undefined}>
      {layout.vertical && strip}
      <header class="titlebar" onMouseDown={dragPress}>
        {!layout.vertical && strip}
        <WindowButtons maximized={maximized} />
      </header>
      <Toolbar
        settings={settings}
        activeTab={activeTab}
        webTab={webTab}
        address={address}
        bookmarks={bookmarks}
        runAction={runAction}
        openPopup={openPopup}
        goTo={goTo}
        chosenAddress={chosenAddress}
        setEditing={setEditing}
        hideSuggestions={hideSuggestions}
        addressFocused={addressFocused}
        computeSuggestions={computeSuggestions}
        moveSuggestion={moveSuggestion}
        bookmarkStar={bookmarkStar}
      />
      {showBar && <BookmarksBar bookmarks={bookmarks} active={active} openTab={openTab} go={go} openPopup={openPopup} />}
      {prompt && <PermissionPrompt prompt={prompt} remember={remember} setRemember={setRemember} answer={(allow) => answerPrompt(prompt, allow)} />}
      {notice && <TabNotice notice={notice} dismiss={() => dropNotice(activeTab.id)} loadOverHttp={() => loadOverHttp(activeTab.id, notice.url)} />}
      <main class="content" ref={contentRef}>
        {activeTab && activeTab.url === k_newtab && <NewTabPage settings={settings} shell={shell} onGo={go} todo={todo} saveTodo={saveTodo} />}
        {activeTab && activeTab.url.startsWith('vyre://settings') && (
          <SettingsPage url={activeTab.url} setUrl={(url) => patchTab(activeTab.id, { url })} settings={settings} set={saveSettings} version={version} formSaving={formSaving} blocker={blocker} setBlocker={setBlocker} shell={shell} tabs={tabs} />
        )}
        {activeTab && activeTab.url === 'vyre://bookmarks' && <BookmarksPage bookmarks={bookmarks} save={saveBookmarks} open={go} />}
        {activeTab && activeTab.url === 'vyre://history' && (
          <HistoryView onOpen={(url, background) => (background ? openTab(url, { background: true }) : go(url))} />
        )}
        {activeTab && activeTab.url === 'vyre://downloads' && <DownloadsView />}
        {webTab && webTab.crashed && (
          <div class="tab-crashed">
            <p>This page stopped working</p>
            <button type="button" onClick={() => runAction('reload')}>
              Reload
            </button>
          </div>
        )}
        {webTab && webTab.suspended && <div class="tab-waking">Waking up…</div>}
      </main>
    </div>
  );
}
