// The looks pages' rules apart from drawing: how a look's wallpaper becomes a CSS background,
// which widgets it shows and where, its colour family, the gallery's and the presets' filters,
// the presets carousel's geometry and input, and the editor's edits. Everything here is a plain
// function of its arguments, so the pages and their tests share one copy.

import { fileUrl } from './api.js';
import { luminance } from './useSettings.js';

const text = (v) => (typeof v === 'string' ? v : '');
const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));

// A CSS url() that no address can break out of.
export function cssUrl(address) {
  return `url("${String(address).replace(/[\\"]/g, '\\$&').replace(/[\n\r\f]/g, '')}")`;
}

// Addresses stay as they are; paths go through the local-file protocol.
const pictureAddress = (path) => (/^(data|asset|blob|https?):/i.test(path) ? path : fileUrl(path));
const picture = (path) => cssUrl(pictureAddress(path));

export const isLightLook = (look) => luminance(look?.theme?.background) > 0.55;
export const accentText = (accent) => (luminance(accent) > 0.6 ? '#111' : '#fff');
export const isBuiltin = (look) => look?.builtin === true;

// The card's full address at another width, asking quality 70.
export function photoThumb(wallpaper, width = 640) {
  const full = text(wallpaper?.card?.fullUrl);
  if (!full) return '';
  return full.replace(/([?&])w=\d+/, `$1w=${width}`).replace(/([?&])q=\d+/, '$1q=70');
}

export function wallUrl(wallpaper, theme, thumb, width = 640) {
  const t = theme ?? {};
  const w = wallpaper ?? {};
  if (text(thumb)) return picture(thumb);
  const card = w.card && typeof w.card === 'object' ? w.card : null;
  if (w.source === 'photo' && text(card?.fullUrl)) return cssUrl(photoThumb(w, width));
  if (w.source === 'browser' && text(card?.thumb)) return picture(card.thumb);
  if ((w.source === 'image' || w.source === 'engine') && text(w.path)) return picture(w.path);
  const own = t.wallpaper ?? {};
  if (w.source === 'solid') return text(own.color) || '#0f1014';
  if (w.source === 'gradient') {
    const angle = (Number.isFinite(Number(own.gradientAngle)) ? Number(own.gradientAngle) : 135) + 90;
    return `linear-gradient(${angle}deg, ${text(own.gradientFrom) || '#0f1014'}, ${text(own.gradientTo) || '#1793d1'})`;
  }
  return `linear-gradient(135deg, ${text(t.background) || '#0f1014'}, ${text(t.accent) || '#1793d1'})`;
}

export function cssFilter(filter) {
  if (!filter || typeof filter !== 'object') return '';
  const t = Number(filter.strength) || 0;
  switch (filter.kind) {
    case 'greyscale':
      return `grayscale(${t})`;
    case 'duotone':
      return `grayscale(1) sepia(${t * 0.5}) contrast(${1 - t * 0.15})`;
    case 'tint':
      return `sepia(${t * 0.5}) saturate(${1 + t})`;
    case 'fade-light':
      return `brightness(${1 + t * 0.55}) contrast(${1 - t * 0.45})`;
    case 'fade-dark':
      return `brightness(${1 - t * 0.7})`;
    case 'blur':
      return `blur(${2 + t * 6}px)`;
    default:
      return '';
  }
}

export function look_widget_list(look) {
  const enabled = (list) => (Array.isArray(list) ? list.filter((w) => w && w.enabled === true) : []);
  if (look?.savedWidgets && typeof look.savedWidgets === 'object') return enabled(look.savedWidgets.widgets);
  if (look?.shell && typeof look.shell === 'object') return enabled(look.shell.widgets);
  return [];
}

