// The dock: the pinned apps with their windows and, after a separator, the other running windows
// grouped by program; it tells the native side the window size it needs.

import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { api, cachedAppIcon } from '../lib/api.js';
import { motionStill, staggerStyle } from '../lib/motion.js';
import { subscribe, useSettings } from '../lib/useSettings.js';
import {
  buildDockItems, clickWindow, closeLabel, dockWindowSize, dots, easeFactor, magnifyShape, targetFactor,
} from './dockModel.js';

const ignore = () => {};
const k_poll_ms = 3000;
const k_preview_delay_ms = 420;

const previews = { timer: null, open: false };

export function peekClose() {
  clearTimeout(previews.timer);
  if (previews.open) {
    previews.open = false;
    api.peekHide(0).catch(ignore);
  }
}

function DockIcon({ item, size }) {
  const [src, setSrc] = useState(() => (item.appId ? cachedAppIcon(item.appId, 64) : null));
  useEffect(() => {
    let live = true;
    const ask = item.appId ? api.appIcon(item.appId, 64) : api.exeIcon(item.exePath || '', 64);
    ask.then((icon) => live && setSrc(icon || null), ignore);
    return () => {
      live = false;
    };
  }, [item.key]);
  const style = { width: `${size}px`, height: `${size}px` };
  return src ? <img class="dock-icon" src={src} alt="" style={style} draggable={false} /> : <span class="dock-icon placeholder" style={style} />;
}

async function changePins(change) {
  const s = await api.getSettings();
  const dock = s.dock || {};
  await api.saveSettings({ ...s, dock: { ...dock, pinned: change(Array.isArray(dock.pinned) ? dock.pinned : []) } });
}

