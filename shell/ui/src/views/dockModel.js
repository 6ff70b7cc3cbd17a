// The dock's items, its path rule, magnification and window size, apart from drawing.

const lower = (s) => String(s ?? '').toLowerCase();

// The window runs the pinned app's program: the same path, or the same file name in the app's
// folder or below it (a last backslash at index 0 to 2 never matches that way).
export function pathMatches(windowPath, appPath) {
  const e = lower(windowPath);
  const p = appPath;
  if (!p || !e) return false;
  if (e === p) return true;
  const o = p.lastIndexOf('\\');
  return o > 2 && e.length > o && e.startsWith(p.slice(0, o + 1)) && e.endsWith(p.slice(o));
}

// A web app of a browser, or a window of another app, stays out of the browser's pin.
function pathPassAllowed(win, pinId) {
  const u = lower(win.aumid);
  const a = lower(pinId);
  if (!u || u === a) return true;
  return !(u.includes('_crx_') || !u.startsWith(`${a}.`));
}

export function buildDockItems(pins, windows, paths) {
  const list = Array.isArray(windows) ? windows : [];
  const taken = new Set();
  const items = (pins || []).map((p) => ({ key: `pin:${p.appId}`, name: p.name, appId: p.appId, pinned: true, windows: [] }));
  items.forEach((item) => {
    const a = lower(item.appId);
    list.forEach((w, i) => {
      if (taken.has(i) || !a) return;
      if ((w.appId && lower(w.appId) === a) || (w.aumid && lower(w.aumid) === a)) {
        taken.add(i);
        item.windows.push(i);
      }
    });
  });
  items.forEach((item) => {
    const p = paths?.[item.appId];
    list.forEach((w, i) => {
      if (taken.has(i) || !p || !w.exePath) return;
      if (pathPassAllowed(w, item.appId) && pathMatches(w.exePath, p)) {
        taken.add(i);
        item.windows.push(i);
      }
    });
  });
  for (const item of items) item.windows = item.windows.sort((x, y) => x - y).map((i) => list[i]);
  const others = new Map();
  list.forEach((w, i) => {
    if (taken.has(i)) return;
    const key = lower(w.appId) || w.aumid || w.exePath;
    if (!others.has(key)) {
      others.set(key, { key: `win:${key}`, name: w.title, appId: w.appId || null, exePath: w.exePath, aumid: w.aumid, pinned: false, windows: [] });
    }
    others.get(key).windows.push(w);
  });
  return { pinned: items, unpinned: [...others.values()] };
}

// The window a click sends to focus_window: the first minimized, else the first not focused,
// else the first.
export function clickWindow(item) {
  const w = item.windows;
  if (!w.length) return null;
  return w.find((x) => x.minimized) || w.find((x) => !x.focused) || w[0];
}

export function dots(item) {
  return item.windows.slice(0, 3).map((w) => (w.minimized ? 'min' : 'on'));
}

export function magnifyShape(magnify, reduceMotion) {
  const amplitude = reduceMotion ? 0 : magnify ? 0.6 : 0.14;
  return { amplitude, reach: magnify ? 1.05 : 0.45 };
}

// The target factor of an item whose centre lies d pixels from the pointer (null: not over).
export function targetFactor(d, iconSize, shape, pressed = false) {
  if (d === null || d === undefined) return 1;
  const sigma = iconSize * shape.reach;
  const m = 1 + shape.amplitude * Math.exp(-(d * d) / (2 * sigma * sigma));
  return pressed ? m * 0.9 : m;
}

// One frame's step of a shown factor towards its target.
export function easeFactor(shown, target) {
  const next = shown + (target - shown) * 0.22;
  return Math.abs(target - next) < 0.002 ? target : next;
}

export function dockWindowSize({ box, extra, iconSize = 48, magnify, reduceMotion, position = 'bottom', menuOpen }) {
  const { amplitude, reach } = magnifyShape(magnify, reduceMotion);
  const across = Math.ceil(iconSize * amplitude) + 6;
  const along = Math.ceil(iconSize * amplitude * reach * 2.6);
  const side = position === 'left' || position === 'right';
  const width = side ? box.width + across : box.width - extra + along;
  const height = side ? box.height - extra + along : box.height + across;
  return {
    width: Math.ceil(width) + 16 + (side && menuOpen ? 200 : 0),
    height: Math.ceil(height) + 16 + (!side && menuOpen ? 150 : 0),
  };
}

export function closeLabel(count) {
  return count === 1 ? 'Close window' : `Close ${count} windows`;
}