// A widget's rectangle as fractions of a screen of the given size.
export function widget_rect(widget, screenW, screenH) {
  const num = (v) => (Number.isFinite(Number(v)) ? Number(v) : 0);
  const width = Math.min(1, num(widget?.w) / screenW);
  const height = Math.min(1, num(widget?.h) / screenH);
  const place = widget?.place && typeof widget.place === 'object' ? widget.place : null;
  const left = place ? num(place.fx) * (1 - width) : num(widget?.x) / screenW;
  const top = place ? num(place.fy) * (1 - height) : num(widget?.y) / screenH;
  return { left: clamp(left, 0, 1 - width), top: clamp(top, 0, 1 - height), width, height };
}

export const colourChips = Object.freeze([
  Object.freeze({ name: 'orange', colour: '#f28c38', hue: 30 }),
  Object.freeze({ name: 'yellow', colour: '#e8c45a', hue: 55 }),
  Object.freeze({ name: 'green', colour: '#5fb37b', hue: 120 }),
  Object.freeze({ name: 'cyan', colour: '#2ec4b6', hue: 185 }),
  Object.freeze({ name: 'purple', colour: '#9d7cd8', hue: 275 }),
  Object.freeze({ name: 'pink', colour: '#f5a9c4', hue: 330 }),
  Object.freeze({ name: 'white', colour: '#f0f0f0', hue: null }),
]);

export function accent_family(colour) {
  const hex = /^#([0-9a-f]{6})$/i.exec(text(colour).trim())?.[1] ?? '000000';
  const [r, g, b] = [0, 2, 4].map((i) => parseInt(hex.slice(i, i + 2), 16) / 255);
  const max = Math.max(r, g, b);
  const chroma = max - Math.min(r, g, b);
  if (chroma < 0.12 || (max > 0.9 && chroma < 0.25)) return 'white';
  let hue;
  if (max === r) hue = 60 * (((g - b) / chroma) % 6);
  else if (max === g) hue = 60 * ((b - r) / chroma + 2);
  else hue = 60 * ((r - g) / chroma + 4);
  if (hue < 0) hue += 360;
  if (hue >= 200 && hue < 245) return 'cyan';
  let best = null;
  let bestDistance = Infinity;
  for (const chip of colourChips) {
    if (chip.hue === null) continue;
    const d = Math.abs(hue - chip.hue) % 360;
    const distance = Math.min(d, 360 - d);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = chip.name;
    }
  }
  return best;
}

// The gallery's filter: a colour chip, animated looks only, and words in the name or keywords.
export function galleryLooks(looks, { chip = null, animatedOnly = false, search = '' } = {}) {
  const q = text(search).trim().toLowerCase();
  return (Array.isArray(looks) ? looks : []).filter((look) => {
    if (chip && accent_family(look?.theme?.accent) !== chip) return false;
    if (animatedOnly && look?.wallpaper?.source !== 'engine') return false;
    if (!q) return true;
    return `${text(look?.name)} ${text(look?.wallpaper?.keywords)}`.toLowerCase().includes(q);
  });
}

// The next look whose photo the gallery finds by itself, one at a time, skipping those that failed.
export function nextPhotoResolve(looks, failed) {
  return (
    (Array.isArray(looks) ? looks : []).find(
      (look) => look?.wallpaper?.source === 'browser' && !look.wallpaper.card && !failed.has(look.id),
    ) ?? null
  );
}

// Active looks: the one the settings name by id, else every look named like the theme.
export function isActiveLook(look, settings) {
  const active = text(settings?.activeLook);
  if (active) return look?.id === active;
  return !!look && look.name === settings?.theme?.name;
}

// The presets' look in use: by id first, else by the theme's name; -1 for none.
export function lookInUse(looks, settings) {
  const list = Array.isArray(looks) ? looks : [];
  const active = text(settings?.activeLook);
  if (active) {
    const i = list.findIndex((l) => l?.id === active);
    if (i >= 0) return i;
  }
  return list.findIndex((l) => l?.name === settings?.theme?.name);
}

export const presetFilters = Object.freeze([
  ['all', 'All'],
  ['dark', 'Dark'],
  ['light', 'Light'],
  ['moving', 'Animated'],
]);

