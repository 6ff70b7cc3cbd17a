// The browser view: title bar with the tab strip, toolbar with the address bar, and the content
// area where the page's own pages appear. Each concern keeps its state in a hook of its own
// (tabs, address suggestions, popups, shortcuts); this view holds the settings and the stores
// and lays the parts out.
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import * as api from '../lib/api.js';
import { address_from_input, hostOf } from '../lib/address.js';
import { defaultSettings, mergeSettings } from '../lib/settings.js';
import { dropTab, k_newtab, siteZoomSettings, tabLayout, tabTitle } from '../lib/tabs.js';
import { apply_look_style, build_look_style, site_scheme_code } from '../lib/look.js';
import { loadBookmarks, newId } from '../lib/bookmarks.js';
import { afterNextFrame } from '../lib/frames.js';
import { BookmarksBar, PermissionPrompt, TabNotice, WindowButtons } from './Bars.jsx';
import { TabStrip } from './TabStrip.jsx';
import { permissionPrompt, rememberDecision } from '../lib/prompts.js';
import { resolvePageTheme } from '../lib/theme.js';
import { Toolbar } from './Toolbar.jsx';
import { shownAddress } from '../lib/toolbar.js';
import { isWeb, useTabRect, useTabs } from './useTabs.js';
import { addressFocused, useSuggestions } from './useSuggestions.js';
import { openPopup, usePopups } from './usePopups.js';
import { useShortcuts } from './useShortcuts.js';
import { PageContent } from './PageContent.jsx';

// The tabs the start shows, from the boot's answer and the settings it gave (a new tab where it
// gave none, or when there is no answer), with the id of the one shown.
function startTabs(b, settings, makeTab) {
  const start = [];
  let activeIndex = 0;
  if (b) {
    const saved = b.session && Array.isArray(b.session.tabs) ? b.session.tabs : [];
    if (settings.startup.mode === 'restore' && saved.length) {
      for (const s of saved) if (s && typeof s.url === 'string') start.push({ ...makeTab(s.url, s.title || ''), pinned: s.pinned === true });
    } else if (settings.startup.mode === 'pages') {
      for (const p of settings.startup.pages) {
        const url = address_from_input(settings, p);
        if (url) start.push(makeTab(url));
      }
    }
    activeIndex = Math.min(Math.max(0, (b.session && b.session.active) | 0), Math.max(0, start.length - 1));
    for (const u of b.openUrls || []) {
      const url = address_from_input(settings, u);
      if (url) {
        start.push(makeTab(url));
        activeIndex = start.length - 1;
      }
    }
  }
  if (!start.length) start.push(makeTab(k_newtab));
  return { tabs: start, active: start[activeIndex].id };
}

