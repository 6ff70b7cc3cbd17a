// The page's look: the style variables and data attributes built from the resolved page theme,
// the colour scheme asked of web pages, and the look record the native side colours its windows
// with.

// "#rgb" doubled, else the first six characters read as hexadecimal as far as they go; an empty
// or unreadable colour is black.
export function parseColour(text) {
  let s = String(text || '');
  if (s.startsWith('#')) s = s.slice(1);
  if (/^[0-9a-f]{3}$/i.test(s)) s = s.replace(/./g, (c) => c + c);
  let hex = '';
  for (const c of s.slice(0, 6)) {
    if (!/[0-9a-f]/i.test(c)) break;
    hex += c;
  }
  hex = hex.padEnd(6, '0');
  return [0, 2, 4].map((i) => parseInt(hex.slice(i, i + 2), 16));
}

export const rgbText = (colour) => parseColour(colour).join(', ');

export function luminance(colour) {
  const [r, g, b] = parseColour(colour).map((v) => v / 255);
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

export function mix(a, b, t) {
  const x = parseColour(a);
  const y = parseColour(b);
  return '#' + x.map((v, i) => Math.round(v + (y[i] - v) * t).toString(16).padStart(2, '0')).join('');
}

export function build_look_style(theme, settings) {
  const o = theme.glass ? Math.min(0.92, Math.max(0.5, theme.opacity)) : 1;
  const vars = {
    '--accent': theme.accent,
    '--accent-rgb': rgbText(theme.accent),
    '--on-accent': luminance(theme.accent) > 0.55 ? '#111111' : '#ffffff',
    '--bg': theme.background,
    '--bg-rgb': rgbText(theme.background),
    '--surface': theme.surface,
    '--surface-rgb': rgbText(theme.surface),
    '--fg': theme.foreground,
    '--fg-rgb': rgbText(theme.foreground),
    '--muted': theme.light ? mix(theme.muted, theme.foreground, 0.52) : theme.muted,
    '--border': theme.border,
    '--ink-rgb': theme.light ? '0, 0, 0' : '255, 255, 255',
    '--radius': `${theme.radius}px`,
    '--anim': `${theme.anim}ms`,
    '--font': `"${theme.font}", "Inter", "Segoe UI", sans-serif`,
    '--mono': `"${theme.monoFont}", "JetBrains Mono", "Cascadia Mono", Consolas, monospace`,
    '--chrome': theme.glass ? `rgba(${rgbText(theme.background)}, ${(o * 0.55).toFixed(2)})` : theme.background,
    '--panel': theme.glass ? `rgba(${rgbText(theme.surface)}, ${o.toFixed(2)})` : theme.surface,
    '--panel-solid': theme.surface,
  };
  const data = {
    tone: theme.light ? 'light' : 'dark',
    shape: theme.shape === 'expressive' ? 'expressive' : 'standard',
    glass: theme.glass ? 'on' : 'off',
    density: settings.appearance.density,
    tabShape: settings.tabs.shape,
    motion: settings.appearance.animation === 0 ? 'off' : 'on',
  };
  return { vars, data };
}

export function apply_look_style(style, root = document.documentElement) {
  if (!style) return;
  for (const [k, v] of Object.entries(style.vars || {})) root.style.setProperty(k, v);
  for (const [k, v] of Object.entries(style.data || {})) root.dataset[k] = v;
}

// 0 follow the system, 1 light, 2 dark.
export function site_scheme_code(settings, theme) {
  switch (settings.appearance.siteScheme) {
    case 'system':
      return 0;
    case 'light':
      return 1;
    case 'dark':
      return 2;
    default:
      return theme.light ? 1 : 2;
  }
}