export function presetLooks(looks, filter) {
  const list = Array.isArray(looks) ? looks : [];
  switch (filter) {
    case 'light':
      return list.filter(isLightLook);
    case 'dark':
      return list.filter((l) => !isLightLook(l));
    case 'moving':
      return list.filter((l) => text(l?.live) || (l?.lighting && l.lighting.effect !== 'Solid Color'));
    default:
      return list;
  }
}

// The looks around the selection whose photo the presets resolve, each once.
export function presetResolveTargets(looks, selected, resolved) {
  const out = [];
  for (let i = selected - 2; i <= selected + 2; i += 1) {
    const look = looks[i];
    if (look?.wallpaper?.source === 'browser' && !look.wallpaper.card && !resolved.has(look.id)) out.push(look);
  }
  return out;
}

export function carouselGeometry(W, H) {
  const cardW = Math.min(0.44 * W, ((0.56 * H * 16) / 10), 980);
  const infoW = Math.min(0.26 * W, 400) + 40;
  return { cardW, cardH: (cardW * 10) / 16, step: 0.8 * cardW + 40, infoW, shift: 0.42 * infoW };
}

// Where the card at index `a` sits when the carousel stands at `position`.
export function cardPlacement(a, position, geo) {
  const o = a - position;
  const s = Math.abs(o);
  if (s > 4.2) return { hidden: true };
  const c = Math.min(s, 1);
  const l = Math.max(s - 1, 0);
  let x = Math.sign(o) * (c * geo.step + l * 0.42 * geo.cardW);
  if (o > 0) x += Math.min(o, 1) * geo.infoW;
  return {
    hidden: false,
    x,
    scale: 1 - 0.36 * c - 0.12 * Math.min(l, 2.5),
    opacity: Math.max(0, 1 - 0.32 * c - 0.24 * l),
    z: 100 - Math.round(10 * s),
  };
}

export function animationStep(position, target, dtSeconds) {
  const dt = Math.min(0.05, Math.max(0, dtSeconds));
  const next = position + (target - position) * (1 - Math.exp(-11 * dt));
  return Math.abs(target - next) < 0.0015 ? { position: target, done: true } : { position: next, done: false };
}

export const clampIndex = (i, count) => (count ? clamp(Math.round(i), 0, count - 1) : 0);

// What a key does in the presets: a target index, 'apply', 'close' or null.
export function presetKey(key, target, count) {
  const at = Math.round(target);
  switch (key) {
    case 'Escape':
      return 'close';
    case 'Enter':
      return 'apply';
    case 'ArrowRight':
    case 'ArrowDown':
      return at + 1;
    case 'ArrowLeft':
    case 'ArrowUp':
      return at - 1;
    case 'PageDown':
      return at + 5;
    case 'PageUp':
      return at - 5;
    case 'Home':
      return 0;
    case 'End':
      return Math.max(0, count - 1);
    default:
      return null;
  }
}

export function jumpIndex(looks, jumpText) {
  const q = text(jumpText).toLowerCase();
  if (!q) return -1;
  const names = looks.map((l) => text(l?.name).toLowerCase());
  const start = names.findIndex((n) => n.startsWith(q));
  return start >= 0 ? start : names.findIndex((n) => n.includes(q));
}

const k_wheel_scale = [1, 40, 400];

// Adds a wheel event to the running sum; answers the cards to move and the sum kept.
export function wheelStep(sum, event) {
  const scale = k_wheel_scale[event?.deltaMode] ?? 1;
  const dx = (Number(event?.deltaX) || 0) * scale;
  const dy = (Number(event?.deltaY) || 0) * scale;
  let s = sum + (Math.abs(dx) > Math.abs(dy) ? dx : dy);
  let moves = 0;
  while (Math.abs(s) >= 60) {
    const dir = Math.sign(s);
    moves += dir;
    s -= dir * 100;
  }
  if (moves && Math.abs(s) < 60) s = 0;
  return { moves, sum: s };
}

// The carousel's position while the pointer drags it.
export const dragPosition = (startPosition, startX, x, step, count) =>
  clamp(startPosition - (x - startX) / step, -0.4, count - 0.6);

