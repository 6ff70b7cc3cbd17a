// The browser view: title bar with the tab strip, toolbar with the address
// bar, and the content area where the page's own pages appear.
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import * as api from '../lib/api.js';
import { address_from_input, engineName, hostOf, site_name } from '../lib/address.js';
import { clockText, greeting } from '../lib/greeting.js';
import { defaultSettings, mergeSettings } from '../lib/settings.js';
import { isInternal, k_newtab, mergeTabUpdate, noticeParts, sessionOf, tabTitle } from '../lib/tabs.js';
import { newTabLayer, pageVariables, resolvePageTheme } from '../lib/theme.js';
import { DownloadsButton, WeatherCard } from './DataWidgets.jsx';
import { DownloadsView } from './DownloadsView.jsx';
import { HistoryView } from './HistoryView.jsx';

function shownAddress(settings, tab) {
  if (!tab || tab.url === k_newtab || tab.url === 'about:blank') return '';
  if (isInternal(tab.url) || settings.toolbar.addressView === 'full') return tab.url;
  if (settings.toolbar.addressView === 'host') return hostOf(tab.url);
  return site_name(tab.url) || hostOf(tab.url) || tab.url;
}

function Icon({ d, size = 16 }) {
  return (
    <svg width={size} height={size} viewBox="0 0 16 16" aria-hidden="true">
      <path d={d} fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round" />
    </svg>
  );
}

const k_icons = {
  back: 'M10 3L5 8l5 5',
  forward: 'M6 3l5 5-5 5',
  reload: 'M13 8a5 5 0 1 1-1.5-3.5M13 3v3h-3',
  plus: 'M8 3v10M3 8h10',
  close: 'M4 4l8 8M12 4l-8 8',
  min: 'M3 8h10',
  max: 'M3.5 3.5h9v9h-9z',
  menu: 'M3 4h10M3 8h10M3 12h10',
};

function NewTabPage({ settings, shell, onGo }) {
  const [now, setNow] = useState(() => new Date());
  const [text, setText] = useState('');
  useEffect(() => {
    const t = setInterval(() => setNow(new Date()), 1000);
    return () => clearInterval(t);
  }, []);
  const nt = settings.newtab;
  const search = (
    <form
      class="nt-search"
      onSubmit={(e) => {
        e.preventDefault();
        if (text.trim()) onGo(text);
      }}
    >
      <input
        value={text}
        onInput={(e) => setText(e.currentTarget.value)}
        placeholder={`Search ${engineName(settings)} or type a URL`}
        aria-label="Search or type a URL"
      />
      <kbd>Enter</kbd>
    </form>
  );
  return (
    <section
      class="newtab"
      style={(() => {
        const layer = newTabLayer(nt.background, shell, resolvePageTheme(settings.appearance, shell));
        return { '--nt-background': layer.css || 'var(--bg)', '--nt-dim': String(layer.dim) };
      })()}
    >
      {nt.searchPos === 'top' && search}
      {nt.clock !== 'off' && <div class={`nt-clock ${nt.clock}`}>{clockText(now, nt)}</div>}
      {nt.greeting && <div class="nt-greeting">{greeting(now, nt.name)}</div>}
      {nt.searchPos === 'center' && search}
      {nt.widgets?.weather !== false && <WeatherCard newtab={nt} shell={shell} />}
      <nav class="nt-dials">
        {(nt.dials || []).map((d) => (
          <button type="button" class="nt-dial" key={d.id} onClick={() => onGo(d.url)} title={d.url}>
            <span class="nt-dial-letter">{(d.title || site_name(d.url) || '?').slice(0, 1).toUpperCase()}</span>
            <span class="nt-dial-title">{d.title || site_name(d.url)}</span>
          </button>
        ))}
      </nav>
    </section>
  );
}

