// The theme engine: turns the settings' theme and the native effects state
// into custom properties and root attributes, and keeps views subscribed to
// the settings and to native events.

import { h } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { api, currentLabel, listen, surfaceNames } from './api.js';
import { takeEarly } from './early.js';

export function hexToRgb(hex) {
  return channels(hex).join(', ');
}

function channels(hex) {
  let h = String(hex ?? '').replace('#', '');
  if (h.length === 3) h = h.replace(/./g, (c) => c + c);
  return [0, 2, 4].map((i) => parseInt(h.slice(i, i + 2), 16) || 0);
}

// Weighted channel sum with no gamma step: cheap and good enough to pick a
// tone or a text colour.
export function luminance(hex) {
  const [r, g, b] = channels(hex);
  return (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255;
}

export function mixHex(a, b, t) {
  const ca = channels(a);
  const cb = channels(b);
  return `#${ca.map((v, i) => Math.round(v + (cb[i] - v) * t).toString(16).padStart(2, '0')).join('')}`;
}

// The outline of a scalloped circle in a 100 by 100 box.
export function cookiePath(lobes = 12, depth = 0.08, radius = 46, steps = 240) {
  const points = [];
  for (let i = 0; i <= steps; i += 1) {
    const theta = (2 * Math.PI * i) / steps;
    const s = radius * (1 - depth + depth * Math.cos(lobes * theta));
    const x = (50 + Math.cos(theta) * s).toFixed(2);
    const y = (50 + Math.sin(theta) * s).toFixed(2);
    points.push(`${i === 0 ? 'M' : 'L'}${x} ${y}`);
  }
  return `${points.join(' ')} Z`;
}

export function onAccent(accent) {
  return luminance(accent) > 0.55 ? '#111111' : '#ffffff';
}

function cookieUrl() {
  const svg = `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100"><path d="${cookiePath(10, 0.07, 50)}"/></svg>`;
  return `url("data:image/svg+xml,${encodeURIComponent(svg)}")`;
}

const k_default_opacity = {
  bar: 0.78,
  dock: 0.8,
  launcher: 0.86,
  settings: 0.88,
  looks: 0.86,
  login: 0.45,
  popups: 0.9,
  widgets: 0.55,
};

function defaultSurface(name) {
  return { style: 'glass', tint: '', opacity: k_default_opacity[name], blur: 18, glow: name === 'login' };
}

function laidOver(base, style) {
  const out = { ...base };
  if (style && typeof style === 'object') {
    for (const key of Object.keys(base)) {
      if (style[key] !== undefined && style[key] !== null) out[key] = style[key];
    }
  }
  return out;
}

// Every surface gets a full style: the theme's where it has one, widgets
// falling back to the pop-up style, the page's defaults for the rest.
export function normaliseSurfaces(surfaces) {
  const given = surfaces && typeof surfaces === 'object' ? surfaces : {};
  const out = {};
  for (const name of surfaceNames) {
    let style = given[name];
    let base = defaultSurface(name);
    if (name === 'widgets' && !style && given.popups) {
      style = given.popups;
      base = defaultSurface('popups');
    }
    out[name] = laidOver(base, style);
  }
  return out;
}

export const surfaceLabels = Object.freeze({
  bar: 'Bar (taskbar)',
  dock: 'Dock',
  launcher: 'Launcher',
  settings: 'Settings',
  looks: 'Looks menu',
  login: 'Sign-in screen',
  popups: 'Dialogs & toasts',
  widgets: 'Widgets',
});

const p = (name, accent, background, surface, foreground, muted, border) =>
  Object.freeze({ name, accent, background, surface, foreground, muted, border });

export const palettes = Object.freeze([
  p('Arch', '#1793d1', '#0f1014', '#181a20', '#e6e8ee', '#7f8796', '#2a2e38'),
  p('Catppuccin Mocha', '#cba6f7', '#1e1e2e', '#313244', '#cdd6f4', '#a6adc8', '#45475a'),
  p('Nord', '#88c0d0', '#2e3440', '#3b4252', '#eceff4', '#9aa5b8', '#4c566a'),
  p('Gruvbox', '#fe8019', '#282828', '#3c3836', '#ebdbb2', '#a89984', '#504945'),
  p('Tokyo Night', '#7aa2f7', '#1a1b26', '#24283b', '#c0caf5', '#737aa2', '#414868'),
  p('Dracula', '#bd93f9', '#282a36', '#343746', '#f8f8f2', '#7b88c0', '#44475a'),
  p('Rosé Pine', '#ebbcba', '#191724', '#1f1d2e', '#e0def4', '#908caa', '#26233a'),
]);

export const extraPalettes = Object.freeze([
  p('Abyss', '#4fd1c5', '#0b0f14', '#121922', '#dbe7f0', '#6f8394', '#1f2a36'),
  p('Glacier', '#7cc4fa', '#0e1621', '#16212f', '#e3eef9', '#7f93a8', '#24344a'),
  p('Moss', '#9bc472', '#10140f', '#181e16', '#e3ead9', '#8a977e', '#283124'),
  p('Citrine', '#e8c45a', '#14120c', '#1e1b12', '#f1ead6', '#a59a7c', '#332d1d'),
  p('Coral', '#ff7f6e', '#160f10', '#211718', '#f6e6e3', '#a68a87', '#3a2727'),
  p('Plum', '#c27ce8', '#120d17', '#1b1422', '#ece2f4', '#9584a6', '#2e2338'),
  p('Neon Night', '#39ff9c', '#07090d', '#0f131b', '#d9fbe9', '#6b8a7c', '#18222c'),
  p('Sandstone', '#d9a066', '#15110d', '#201a14', '#f2e7da', '#a8957f', '#382c20'),
  p('Frost', '#a5c8ff', '#10131a', '#181d27', '#e6edfb', '#8791a8', '#262e3e'),
  p('Rosewood', '#e06c8c', '#150d10', '#20151a', '#f5e1e8', '#a3848e', '#3a2530'),
  p('Lagoon', '#2ec4b6', '#0b1314', '#121e20', '#d9f2ef', '#6f9692', '#1d3133'),
  p('Graphite', '#b8c0cc', '#111214', '#1a1c1f', '#e8eaed', '#8a8f97', '#2b2e33'),
  p('Aurora', '#7ef0c7', '#0c1018', '#141a26', '#e2f7f1', '#7c90a3', '#232d40'),
  p('Copper', '#e08a4f', '#130f0c', '#1e1712', '#f4e5d8', '#a68f7c', '#36281d'),
  p('Midnight Ink', '#6c8cff', '#0a0c14', '#11141f', '#dfe4fb', '#7880a3', '#1d2235'),
  p('Matcha', '#b5d48c', '#11140e', '#1a1e15', '#eaf0dd', '#949e86', '#2c3324'),
  p('Ember Glow', '#ff9a3c', '#120c08', '#1d140e', '#f7e6d5', '#a88c74', '#382619'),
  p('Lilac', '#b9a7ff', '#111019', '#191726', '#ebe8fb', '#918ca8', '#2a2740'),
  p('Cherry', '#ff5370', '#120a0c', '#1e1114', '#f8e0e5', '#a68088', '#3b1f25'),
  p('Ocean Deep', '#3fa7d6', '#091018', '#101a25', '#dbeaf5', '#7590a5', '#1b2a3b'),
  p('Desert Night', '#f2b880', '#15110f', '#201a17', '#f4e9e0', '#a8978a', '#3a2e27'),
  p('Mint', '#66e3b4', '#0d1311', '#141d1a', '#dff5ec', '#7f9a90', '#22322c'),
  p('Cobalt', '#4b7bff', '#0b0d16', '#121624', '#e0e6fb', '#7983a3', '#1e2540'),
  p('Peach', '#ffb38a', '#16100e', '#211815', '#f8e8e1', '#a8918a', '#3b2a25'),
  p('Slate Rose', '#d4a5b5', '#121114', '#1b191e', '#efe7ec', '#9a8f97', '#2f2a33'),
  p('Obsidian Gold', '#f5c542', '#0a0a0a', '#141414', '#ededed', '#8c8c8c', '#262626'),
]);

const k_palette_colours = ['accent', 'background', 'surface', 'foreground', 'muted', 'border'];

// A copy of the theme in the named built-in colours; nothing is applied.
export function applyPalette(theme, name) {
  const out = { ...theme };
  const palette = palettes.find((entry) => entry.name === name);
  if (!palette) return out;
  for (const key of k_palette_colours) out[key] = palette[key];
  out.name = palette.name;
  return out;
}

export const fontChoices = Object.freeze([
  'Inter',
  'JetBrains Mono',
  'Segoe UI Variable Display',
  'Segoe UI Variable Text',
  'Segoe UI',
  'Cascadia Code',
  'Cascadia Mono',
  'Consolas',
  'Fira Code',
  'Roboto',
  'Arial',
]);

/* Page-wide state: the last effects state and theme as they arrived, the
   last motion settings, and this window's label, read on first need. */
let lastEffects = null;
let lastTheme = null;
let lastMotion = null;
let label = null;

function windowLabel() {
  if (label === null) label = currentLabel();
  return label;
}

const rootElement = () => globalThis.document?.documentElement ?? null;

function setFlag(root, name, on) {
  if (on) root.setAttribute(name, '');
  else root.removeAttribute(name);
}

// A font family name as a CSS string, so a name cannot break out of it.
function quotedFamily(name) {
  return `"${String(name).replace(/[\\"]/g, '\\$&').replace(/[\n\r\f]/g, ' ')}"`;
}

function fontStack(name, rest) {
  return name ? `${quotedFamily(name)}, ${rest}` : rest;
}

function isSolid(name, style) {
  const effective = lastEffects && typeof lastEffects[name] === 'string' ? lastEffects[name] : null;
  return effective !== null ? effective === 'solid' : style.style === 'solid';
}

export function applyTheme(theme) {
  const root = rootElement();
  if (!theme || typeof theme !== 'object' || !root) return;
  lastTheme = theme;
  const css = root.style;
  // A value the page has already is left alone: writing it again would restyle everything that
  // reads it and draw again what the theme colours, a full-screen glow included.
  const set = (prop, value) => {
    const text = String(value);
    if (css.getPropertyValue(prop) !== text) css.setProperty(prop, text);
  };
  const accentRgb = hexToRgb(theme.accent);
  set('--accent', theme.accent);
  set('--accent-rgb', accentRgb);
  set('--on-accent', onAccent(theme.accent));
  set('--bg', theme.background);
  set('--bg-rgb', hexToRgb(theme.background));
  set('--surface', theme.surface);
  set('--surface-rgb', hexToRgb(theme.surface));
  set('--fg', theme.foreground);
  set('--fg-rgb', hexToRgb(theme.foreground));
  set('--cookie', cookieUrl());
  if (theme.shape === 'expressive') root.setAttribute('data-shape', 'expressive');
  else root.removeAttribute('data-shape');

  const light = luminance(theme.background) > 0.55;
  if (light) root.setAttribute('data-tone', 'light');
  else root.removeAttribute('data-tone');
  set('--ink-rgb', light ? '0, 0, 0' : '255, 255, 255');
  set('--muted', light ? mixHex(theme.muted, theme.foreground, 0.52) : theme.muted);
  set('--border', theme.border);
  set('--radius', `${theme.radius}px`);
  set('--anim', `${theme.animationMs}ms`);
  set('--font', fontStack(theme.font, '"Inter", "Segoe UI", sans-serif'));
  set('--mono', fontStack(theme.monoFont, '"JetBrains Mono", "Cascadia Mono", Consolas, monospace'));

  const surfaces = normaliseSurfaces(theme.surfaces);
  const liquid = [];
  for (const name of surfaceNames) {
    const style = surfaces[name];
    const solid = isSolid(name, style);
    if (!solid && style.style === 'liquid') liquid.push(name);
    const opacity = light && !['bar', 'dock', 'login'].includes(name) ? 1 : style.opacity;
    set(`--${name}-bg`, `rgba(${hexToRgb(style.tint || theme.background)}, ${solid ? 1 : opacity})`);
    set(`--${name}-blur`, solid ? '0px' : `${style.blur}px`);
    if (style.glow) {
      set(`--${name}-glow`, `0 0 0 1px rgba(${accentRgb}, .45), 0 0 6px rgba(${accentRgb}, .28)`);
      set(`--${name}-glow-in`, `inset 0 0 0 1px rgba(${accentRgb}, .4), inset 0 0 18px rgba(${accentRgb}, .16)`);
    } else {
      set(`--${name}-glow`, '0 0 0 0 transparent');
      set(`--${name}-glow-in`, 'inset 0 0 0 0 transparent');
    }
  }
  if (liquid.length) root.setAttribute('data-liquid', liquid.join(' '));
  else root.removeAttribute('data-liquid');
}

const k_see_through = ['osd', 'dock', 'fade', 'livewall', 'presets', 'wgrid'];

export function applyEffectFlags() {
  const root = rootElement();
  if (!root) return;
  const e = lastEffects || {};
  const m = lastMotion || {};
  const here = windowLabel();
  setFlag(root, 'data-reduce-motion', m.reduce === 'on' || (m.reduce !== 'off' && e.reduceMotion === true));
  setFlag(root, 'data-saver', e.saver === true);
  setFlag(root, 'data-light', e.light === true);
  setFlag(root, 'data-battery', e.battery === true);
  const seeThrough =
    k_see_through.includes(here) || here.startsWith('widget-') || (here === 'bar' && e.barShaped === true);
  setFlag(root, 'data-dwm-round', e.win11 === true && !seeThrough && here !== 'bar' && here !== 'login');
  root.setAttribute('data-motion-off', Array.isArray(m.off) ? m.off.join(' ') : '');
}

export function setMotion(motion) {
  if (!motion) return;
  lastMotion = motion;
  applyEffectFlags();
}

// One effects state from the native side: solid surfaces depend on it, so
// the last theme is drawn again before the flags follow.
export function receiveEffects(state) {
  if (!state || typeof state !== 'object') return;
  lastEffects = state;
  if (lastTheme) applyTheme(lastTheme);
  applyEffectFlags();
}

/* Subscribes to a native event and gives back the function that ends the
   subscription, whether or not the framework has finished subscribing. A
   failure to subscribe is left unhandled so that the page's error capture
   records it. */
export function subscribe(name, callback) {
  let active = true;
  let unlisten = null;
  listen(name, (payload) => {
    if (active) callback(payload);
  }).then((stop) => {
    if (active) unlisten = stop;
    else if (typeof stop === 'function') stop();
  });
  return () => {
    active = false;
    if (typeof unlisten === 'function') unlisten();
  };
}

export function useEffects() {
  useEffect(() => {
    // A failing first ask stays unhandled on purpose: it lands in the error
    // ring, and the next event brings the state anyway.
    api.effects().then(receiveEffects);
    return subscribe('effects://changed', receiveEffects);
  }, []);
}

// A record as it arrives, its theme and motion applied to the page.
function settingsRecord(payload) {
  if (!payload || typeof payload !== 'object') return null;
  const { revision, ...record } = payload;
  applyTheme(record.theme);
  setMotion(record.motion);
  return { revision: Number.isSafeInteger(revision) ? revision : null, record };
}

// The record the entry script asked while the view loaded, applied before the first render so
// that the first frame has its theme; asked again once mounted, which also covers a change
// written between that answer and the subscription.
function earlySettings() {
  const answer = takeEarly('settings');
  return answer?.ok ? settingsRecord(answer.value) : null;
}

/* The settings record, following every change. Each stored record comes with its revision (the
   native side's count of writes, member "revision"): the events of two writes can arrive in the
   opposite order, and a record older than one already taken is left. */
export function useSettings() {
  const [early] = useState(earlySettings);
  const [settings, setSettings] = useState(early?.record);
  useEffects();
  useEffect(() => {
    let mounted = true;
    let seen = early?.revision ?? -1;
    const take = (payload) => {
      if (!mounted || !payload || typeof payload !== 'object') return;
      if (Number.isSafeInteger(payload.revision)) {
        if (payload.revision < seen) return;
        seen = payload.revision;
      }
      setSettings(settingsRecord(payload).record);
    };
    api.getSettings().then(take);
    const stop = subscribe('settings://changed', take);
    return () => {
      mounted = false;
      stop();
    };
  }, []);
  return settings;
}

export function useEvent(name, initial) {
  const [payload, setPayload] = useState(initial);
  useEffect(() => {
    setPayload(() => initial);
    // A payload may itself be a function; never let the setter call it.
    return subscribe(name, (value) => setPayload(() => value));
  }, [name]);
  return payload;
}

// Whether the theme's shape is expressive, following the root attribute.
export function useExpressive() {
  const read = () => rootElement()?.getAttribute('data-shape') === 'expressive';
  const [expressive, setExpressive] = useState(read);
  useEffect(() => {
    const root = rootElement();
    if (!root || typeof MutationObserver === 'undefined') return undefined;
    const observer = new MutationObserver(() => setExpressive(read()));
    observer.observe(root, { attributes: true, attributeFilter: ['data-shape'] });
    setExpressive(read());
    return () => observer.disconnect();
  }, []);
  return expressive;
}

const clamp01 = (v) => Math.min(1, Math.max(0, Number(v) || 0));

// A ring progress drawn on the scalloped outline.
export function CookieRing({ value, lobes = 14, className }) {
  const d = cookiePath(lobes, 0.06, 44);
  const shown = clamp01(value);
  return h(
    'svg',
    { class: ['cookie-ring', className].filter(Boolean).join(' '), viewBox: '0 0 100 100', 'aria-hidden': 'true' },
    h('path', { class: 'cookie-track', d, pathLength: 1, fill: 'none' }),
    h('path', {
      class: 'cookie-bar',
      d,
      pathLength: 1,
      fill: 'none',
      'stroke-dasharray': `${shown} 1`,
      'stroke-dashoffset': 0,
    }),
  );
}

// The wave of a progress line: quadratic segments 11 units long along the
// middle, swinging 0.44 of the height to either side, wider than the
// 400-unit box so that a moving wave never shows its ends.
export function wavePath(height) {
  const mid = height / 2;
  const swing = 0.44 * height;
  let d = `M-22 ${mid}`;
  let up = true;
  for (let x = -22; x < 422; x += 11) {
    d += ` Q${x + 5.5} ${up ? mid - swing : mid + swing} ${x + 11} ${mid}`;
    up = !up;
  }
  return d;
}

let waveIds = 0;

export function WavyProgress({ value, moving = false, onSeek, height = 18, className }) {
  const [clipId] = useState(() => `vyre-wave-${(waveIds += 1)}`);
  const ref = useRef(null);
  const v = clamp01(value);
  const at = 400 * v;
  const seekTo = (e) => {
    const box = ref.current?.getBoundingClientRect();
    if (!box || !box.width) return;
    onSeek(clamp01((e.clientX - box.left) / box.width));
  };
  const seekable = typeof onSeek === 'function';
  const handlers = seekable
    ? {
        onPointerDown: (e) => {
          e.currentTarget.setPointerCapture?.(e.pointerId);
          seekTo(e);
        },
        onPointerMove: (e) => {
          if (e.buttons & 1) seekTo(e);
        },
      }
    : {};
  const mid = height / 2;
  return h(
    'svg',
    {
      ref,
      class: ['wavy', seekable ? 'seekable' : '', className].filter(Boolean).join(' '),
      viewBox: `0 0 400 ${height}`,
      preserveAspectRatio: 'none',
      ...handlers,
    },
    h('clipPath', { id: clipId }, h('rect', { x: 0, y: 0, width: Math.max(0, at - 6), height })),
    h('path', { class: moving ? 'wave moving' : 'wave', d: wavePath(height), fill: 'none', 'clip-path': `url(#${clipId})` }),
    h('line', { class: 'wave-rest', x1: Math.min(400, at + 8), y1: mid, x2: 400, y2: mid }),
    h('line', { class: 'wave-thumb', x1: at, y1: 2, x2: at, y2: height - 2 }),
  );
}

// The cells of a month grid whose weeks start on Monday: null for the blanks
// before the first, then the day numbers.
export function monthCells(year, month) {
  const blanks = (new Date(year, month, 1).getDay() + 6) % 7;
  const days = new Date(year, month + 1, 0).getDate();
  return [...Array(blanks).fill(null), ...Array.from({ length: days }, (_, i) => i + 1)];
}

export function MonthCalendar({ date }) {
  const [shown, setShown] = useState(() => {
    const d = date instanceof Date ? date : new Date();
    return { year: d.getFullYear(), month: d.getMonth() };
  });
  const today = new Date();
  const title = new Date(shown.year, shown.month, 1).toLocaleDateString(undefined, { month: 'long', year: 'numeric' });
  const move = (step) =>
    setShown(({ year, month }) => {
      const d = new Date(year, month + step, 1);
      return { year: d.getFullYear(), month: d.getMonth() };
    });
  const weekdays = Array.from({ length: 7 }, (_, i) =>
    new Date(2024, 0, 1 + i).toLocaleDateString(undefined, { weekday: 'narrow' }),
  );
  const isToday = (day) =>
    day === today.getDate() && shown.month === today.getMonth() && shown.year === today.getFullYear();
  return h(
    'div',
    { class: 'month-cal' },
    h(
      'div',
      { class: 'month-head' },
      h('button', { type: 'button', class: 'month-prev', 'aria-label': 'Previous month', onClick: () => move(-1) }, '‹'),
      h('span', { class: 'month-title' }, title),
      h('button', { type: 'button', class: 'month-next', 'aria-label': 'Next month', onClick: () => move(1) }, '›'),
    ),
    h(
      'div',
      { class: 'month-grid' },
      ...weekdays.map((w, i) => h('span', { class: 'month-wd', key: `w${i}` }, w)),
      ...monthCells(shown.year, shown.month).map((day, i) =>
        day === null
          ? h('span', { class: 'month-blank', key: `b${i}` })
          : h('span', { class: isToday(day) ? 'month-day today cookie' : 'month-day', key: `d${day}` }, String(day)),
      ),
    ),
  );
}