// `boot` is the boot's answer, drawn from the first render on; null when it failed.
export function Browser({ boot = null }) {
  const [settings, setSettings] = useState(() => (boot ? mergeSettings(boot.settings) : defaultSettings()));
  const [maximized, setMaximized] = useState(false);
  const [bookmarks, setBookmarks] = useState(() => loadBookmarks((boot && boot.bookmarks) || null));
  const [todo, setTodo] = useState(() => ({ items: boot && boot.todo && Array.isArray(boot.todo.items) ? boot.todo.items : [] }));
  const [version] = useState((boot && boot.version) || '');
  const [formSaving] = useState(!boot || boot.formSaving !== false);
  const [blocker, setBlocker] = useState(() => (boot && boot.blocker) || { rules: 0, listsUpdated: null });
  const [prompts, setPrompts] = useState([]);
  const [remember, setRemember] = useState(true);
  // The shell's look: from boot, then from every "vyre://theme".
  const [shell, setShell] = useState((boot && boot.vyre) || null);
  const bookmarksRef = useRef(bookmarks);
  bookmarksRef.current = bookmarks;
  const settingsRef = useRef(settings);
  settingsRef.current = settings;
  const contentRef = useRef(null);
  // The calls each concern makes of the others, bound anew at every render.
  const page = useRef({}).current;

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

  const t = useTabs(page, settingsRef, (makeTab) => startTabs(boot, settings, makeTab));
  const suggestions = useSuggestions(settingsRef, bookmarksRef, openPopup);
  Object.assign(page, { settingsRef, bookmarksRef, saveSettings, saveBookmarks, bookmarkPage, suggestions, hideSuggestions: suggestions.hideSuggestions, addressFocused });
  const { runAction, fullscreen } = useShortcuts(t, page);
  page.runAction = runAction;
  const { bookmarkStar } = usePopups(t, page);
  const { tabs, active, activeTab, notices, editing } = t;

  // Run as the first render is put in place, not a task later: the shown tab's view is asked for
  // and the ready mark queued with no wait of their own.
  useLayoutEffect(() => {
    // After the first frame with the tabs in place, or, in a window not yet shown, once they are
    // rendered. The first start's settings are stored once the window is up: the store waits on
    // the disk.
    afterNextFrame(() => {
      api
        .uiReady()
        .catch((e) => console.error(e))
        .then(() => boot && boot.settings === null && afterNextFrame(() => api.kvSet('settings', settingsRef.current).catch((e) => console.error(e))));
    });
    const { on, off } = api.listenerGroup();
    on('perm://ask', (p) => p && setPrompts((list) => [...list, p]));
    on('site://zoom', (p) => p && page.saveSettings(siteZoomSettings(settingsRef.current, p.host, p.zoom)));
    on('vyre://theme', (p) => p && setShell(p));
    if (boot) t.startWith();
    const onResize = () => api.win.isMaximized().then(setMaximized, () => {});
    window.addEventListener('resize', onResize);
    return () => {
      window.removeEventListener('resize', onResize);
      off.forEach((f) => f());
    };
  }, []);

  const layout = tabLayout(settings.tabs);
  useTabRect(contentRef, [Object.keys(notices).length, prompts.length, fullscreen, settings.appearance.bookmarksBar, active, layout.className, layout.width, settings.toolbar.position, settings.toolbar.compact, settings.appearance.density]);

  // The look, before the screen is painted: on the page itself, and through the native side on
  // the windows, the popup view and the pages in tabs.
  const a = settings.appearance;
  useLayoutEffect(() => {
    const theme = resolvePageTheme(settings.appearance, shell);
    const style = build_look_style(theme, settings);
    apply_look_style(style);
    api.setLook({ glass: theme.glass, light: theme.light, bg: theme.background, vars: style }, site_scheme_code(settings, theme)).catch(() => {});
  }, [JSON.stringify(a.custom), a.followVyreshell, a.accentOverride, a.radius, a.font, a.glass, a.density, a.animation, a.siteScheme, settings.tabs.shape, shell]);

  useEffect(() => {
    document.title = activeTab ? `${tabTitle(activeTab)} – Vyrebrowser` : 'Vyrebrowser';
    // The window's own title is what the taskbar and the window switcher show.
    api.setTitle(document.title).catch(() => {});
  }, [activeTab && tabTitle(activeTab)]);
  useEffect(() => {
    if (editing === null && suggestions.showing()) suggestions.hideSuggestions();
  }, [activeTab && activeTab.url]);

  const loadOverHttp = (id, url) => {
    const s = settingsRef.current;
    const host = hostOf(url);
    const sites = { ...(s.sites || {}), [host]: { ...((s.sites || {})[host] || {}), allowHttp: true } };
    saveSettings({ ...s, sites });
    t.dropNotice(id);
    setTimeout(() => api.tabNavigate(id, url).catch(() => {}), 200);
  };

  const answerPrompt = (p, allow) => {
    api.permRespond(p.req, allow).catch(() => {});
    setPrompts((list) => list.filter((x) => x.req !== p.req));
    if (remember) saveSettings(rememberDecision(settingsRef.current, p, allow));
  };

  const newTab = () => runAction('newTab');
  const dragPress = (e) => {
    if (e.button !== 0 || e.target.closest('button, input')) return;
    if (e.detail === 2) api.win.toggleMaximize().catch(() => {});
    else api.win.startDragging().catch(() => {});
  };

  const webTab = isWeb(activeTab) ? activeTab : null;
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
      actions={{ activate: t.activate, closeTab: t.closeTab, openPopup, newTab, dragPress, dropTab: (dragged, target) => t.setTabs((list) => dropTab(list, dragged, target)), toggleCollapsed: () => runAction('toggleSidebar') }}
    />
  );
  const content = { settings, shell, todo, saveTodo, saveSettings, version, formSaving, blocker, setBlocker, bookmarks, saveBookmarks, runAction };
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
        goTo={t.goTo}
        chosenAddress={suggestions.chosenAddress}
        setEditing={t.setEditing}
        hideSuggestions={suggestions.hideSuggestions}
        addressFocused={addressFocused}
        computeSuggestions={suggestions.computeSuggestions}
        moveSuggestion={suggestions.moveSuggestion}
        bookmarkStar={bookmarkStar}
      />
      {showBar && <BookmarksBar bookmarks={bookmarks} active={active} openTab={t.openTab} go={t.go} openPopup={openPopup} />}
      {prompt && <PermissionPrompt prompt={prompt} remember={remember} setRemember={setRemember} answer={(allow) => answerPrompt(prompt, allow)} />}
      {notice && <TabNotice notice={notice} dismiss={() => t.dropNotice(activeTab.id)} loadOverHttp={() => loadOverHttp(activeTab.id, notice.url)} />}
      <PageContent contentRef={contentRef} activeTab={activeTab} webTab={webTab} t={t} page={content} />
    </div>
  );
}