export function Browser() {
  const [settings, setSettings] = useState(() => defaultSettings());
  const [tabs, setTabs] = useState([]);
  const [active, setActive] = useState(0);
  const [editing, setEditing] = useState(null);
  const [notices, setNotices] = useState({});
  const [maximized, setMaximized] = useState(false);
  // The shell's look: from boot, then from every "vyre://theme".
  const [shell, setShell] = useState(null);
  const nextId = useRef(1);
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
    if (!isInternal(t.url)) {
      t.created = true;
      t.loading = true;
    }
    setTabs((list) => {
      const at = after === null ? -1 : list.findIndex((x) => x.id === after);
      if (at < 0) return [...list, t];
      return [...list.slice(0, at + 1), t, ...list.slice(at + 1)];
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
      case 'focusAddress':
        return document.getElementById('address')?.focus();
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
        return web && api.tabAction(tab.id, action).catch(() => {});
      default:
        return undefined;
    }
  };
  const runActionRef = useRef(runAction);
  runActionRef.current = runAction;
  const openTabRef = useRef(openTab);
  openTabRef.current = openTab;
  const closeTabRef = useRef(closeTab);
  closeTabRef.current = closeTab;

  useEffect(() => {
    let done = false;
    const ready = () => {
      if (done) return;
      done = true;
      requestAnimationFrame(() => api.uiReady().catch((e) => console.error(e)));
    };
    api
      .boot()
      .then((b) => {
        const merged = mergeSettings(b.settings);
        setSettings(merged);
        setShell(b.vyre || null);
        if (b.settings === null) api.kvSet('settings', merged).catch((e) => console.error(e));
        const start = [];
        const saved = b.session && Array.isArray(b.session.tabs) ? b.session.tabs : [];
        if (merged.startup.mode === 'restore' && saved.length) {
          for (const t of saved) if (t && typeof t.url === 'string') start.push(makeTab(t.url, t.title || ''));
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
    const off = [];
    const on = (name, fn) =>
      api
        .listen(name, fn)
        .then((f) => off.push(f))
        .catch(() => {});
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
    on('vyre://theme', (p) => p && setShell(p));
    const onResize = () => api.win.isMaximized().then(setMaximized, () => {});
    window.addEventListener('resize', onResize);
    return () => {
      window.removeEventListener('resize', onResize);
      off.forEach((f) => f());
    };
  }, []);

  useEffect(() => {
    const vars = pageVariables(resolvePageTheme(settings.appearance, shell));
    for (const [k, v] of Object.entries(vars)) document.documentElement.style.setProperty(k, v);
  }, [settings.appearance, shell]);

  // Tab views go where the content area is, measured once per frame after each layout change.
  useEffect(() => {
    const el = contentRef.current;
    if (!el) return undefined;
    let frame = 0;
    const report = () => {
      cancelAnimationFrame(frame);
      frame = requestAnimationFrame(() => {
        const r = el.getBoundingClientRect();
        api.tabRect(r.left, r.top, r.width, r.height).catch(() => {});
      });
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
  }, [Object.keys(notices).length]);

  const activeTab = tabs.find((t) => t.id === active);
  useEffect(() => {
    document.title = activeTab ? `${tabTitle(activeTab)} – Vyrebrowser` : 'Vyrebrowser';
  }, [activeTab && tabTitle(activeTab)]);

  // Saved 600 ms after the last change of the strip or of the active tab, once start-up is done.
  useEffect(() => {
    if (!booted.current) return undefined;
    const timer = setTimeout(() => api.kvSet('session', sessionOf(tabs, active)).catch(() => {}), 600);
    return () => clearTimeout(timer);
  }, [tabs, active]);

  const go = (text) => {
    const url = address_from_input(settingsRef.current, text);
    if (!url || !activeTab) return;
    setEditing(null);
    document.getElementById('address')?.blur();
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
  const address = editing !== null ? editing : shownAddress(settings, activeTab);
  return (
    <div class="browser">
      <header class="titlebar" onMouseDown={dragPress}>
        <div class="tabstrip" role="tablist">
          {tabs.map((t) => (
            <div
              key={t.id}
              role="tab"
              aria-selected={t.id === active}
              class={t.id === active ? 'tab active' : 'tab'}
              onMouseDown={(e) => {
                if (e.button === 0 && !e.target.closest('button')) activate(t.id);
                else if (e.button === 1) closeTab(t.id);
              }}
              title={t.suspended ? `${tabTitle(t)} (suspended)` : tabTitle(t)}
            >
              {t.loading && !isInternal(t.url) ? (
                <span class="tab-spinner" aria-hidden="true" />
              ) : (
                t.favicon && <img class="tab-icon" src={t.favicon} alt="" />
              )}
              <span class="tab-title">{tabTitle(t)}</span>
              <button type="button" class="tab-close" aria-label="Close tab" onClick={() => closeTab(t.id)}>
                <Icon d={k_icons.close} size={12} />
              </button>
            </div>
          ))}
          <button type="button" class="icon-button new-tab" title="New tab (Ctrl+T)" onClick={newTab}>
            <Icon d={k_icons.plus} />
          </button>
        </div>
        <div class="window-buttons">
          <button type="button" aria-label="Minimise" onClick={() => api.win.minimize().catch(() => {})}>
            <Icon d={k_icons.min} size={12} />
          </button>
          <button type="button" aria-label={maximized ? 'Restore' : 'Maximise'} onClick={() => api.win.toggleMaximize().catch(() => {})}>
            <Icon d={k_icons.max} size={12} />
          </button>
          {/* Closing the window ends the browser the one way that saves its state. */}
          <button type="button" class="close" aria-label="Close" onClick={() => api.quit().catch(() => {})}>
            <Icon d={k_icons.close} size={12} />
          </button>
        </div>
      </header>
      <div class="toolbar">
        <button type="button" class="icon-button" title="Back (Alt+Left)" disabled={!webTab?.canBack} onClick={() => runAction('back')}>
          <Icon d={k_icons.back} />
        </button>
        <button type="button" class="icon-button" title="Forward (Alt+Right)" disabled={!webTab?.canForward} onClick={() => runAction('forward')}>
          <Icon d={k_icons.forward} />
        </button>
        <button type="button" class="icon-button" title="Reload (Ctrl+R)" disabled={!webTab} onClick={() => runAction('reload')}>
          <Icon d={k_icons.reload} />
        </button>
        <form
          class="address"
          onSubmit={(e) => {
            e.preventDefault();
            go(address);
          }}
        >
          <input
            id="address"
            value={address}
            placeholder={`Search ${engineName(settings)} or type a URL`}
            spellcheck={false}
            autocomplete="off"
            onFocus={(e) => {
              setEditing(activeTab && activeTab.url !== k_newtab ? activeTab.url : '');
              requestAnimationFrame(() => e.currentTarget && e.currentTarget.select());
            }}
            onBlur={() => setEditing(null)}
            onInput={(e) => setEditing(e.currentTarget.value)}
            onKeyDown={(e) => {
              if (e.key === 'Escape') {
                setEditing(null);
                e.currentTarget.blur();
              }
            }}
          />
        </form>
        <DownloadsButton onOpen={() => runAction('downloads')} />
        <button type="button" class="icon-button" title="Menu" disabled>
          <Icon d={k_icons.menu} />
        </button>
      </div>
      {notice && (
        <div class="notice" role="status">
          {noticeParts(notice).before}
          <b>{noticeParts(notice).host}</b>
          {noticeParts(notice).after}
          {notice.kind === 'https' ? (
            <button type="button" onClick={() => dropNotice(activeTab.id)}>
              Stay safe
            </button>
          ) : (
            <button type="button" onClick={() => dropNotice(activeTab.id)}>
              OK
            </button>
          )}
        </div>
      )}
      <main class="content" ref={contentRef}>
        {activeTab && activeTab.url === k_newtab && <NewTabPage settings={settings} shell={shell} onGo={go} />}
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