export default function Dock() {
  const settings = useSettings();
  const [windows, setWindows] = useState([]);
  const [paths, setPaths] = useState({});
  const [shown, setShown] = useState(false);
  const [menu, setMenu] = useState(null);
  const [factors, setFactors] = useState([]);
  const windowsText = useRef('[]');
  const gate = useRef({ running: false, again: false });
  const shownRef = useRef(false);
  const pointer = useRef(null);
  const bar = useRef(null);

  const fetchWindows = () =>
    api.runningWindows().then((list) => {
      if (!Array.isArray(list)) return;
      const text = JSON.stringify(list);
      if (text !== windowsText.current) {
        windowsText.current = text;
        setWindows(list);
      }
    }, ignore);
  // One request at a time; asks that come meanwhile make exactly one more.
  const refresh = () => {
    const g = gate.current;
    if (g.running) {
      g.again = true;
      return;
    }
    g.running = true;
    fetchWindows().finally(() => {
      g.running = false;
      if (g.again) {
        g.again = false;
        refresh();
      }
    });
  };

  useEffect(() => {
    refresh();
    api.dockShown().then((on) => {
      shownRef.current = !!on;
      setShown(!!on);
    }, ignore);
    const stops = [
      subscribe('wm://state', refresh),
      subscribe('dock://visible', (on) => {
        shownRef.current = !!on;
        setShown(!!on);
        if (on) fetchWindows();
        else {
          setMenu(null);
          peekClose();
        }
      }),
      subscribe('peek://hide', () => {
        previews.open = false;
      }),
    ];
    const poll = setInterval(() => shownRef.current && refresh(), k_poll_ms);
    return () => {
      stops.forEach((stop) => stop());
      clearInterval(poll);
    };
  }, []);

  const pins = Array.isArray(settings?.dock?.pinned) ? settings.dock.pinned : [];
  const pinKey = pins.map((p) => p.appId).join('|');
  useEffect(() => {
    if (!pinKey) return;
    api.appsExes(pins.map((p) => p.appId)).then((m) => m && typeof m === 'object' && setPaths(m), ignore);
  }, [pinKey]);

  const { pinned, unpinned } = buildDockItems(pins, windows, paths);
  const items = [...pinned, ...unpinned];
  const position = settings?.dock?.position || 'bottom';
  const side = position === 'left' || position === 'right';
  const iconSize = settings?.dock?.iconSize || 48;
  const magnify = !!settings?.dock?.magnify;

  // Magnification: each frame moves every factor a step towards its target.
  const frame = useRef(0);
  const animate = () => {
    cancelAnimationFrame(frame.current);
    frame.current = requestAnimationFrame(() => {
      const shape = magnifyShape(magnify, motionStill());
      const nodes = [...(bar.current?.querySelectorAll('.dock-item') || [])];
      let moving = false;
      setFactors((old) =>
        nodes.map((node, i) => {
          const r = node.getBoundingClientRect();
          const centre = side ? r.top + r.height / 2 : r.left + r.width / 2;
          const d = pointer.current === null ? null : pointer.current - centre;
          const next = easeFactor(old[i] ?? 1, targetFactor(d, iconSize, shape));
          if (next !== targetFactor(d, iconSize, shape)) moving = true;
          return next;
        }),
      );
      if (moving) animate();
    });
  };
  const extra = factors.reduce((sum, m) => sum + (m - 1) * iconSize, 0);

  useLayoutEffect(() => {
    if (!settings || !bar.current) return;
    const r = bar.current.getBoundingClientRect();
    const size = dockWindowSize({ box: r, extra, iconSize, magnify, reduceMotion: motionStill(), position, menuOpen: !!menu });
    api.dockLayout(size.width, size.height).catch(ignore);
  }, [windows.length, pinned.length, unpinned.length, iconSize, magnify, position, !!menu, shown, !!settings]);

  const click = (item) => {
    peekClose();
    const w = clickWindow(item);
    if (w) api.focusWindow(w.hwnd).catch(ignore);
    else if (item.appId) api.launchApp(item.appId).catch(ignore);
  };
  const openMenu = (e, item) => {
    e.preventDefault();
    peekClose();
    const fallback = item.appId ? { name: item.name, appId: item.appId } : null;
    const m = { item, app: item.pinned ? null : 'looking' };
    setMenu(m);
    if (item.pinned) return;
    api.appForWindow(item.exePath || '', item.appId || item.aumid || '').then(
      (app) => setMenu((cur) => (cur === m ? { ...m, app: app || fallback || 'none' } : cur)),
      () => setMenu((cur) => (cur === m ? { ...m, app: fallback || 'none' } : cur)),
    );
  };
  const enter = (e, item) => {
    if (e.pointerType && e.pointerType !== 'mouse') return;
    clearTimeout(previews.timer);
    if (!item.windows.length) {
      if (previews.open) {
        previews.open = false;
        api.peekHide(150).catch(ignore);
      }
      return;
    }
    const r = e.currentTarget.getBoundingClientRect();
    const show = () => {
      api
        .peekShow(item.windows.map((w) => ({ hwnd: w.hwnd, title: w.title })), item.name || item.windows[0].title, { x: r.left, y: r.top, w: r.width, h: r.height })
        .catch(ignore);
      previews.open = true;
    };
    if (previews.open) show();
    else previews.timer = setTimeout(show, k_preview_delay_ms);
  };
  const leave = () => {
    clearTimeout(previews.timer);
    if (previews.open) api.peekHide(260).catch(ignore);
  };
  // The engine sends only `mouseleave` when the pointer leaves the dock's window, so both end
  // the magnification and the preview.
  const away = () => {
    pointer.current = null;
    animate();
  };

  if (!settings) return null;
  const drawItem = (item, i) => {
    const m = factors[i] ?? 1;
    const grow = (m - 1) * iconSize * 0.5;
    const focused = item.windows.some((w) => w.focused && !w.minimized);
    const minimized = item.windows.length > 0 && item.windows.every((w) => w.minimized);
    return (
      <button
        key={item.key}
        type="button"
        class={['dock-item', focused && 'focused', minimized && 'minimized'].filter(Boolean).join(' ')}
        data-key={item.key}
        title={item.windows.length ? undefined : item.name}
        style={{ ...staggerStyle(i), [side ? 'marginBlock' : 'marginInline']: `${grow.toFixed(2)}px` }}
        onClick={() => click(item)}
        onContextMenu={(e) => openMenu(e, item)}
        onPointerEnter={(e) => enter(e, item)}
        onPointerLeave={leave}
        onMouseLeave={leave}
      >
        <span class="dock-scale" style={{ transform: `scale(${m.toFixed(4)})` }}>
          <DockIcon item={item} size={iconSize} />
        </span>
        <span class="dock-dots">
          {dots(item).map((d, k) => (
            <i key={k} class={d === 'min' ? 'dock-dot min' : 'dock-dot'} />
          ))}
        </span>
      </button>
    );
  };
  const pinnedApp = menu?.item?.appId || (menu?.app && typeof menu.app === 'object' ? menu.app.appId : null);
  return (
    <div class={['dock', `dock-${position}`, shown ? 'shown' : 'hidden', magnify && 'magnify'].filter(Boolean).join(' ')} onClick={() => menu && setMenu(null)}>
      <div
        class="dock-bar"
        ref={bar}
        onPointerMove={(e) => {
          pointer.current = side ? e.clientY : e.clientX;
          animate();
        }}
        onPointerLeave={away}
        onMouseLeave={away}
      >
        {items.length === 0 && <span class="dock-empty muted">pin apps from the launcher (right-click → Pin)</span>}
        {pinned.map((item, i) => drawItem(item, i))}
        {pinned.length > 0 && unpinned.length > 0 && <span class="dock-sep" />}
        {unpinned.map((item, i) => drawItem(item, pinned.length + i))}
      </div>
      {menu && (
        <div class="dock-menu" onClick={(e) => e.stopPropagation()}>
          <b class="dock-menu-head">{menu.item.name}</b>
          {pinnedApp && (
            <button type="button" onClick={() => (setMenu(null), api.launchApp(pinnedApp).catch(ignore))}>
              New window
            </button>
          )}
          {menu.item.pinned ? (
            <button type="button" onClick={() => (setMenu(null), changePins((list) => list.filter((p) => p.appId !== menu.item.appId)).catch(ignore))}>
              Unpin
            </button>
          ) : menu.app === 'looking' ? (
            <button type="button" disabled>
              Pin to dock…
            </button>
          ) : menu.app === 'none' ? (
            <button type="button" disabled title="This program isn't in the Start menu, so the dock can't start it again.">
              Can't pin (not in Start)
            </button>
          ) : (
            <button
              type="button"
              class="dock-pin"
              onClick={() => {
                const app = menu.app;
                setMenu(null);
                changePins((list) => (list.some((p) => p.appId === app.appId) ? list : [...list, { name: app.name, appId: app.appId }])).catch(ignore);
              }}
            >
              Pin to dock
            </button>
          )}
          {menu.item.windows.length > 0 && (
            <button type="button" onClick={() => (setMenu(null), menu.item.windows.forEach((w) => api.closeWindow(w.hwnd).catch(ignore)))}>
              {closeLabel(menu.item.windows.length)}
            </button>
          )}
        </div>
      )}
    </div>
  );
}
