// The rules of the surface pages' editors, apart from drawing. Each edit comes back as a list of
// [path, value] steps with the values fixed now, so that the cycle can replay it.

import { fuzzyFilter } from '../../lib/fuzzy.js';
import { normaliseSurfaces } from '../../lib/useSettings.js';
import { lookLabel } from '../../lib/wallpapers.js';

export const k_bar_modules = Object.freeze([
  ['launcher', 'Launcher'],
  ['workspaces', 'Workspaces'],
  ['layout', 'Tiling layout'],
  ['title', 'Window title'],
  ['media', 'Media'],
  ['clock', 'Clock'],
  ['weather', 'Weather'],
  ['tray', 'Tray'],
  ['keyboard', 'Keyboard layout'],
  ['network', 'Network'],
  ['bluetooth', 'Bluetooth'],
  ['volume', 'Volume'],
  ['battery', 'Battery'],
  ['cpu', 'CPU'],
  ['ram', 'RAM'],
  ['disk', 'Disk'],
  ['visualiser', 'Visualiser'],
  ['control', 'Control centre'],
]);

export const moduleLabel = (id) => k_bar_modules.find(([m]) => m === id)?.[1] ?? String(id);

export const k_sides = Object.freeze(['left', 'center', 'right']);

export const k_default_modules = Object.freeze({
  left: ['launcher', 'workspaces', 'layout'],
  center: ['title'],
  right: ['media', 'tray', 'network', 'cpu', 'ram', 'battery', 'volume', 'clock', 'control'],
});

export function moduleLists(bar) {
  const m = bar?.modules ?? {};
  return Object.fromEntries(k_sides.map((s) => [s, Array.isArray(m[s]) ? [...m[s]] : []]));
}

const holdsBattery = (lists) => k_sides.some((s) => lists[s].includes('battery'));

export function batteryShown(bar) {
  if (bar?.showBattery === true || bar?.showBattery === false) return bar.showBattery;
  return holdsBattery(moduleLists(bar));
}

export const availableModules = (bar) => {
  const lists = moduleLists(bar);
  return k_bar_modules.map(([id]) => id).filter((id) => !k_sides.some((s) => lists[s].includes(id)));
};

export function setBattery(bar, on) {
  const lists = moduleLists(bar);
  if (!on) {
    for (const s of k_sides) lists[s] = lists[s].filter((m) => m !== 'battery');
    return [[['bar', 'showBattery'], false], [['bar', 'modules'], { ...(bar?.modules ?? {}), ...lists }]];
  }
  if (!holdsBattery(lists)) {
    const at = lists.right.findIndex((m) => m === 'clock' || m === 'control');
    if (at >= 0) lists.right.splice(at, 0, 'battery');
    else lists.right.push('battery');
  }
  return [[['bar', 'showBattery'], true], [['bar', 'modules'], { ...(bar?.modules ?? {}), ...lists }]];
}

// Moves a module to a box: to the end of a side, in front of `before` in that side, or out of
// every list for "available".
export function moveModule(bar, module, to, before = null) {
  const lists = moduleLists(bar);
  const had = holdsBattery(lists);
  for (const s of k_sides) lists[s] = lists[s].filter((m) => m !== module);
  if (to !== 'available' && k_sides.includes(to)) {
    const at = before === null ? -1 : lists[to].indexOf(before);
    if (at >= 0) lists[to].splice(at, 0, module);
    else lists[to].push(module);
  }
  return withBattery(bar, lists, had);
}

export function removeModule(bar, side, module) {
  const lists = moduleLists(bar);
  const had = holdsBattery(lists);
  if (!k_sides.includes(side)) return [];
  lists[side] = lists[side].filter((m) => m !== module);
  return withBattery(bar, lists, had);
}

function withBattery(bar, lists, had) {
  const steps = [[['bar', 'modules'], { ...(bar?.modules ?? {}), ...lists }]];
  const has = holdsBattery(lists);
  if (has !== had) steps.push([['bar', 'showBattery'], has]);
  return steps;
}

