import { newTabBackground } from './tabs.js';

// The page theme from the shell's look (ShellTheme) and the browser's appearance settings.

export const FALLBACK = {
  name: 'Vyre Dark', accent: '#1793d1', background: '#0f1014', surface: '#181a20', foreground: '#e6e8ee',
  muted: '#7f8796', border: '#2a2e38', font: 'Inter', monoFont: 'JetBrains Mono', radius: 10, shape: '',
};

const look = (name, accent, background, surface, foreground, muted, border, radius, extra = {}) =>
  ({ name, accent, background, surface, foreground, muted, border, font: 'Inter', monoFont: 'JetBrains Mono', radius, shape: '', ...extra });

export const BUILTIN_LOOKS = [
  look('Vyre Dark', '#1793d1', '#0f1014', '#181a20', '#e6e8ee', '#7f8796', '#2a2e38', 10),
  look('Lavender', '#b79cf2', '#16131f', '#211c2e', '#efe9fb', '#9b91b3', '#332b47', 16),
  look('Catppuccin Mocha', '#cba6f7', '#1e1e2e', '#313244', '#cdd6f4', '#a6adc8', '#45475a', 12),
  look('Tokyo Night', '#7aa2f7', '#1a1b26', '#24283b', '#c0caf5', '#737aa2', '#414868', 10),
  look('Nord', '#88c0d0', '#2e3440', '#3b4252', '#eceff4', '#9aa5b8', '#4c566a', 10),
  look('Gruvbox', '#fe8019', '#282828', '#3c3836', '#ebdbb2', '#a89984', '#504945', 6),
  look('Rosé Pine', '#ebbcba', '#191724', '#1f1d2e', '#e0def4', '#908caa', '#26233a', 14),
  look('Neon Night', '#39ff9c', '#07090d', '#0f131b', '#d9fbe9', '#6b8a7c', '#18222c', 8),
  look('Black', '#ffffff', '#000000', '#0a0a0a', '#f2f2f2', '#8a8a8a', '#1c1c1c', 8),
  look('Expressive Plum', '#c27ce8', '#120d17', '#1b1422', '#ece2f4', '#9584a6', '#2e2338', 22, { shape: 'expressive' }),
  look('White', '#2f6bff', '#f4f5f7', '#ffffff', '#16181d', '#6b7280', '#dde1e7', 12),
  look('Arctic', '#1e7bd6', '#e9f1f7', '#f7fbfe', '#0f2233', '#5c7387', '#cfdde9', 14),
  look('Paper', '#c8643c', '#f2ece1', '#fbf8f2', '#2b2620', '#857a6c', '#e0d6c6', 8, { font: 'Segoe UI Variable Text' }),
];

// Colours read as the look reads them.
export { luminance, parseColour } from './look.js';
import { luminance, parseColour } from './look.js';

const isHex6 = (s) => typeof s === 'string' && /^#[0-9a-fA-F]{6}$/.test(s);

// The resolved theme: base look, overrides, lightness, glass, opacity, animation and source.
export function resolvePageTheme(appearance = {}, shell = null) {
  const follow = appearance.followVyreshell !== false;
  const shellTheme = shell && shell.theme && typeof shell.theme === 'object' ? shell.theme : null;
  const following = follow && !!shellTheme;
  const base = following ? { ...FALLBACK, ...shellTheme } : follow ? { ...FALLBACK } : { ...FALLBACK, ...(appearance.custom || {}) };
  if (isHex6(appearance.accentOverride)) base.accent = appearance.accentOverride;
  if (typeof appearance.radius === 'number' && appearance.radius >= 0) base.radius = appearance.radius;
  if (appearance.font) base.font = appearance.font;
  const light = luminance(base.background) > 0.55;
  const settingsSurface = following ? shellTheme.surfaces?.settings : undefined;
  const style = settingsSurface?.style;
  const styleAllows = style === undefined || ['glass', 'mica', 'frosted'].includes(style);
  const effects = !shell || shell.effectsAllowed === true;
  const glass = appearance.glass !== false && styleAllows && effects && !light;
  const opacity = following && settingsSurface && typeof settingsSurface.opacity === 'number' ? settingsSurface.opacity : 0.86;
  const d = following && typeof shellTheme.animationMs === 'number' ? shellTheme.animationMs : 160;
  const anim = Math.round(d * (typeof appearance.animation === 'number' ? appearance.animation : 1));
  const source = following ? `Vyreshell · ${base.name}` : follow ? 'Fallback (Vyreshell not found)' : base.name;
  return { ...base, light, glass, opacity, anim, source };
}

// The new-tab layer: the shell's wallpaper when the choice is "vyreshell" and the shell has a
// usable one, else the browser's own choice; "vyreshell" without a wallpaper is a gradient from
// the page background to the accent at 35 %. The dim layer lies only over an image.
export function newTabLayer(bg = {}, shell = null, theme = resolvePageTheme({}, shell)) {
  const b = { kind: 'vyreshell', dim: 0.25, angle: 135, ...bg };
  const wall = shell?.theme?.wallpaper;
  if (b.kind === 'vyreshell' && wall) {
    if (wall.kind === 'image' && wall.path) return { css: newTabBackground({ kind: 'image', image: wall.path }), dim: b.dim };
    if (wall.kind === 'gradient') {
      return { css: newTabBackground({ kind: 'gradient', angle: wall.gradientAngle, from: wall.gradientFrom, to: wall.gradientTo }), dim: 0 };
    }
    if (wall.kind === 'color' || wall.kind === 'solid') return { css: wall.color || '', dim: 0 };
  }
  if (b.kind === 'vyreshell') {
    const [r, g, bl] = parseColour(theme.accent);
    return { css: `linear-gradient(${b.angle}deg, ${theme.background}, rgba(${r}, ${g}, ${bl}, 0.35))`, dim: 0 };
  }
  return { css: newTabBackground(b), dim: b.kind === 'image' && b.image ? b.dim : 0 };
}

// The page's style variables from a resolved theme.
export function pageVariables(t) {
  return {
    '--accent': t.accent,
    '--bg': t.background,
    '--surface': t.surface,
    '--fg': t.foreground,
    '--muted': t.muted,
    '--border': t.border,
    '--radius': `${t.radius}px`,
    '--font': `"${t.font}", system-ui, sans-serif`,
    '--mono': `"${t.monoFont}", monospace`,
    '--anim': `${t.anim}ms`,
  };
}