export const dragVelocity = (velocity, dx, dtMs) => 0.8 * velocity + 0.2 * (dx / Math.max(1, dtMs));

export const dragRelease = (position, velocity, count) => clampIndex(position - 2.2 * velocity, count);

const service = (card) => (card?.source === 'unsplash' ? 'Unsplash' : 'Wallhaven');

export function presetCredit(look) {
  const w = look?.wallpaper ?? {};
  const card = w.card && typeof w.card === 'object' ? w.card : null;
  if (w.source === 'photo' || w.source === 'browser') {
    if (card) {
      const author = text(card.author);
      return author && author !== 'deleted' ? `Photo by ${author} on ${service(card)}` : `Photo from ${service(card)}`;
    }
    if (w.source === 'browser') return 'Wallpaper Browser pick';
    return '';
  }
  if (w.source === 'solid') return 'Solid colour';
  if (w.source === 'engine') return 'Wallpaper Engine';
  return '';
}

const k_source_labels = {
  browser: 'Wallpaper Browser',
  photo: 'photo',
  art: 'gradient',
  engine: 'Wallpaper Engine',
  image: 'your image',
  solid: 'solid colour',
  gradient: 'gradient',
};

// The gallery's credit: the photo's author and service, or the source's label.
export function galleryCredit(wallpaper) {
  const w = wallpaper ?? {};
  const card = w.card && typeof w.card === 'object' ? w.card : null;
  if ((w.source === 'browser' || w.source === 'photo') && card) {
    const author = text(card.author);
    return {
      author,
      authorUrl: text(card.authorUrl) || text(card.pageUrl),
      service: service(card),
      serviceUrl: text(card.pageUrl),
    };
  }
  return { label: Object.hasOwn(k_source_labels, w.source) ? k_source_labels[w.source] : '' };
}

// The background of a look in the presets: blurred behind the page and under the miniature.
export function presetBackground(look, width) {
  const w = look?.wallpaper ?? {};
  const theme = look?.theme ?? {};
  if (w.source === 'solid') return text(theme.background) || '#0f1014';
  if (w.source === 'browser' && !w.card) {
    return (
      `radial-gradient(circle at 70% 30%, ${text(theme.accent) || '#1793d1'}55, transparent 60%), ` +
      `linear-gradient(135deg, ${text(theme.background) || '#0f1014'}, ${text(theme.surface) || '#181a20'})`
    );
  }
  return wallUrl(w, theme, look?.thumb, width);
}

export const lightingColour = (lighting) => text(lighting?.params?.color) || text(lighting?.params?.color1);

// The settings' gallery line under a look's name.
export function lookLine(look) {
  const parts = [isBuiltin(look) ? 'built-in' : 'yours'];
  if (text(look?.live)) parts.push('animated');
  if (look?.lighting && typeof look.lighting === 'object') {
    parts.push(look.lighting.effect === 'Solid Color' ? 'solid lighting' : 'moving lighting');
  }
  const widgets = Array.isArray(look?.shell?.widgets) ? look.shell.widgets.filter((w) => w?.enabled === true) : [];
  if (widgets.length) parts.push(`${widgets.length} widgets`);
  return parts.join(' · ');
}

// A file name from a look's or theme's name: blanks become hyphens, then lower case.
export const nameStem = (name) => text(name).replace(/\s+/g, '-').toLowerCase();
export const lookFileName = (name) => `${nameStem(name)}.vyrelook.json`;

const deepCopy = (value) => (value === undefined ? undefined : JSON.parse(JSON.stringify(value)));

// The look "+ New from current" opens: the settings' theme with a wallpaper of its own kind.
export function newLookFromTheme(theme) {
  const own = theme?.wallpaper ?? {};
  const image = own.kind === 'image' && text(own.path);
  let source = 'browser';
  if (image) source = 'image';
  else if (own.kind === 'solid') source = 'solid';
  else if (own.kind === 'gradient') source = 'gradient';
  return {
    id: '',
    name: 'My look',
    builtin: false,
    theme: deepCopy(theme ?? {}),
    wallpaper: {
      source,
      path: image ? own.path : '',
      keywords: '',
      card: null,
      engineId: '',
      filter: { kind: 'none', strength: 0.6 },
    },
  };
}