export function resetModules(bar) {
  return [
    [['bar', 'modules'], { ...(bar?.modules ?? {}), ...structuredClone(k_default_modules) }],
    [['bar', 'showBattery'], true],
  ];
}

export function minimalPreset(bar) {
  return [
    [['bar', 'style'], 'pills'],
    [['bar', 'modules'], { ...(bar?.modules ?? {}), left: ['workspaces'], center: ['clock'], right: ['volume', 'bluetooth', 'network', 'control'] }],
  ];
}

export function islandStyle(bar) {
  const steps = [[['bar', 'style'], 'island'], [['bar', 'dynamicIsland'], true]];
  if (bar?.position !== 'top' && bar?.position !== 'bottom') steps.push([['bar', 'position'], 'top']);
  return steps;
}

export function workspacesShown(bar, delta) {
  const now = Number(bar?.workspacesShown) || 1;
  return [[['bar', 'workspacesShown'], Math.min(9, Math.max(1, now + delta))]];
}

export function pinApp(dock, app) {
  const pinned = Array.isArray(dock?.pinned) ? dock.pinned : [];
  if (!app || pinned.some((p) => p.appId === app.AppID)) return [];
  return [[['dock', 'pinned'], [...pinned, { name: app.Name, appId: app.AppID }]]];
}

export function unpinApp(dock, appId) {
  const pinned = Array.isArray(dock?.pinned) ? dock.pinned : [];
  return [[['dock', 'pinned'], pinned.filter((p) => p.appId !== appId)]];
}

export function appMatches(apps, text, n = 6) {
  if (!String(text ?? '').trim() || !Array.isArray(apps)) return [];
  return fuzzyFilter(text, apps, (a) => a?.Name ?? '', n).map((m) => m.item);
}

// A switch over a list of names that are off: switching on removes every occurrence, switching
// off appends the name once.
export function nameListSwitch(list, name, on) {
  const now = Array.isArray(list) ? list.filter((n) => n !== name) : [];
  return on ? now : [...now, name];
}

export const floatRules = (text) =>
  String(text ?? '')
    .split(/\r?\n/)
    .map((l) => l.trim())
    .filter(Boolean);

export const k_theme_colours = Object.freeze(['accent', 'background', 'surface', 'foreground', 'muted', 'border']);

export function themeColour(key, value) {
  return [[['theme', key], value], [['theme', 'name'], 'Custom']];
}

export function paletteTheme(theme, palette) {
  const out = { ...theme };
  for (const key of k_theme_colours) out[key] = palette[key];
  out.name = palette.name;
  return [[['theme'], out]];
}

/* The gallery's undo slot: the theme before the last apply, for ten seconds from every apply. */
export function createGalleryUndo(clock = globalThis, ms = 10000) {
  let slot = null;
  let timer = 0;
  let serial = 0;
  const listeners = new Set();
  const tell = () => listeners.forEach((l) => l(slot));
  return {
    applied(name, themeBefore) {
      slot = { name, theme: structuredClone(themeBefore), serial: (serial += 1) };
      if (timer) clock.clearTimeout(timer);
      timer = clock.setTimeout(() => {
        timer = 0;
        slot = null;
        tell();
      }, ms);
      tell();
    },
    undo() {
      const kept = slot;
      slot = null;
      if (timer) clock.clearTimeout(timer);
      timer = 0;
      tell();
      return kept ? [[['theme'], kept.theme]] : [];
    },
    get slot() {
      return slot;
    },
    listen(fn) {
      listeners.add(fn);
      return () => listeners.delete(fn);
    },
  };
}

export function themeFileName(theme) {
  return `${String(theme?.name ?? '').replace(/\s+/g, '-').toLowerCase()}.vyretheme.json`;
}

export function themeFileText(theme) {
  return JSON.stringify({ vyreshellTheme: 1, ...theme }, null, 2);
}

const hexColour = /^#[0-9a-fA-F]{6}$/;

const jsonKind = (v) => {
  if (v === null) return 'null';
  if (Array.isArray(v)) return 'array';
  return typeof v;
};

