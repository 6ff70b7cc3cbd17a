// The browser view: title bar with the tab strip, toolbar with the address
// bar, and the content area where the page's own pages appear.
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import * as api from '../lib/api.js';
import { address_from_input, engineName, hostOf, site_name } from '../lib/address.js';
import { clockText, greeting } from '../lib/greeting.js';
import { defaultSettings, mergeSettings } from '../lib/settings.js';
import { isInternal, k_newtab, newTabBackground, sessionOf, tabTitle } from '../lib/tabs.js';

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

function NewTabPage({ settings, onGo }) {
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
      style={{ '--nt-background': newTabBackground(nt.background) || 'var(--bg)', '--nt-dim': String(nt.background?.dim ?? 0) }}
    >
      {nt.searchPos === 'top' && search}
      {nt.clock !== 'off' && <div class={`nt-clock ${nt.clock}`}>{clockText(now, nt)}</div>}
      {nt.greeting && <div class="nt-greeting">{greeting(now, nt.name)}</div>}
      {nt.searchPos === 'center' && search}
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
  const [notice, setNotice] = useState('');
  const [maximized, setMaximized] = useState(false);
  const nextId = useRef(1);
  const booted = useRef(false);
  const settingsRef = useRef(settings);
  settingsRef.current = settings;

  const makeTab = (url, title = '') => ({ id: nextId.current++, url, title });

  // A web address needs a tab view; the page shows its own pages itself.
  const show = useCallback((tab) => {
    if (isInternal(tab.url)) {
      api.tabActivate(null, false).catch(() => {});
      return;
    }
    api.tabCreate(tab.id, tab.url, true).catch((e) => setNotice(String(e)));
  }, []);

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
    api
      .listen('app://open', (p) => {
        const urls = (p && p.urls) || [];
        const opened = urls.map((u) => address_from_input(settingsRef.current, u)).filter(Boolean);
        const added = (opened.length ? opened : [k_newtab]).map((u) => makeTab(u));
        setTabs((list) => [...list, ...added]);
        const last = added[added.length - 1];
        setActive(last.id);
        show(last);
      })
      .then((f) => off.push(f))
      .catch(() => {});
    const onResize = () => api.win.isMaximized().then(setMaximized, () => {});
    window.addEventListener('resize', onResize);
    return () => {
      window.removeEventListener('resize', onResize);
      off.forEach((f) => f());
    };
  }, []);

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
    setNotice('');
    const tab = { ...activeTab, url, title: '' };
    setTabs((list) => list.map((t) => (t.id === tab.id ? tab : t)));
    show(tab);
  };

  const newTab = () => {
    const t = makeTab(k_newtab);
    setTabs((list) => [...list, t]);
    setActive(t.id);
    setNotice('');
  };

  const closeTab = (id) => {
    const i = tabs.findIndex((t) => t.id === id);
    const rest = tabs.filter((t) => t.id !== id);
    if (!rest.length) {
      api.quit().catch(() => {});
      return;
    }
    setTabs(rest);
    if (id === active) setActive(rest[Math.min(i, rest.length - 1)].id);
  };

  const dragPress = (e) => {
    if (e.button !== 0 || e.target.closest('button, input')) return;
    if (e.detail === 2) api.win.toggleMaximize().catch(() => {});
    else api.win.startDragging().catch(() => {});
  };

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
                if (e.button === 0 && !e.target.closest('button')) {
                  setActive(t.id);
                  setNotice('');
                }
              }}
              title={tabTitle(t)}
            >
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
        <button type="button" class="icon-button" title="Back (Alt+Left)" disabled>
          <Icon d={k_icons.back} />
        </button>
        <button type="button" class="icon-button" title="Forward (Alt+Right)" disabled>
          <Icon d={k_icons.forward} />
        </button>
        <button type="button" class="icon-button" title="Reload (Ctrl+R)" disabled>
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
        <button type="button" class="icon-button" title="Menu" disabled>
          <Icon d={k_icons.menu} />
        </button>
      </div>
      {notice && (
        <div class="notice" role="status">
          {notice}
        </div>
      )}
      <main class="content">
        {activeTab && activeTab.url === k_newtab && <NewTabPage settings={settings} onGo={go} />}
      </main>
    </div>
  );
}