// The editor's copy: a deep copy, a built-in look's name marked as a copy.
export function editorCopy(look) {
  const copy = deepCopy(look ?? {});
  if (isBuiltin(look)) copy.name = `${text(look.name)} (copy)`;
  return copy;
}

export function editorHeading(look) {
  if (isBuiltin(look)) return `New look from ${text(look.name).replace(/ \(copy\)$/, '')}`;
  if (text(look?.id)) return `Edit ${text(look.name)}`;
  return 'New look';
}

// Theme edits carry the look's name into the theme.
export const withTheme = (look, patch) => ({ ...look, theme: { ...(look.theme ?? {}), ...patch, name: look.name } });
export const withWallpaper = (look, patch) => ({ ...look, wallpaper: { ...(look.wallpaper ?? {}), ...patch } });

export function withThemeWallpaper(look, patch) {
  const theme = look.theme ?? {};
  return withTheme(look, { wallpaper: { ...(theme.wallpaper ?? {}), ...patch } });
}

export const wallpaperSources = Object.freeze([
  ['browser', 'Wallpaper Browser'],
  ['engine', 'Wallpaper Engine'],
  ['image', 'Image file'],
  ['solid', 'Colour'],
  ['gradient', 'Gradient'],
]);

export const filterChoices = Object.freeze([
  ['none', 'None'],
  ['greyscale', 'Greyscale'],
  ['duotone', 'Duotone (theme colours)'],
  ['tint', 'Tint to accent'],
  ['fade-light', 'Fade to light'],
  ['fade-dark', 'Dim'],
  ['blur', 'Blur'],
]);

export function chooseFilter(wallpaper, kind) {
  const strength = Number(wallpaper?.filter?.strength);
  return { kind, strength: wallpaper?.filter && Number.isFinite(strength) ? strength : 0.6 };
}

// The picture the palette is taken from; empty when the look has none.
export function palettePicture(look) {
  const w = look?.wallpaper ?? {};
  return w.source === 'browser' ? text(w.card?.thumb) : text(w.path);
}

export const colourFields = Object.freeze([
  ['accent', 'Accent'],
  ['background', 'Background'],
  ['surface', 'Surface'],
  ['foreground', 'Text'],
  ['muted', 'Muted'],
  ['border', 'Borders'],
]);

// The members of a palette's suggested colours that name theme colours.
export function suggestedColours(suggested) {
  const out = {};
  for (const [key] of colourFields) {
    if (typeof suggested?.[key] === 'string') out[key] = suggested[key];
  }
  return out;
}

export const surfaceStyles = Object.freeze([
  ['liquid', 'Liquid glass'],
  ['glass', 'Glass (acrylic)'],
  ['mica', 'Mica'],
  ['frosted', 'Frosted'],
  ['solid', 'Solid'],
  ['clear', 'Clear'],
]);

// The same change on every part; tints, glows and whatever is not named stay.
export function surfacesWith(surfaces, patch) {
  return Object.fromEntries(Object.entries(surfaces).map(([name, s]) => [name, { ...s, ...patch }]));
}

export const k_liquid_everywhere = Object.freeze({ style: 'liquid', opacity: 0.6, blur: 22 });

export const liquidEverywhere = (surfaces) => Object.values(surfaces).every((s) => s?.style === 'liquid');

// Day and night: the sun line under the city field.
export function sunLine(answer, place) {
  if (!answer || !text(place)) return null;
  return { place: text(answer.place) || text(place), note: text(answer.note), sunrise: text(answer.sunrise), sunset: text(answer.sunset) };
}

// The city field's first text: the stored city, else the weather's.
export const cityField = (settings) => text(settings?.autoLook?.city) || text(settings?.weather?.city);