/* The number members of a theme and of a surface's style, by the kind the settings record keeps
   them in (its Theme and SurfaceStyle). A value the kind can't hold, say a radius of 12.5 or -5,
   would make every later save fail, so an import skips it. */
export const k_theme_numbers = Object.freeze({ barOpacity: 'f32', launcherOpacity: 'f32', radius: 'u32', animationMs: 'u32' });
export const k_surface_numbers = Object.freeze({ opacity: 'f32', blur: 'u32' });

const k_whole_ranges = { u32: [0, 4294967295], i32: [-2147483648, 2147483647] };

// Whether a number can be kept in a member of this kind ("u32", "i32", "f32"; none: any finite).
export function numberFits(kind, value) {
  if (typeof value !== 'number' || !Number.isFinite(value)) return false;
  if (kind === 'f32') return Number.isFinite(Math.fround(value));
  const range = k_whole_ranges[kind];
  if (!range) return true;
  return Number.isInteger(value) && value >= range[0] && value <= range[1];
}

// Whether a value read from a file may stand where `current` stands: the same JSON type, and for
// a number one that the member's kind can hold.
function fits(current, value, kind) {
  if (jsonKind(current) !== jsonKind(value)) return false;
  if (typeof current === 'number') return numberFits(kind, value);
  return true;
}

function mergeSurfaces(current, given) {
  const out = structuredClone(current && typeof current === 'object' ? current : {});
  if (!given || typeof given !== 'object' || Array.isArray(given)) return out;
  const reference = normaliseSurfaces(current);
  for (const [name, style] of Object.entries(given)) {
    if (!Object.hasOwn(reference, name) || !style || typeof style !== 'object' || Array.isArray(style)) continue;
    const kept = out[name] && typeof out[name] === 'object' ? out[name] : {};
    for (const [key, value] of Object.entries(style)) {
      const like = Object.hasOwn(kept, key) ? kept[key] : reference[name][key];
      if (like !== undefined && fits(like, value, k_surface_numbers[key])) kept[key] = value;
    }
    out[name] = kept;
  }
  return out;
}

/* The theme a file's text gives on top of the current one, or an error text. Keys the current
   theme lacks, the wallpaper, values of another type than the current one's and numbers their
   member can't hold are skipped. */
export function importTheme(current, text) {
  let file;
  try {
    file = JSON.parse(text);
  } catch (e) {
    return { error: e instanceof Error ? e.message : String(e) };
  }
  if (!file || typeof file !== 'object' || Array.isArray(file)) return { error: 'The file holds no theme.' };
  for (const key of ['accent', 'background', 'foreground']) {
    if (typeof file[key] !== 'string' || !hexColour.test(file[key])) {
      return { error: `"${key}" is missing or not a #rrggbb colour` };
    }
  }
  const theme = structuredClone(current ?? {});
  for (const key of Object.keys(theme)) {
    if (key === 'wallpaper' || !Object.hasOwn(file, key)) continue;
    if (key === 'surfaces') theme.surfaces = mergeSurfaces(theme.surfaces, file.surfaces);
    else if (fits(theme[key], file[key], k_theme_numbers[key])) theme[key] = file[key];
  }
  const name = typeof file.name === 'string' && file.name ? file.name : 'theme';
  return { theme, name };
}

export { backdropThumb as photoAddress } from '../../lib/wallpapers.js';

// backdrop_list answers a pair: the photos and the id that suits the theme.
export function backdropPhotos(answer) {
  const [list, suggested] = Array.isArray(answer) ? answer : [answer?.list, answer?.current];
  const photos = (Array.isArray(list) ? list : [])
    .filter((p) => p && typeof p.img === 'string' && p.img)
    .map((p) => ({ img: p.img, author: String(p.author ?? ''), name: lookLabel(p.look) }));
  return { photos, suggested: typeof suggested === 'string' ? suggested : null };
}

export function backdropCaption(suggested) {
  let text = 'Photos from Unsplash, free to use.';
  if (suggested) text += ` This one is by ${suggested.author}.`;
  return `${text} Your pick is saved with your look, and picking a look brings its own photo.`;
}
