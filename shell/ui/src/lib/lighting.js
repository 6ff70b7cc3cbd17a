// The Lighting tab's rules: the presets with their theme placeholders, the effect search, what
// "Apply colour" sends and the values a customised effect starts from.

export const k_kind_labels = Object.freeze({
  'built-in': 'Built into SignalRGB',
  yours: 'Your effects',
  library: 'SignalRGB library',
});

export const k_effect_limit = 120;
export const k_second_colour = '#00d4c8';

const preset = (name, effect, params, swatch) => Object.freeze({ name, effect, params: Object.freeze(params), swatch });
const wave = (c1, c2, direction, speed) => ({ color1: c1, color2: c2, direction, speed });

export const k_presets = Object.freeze([
  preset('Match my theme', 'Solid Color', { color: '{accent}', breathe: 'false' }, ['{accent}']),
  preset('Theme breathing', 'Solid Color', { color: '{accent}', breathe: 'true', speed: '25' }, ['{accent}', '#000000']),
  preset('Theme wave', 'Side To Side', wave('{accent}', '{border}', 'Side to Side', '10'), ['{accent}', '{border}']),
  preset('Ocean', 'Side To Side', wave('#1793d1', '#00d4c8', 'Side to Side', '12'), ['#1793d1', '#00d4c8']),
  preset('Sakura', 'Solid Color', { color: '#f5a9c4', breathe: 'true', speed: '30' }, ['#f5a9c4']),
  preset('Forest', 'Side To Side', wave('#5fb37b', '#d8c36a', 'Up and Down', '8'), ['#5fb37b', '#d8c36a']),
  preset('Ember', 'Side To Side', wave('#f28c38', '#e0303a', 'All Directions', '18'), ['#f28c38', '#e0303a']),
  preset('Amethyst', 'Solid Color', { color: '#9d7cd8', breathe: 'true', speed: '20' }, ['#9d7cd8']),
  preset('Aurora', 'Side To Side', wave('#3ee6b8', '#7a5cff', 'Side to Side', '6'), ['#3ee6b8', '#7a5cff']),
  preset('Midnight', 'Solid Color', { color: '#2a3cff', breathe: 'true', speed: '12' }, ['#2a3cff']),
  preset('Warm white', 'Solid Color', { color: '#ffb46b', breathe: 'false' }, ['#ffb46b']),
  preset('Cool white', 'Solid Color', { color: '#d6e8ff', breathe: 'false' }, ['#d6e8ff']),
  preset('Gaming red', 'Solid Color', { color: '#ff1a2e', breathe: 'false' }, ['#ff1a2e']),
  preset('Slow rainbow', 'Rainbow', { speed: '15' }, ['#ff3b3b', '#ffd23b', '#3bff7a', '#3bb4ff', '#b43bff']),
  preset('Neon shift', 'Neon Shift', { speed: '40' }, ['#ff00c8', '#00f0ff']),
  preset('Lights off', 'Solid Color', { color: '#000000', breathe: 'false' }, ['#000000']),
]);

// The first {accent} and the first {border} of a text as the theme's accent and muted colours.
export function fillPlaceholders(text, theme) {
  return String(text ?? '')
    .replace('{accent}', () => String(theme?.accent ?? ''))
    .replace('{border}', () => String(theme?.muted ?? ''));
}

export function presetParams(p, theme) {
  return Object.fromEntries(Object.entries(p.params).map(([k, v]) => [k, fillPlaceholders(v, theme)]));
}

// A swatch's background: the one colour, or a left-to-right gradient of them.
export function swatchBackground(colours) {
  return colours.length === 1 ? colours[0] : `linear-gradient(90deg, ${colours.join(', ')})`;
}

const wordsOf = (text) => String(text ?? '').toLowerCase().split(/\s+/).filter(Boolean);

// The effects shown for a search text and a kind filter (`all` or a kind), at most 120.
export function matchEffects(effects, search, kind = 'all') {
  const words = wordsOf(search);
  const out = [];
  for (const e of effects ?? []) {
    if (kind !== 'all' && e.kind !== kind) continue;
    const text = [e.name, e.description, ...(e.tags ?? [])].join(' ').toLowerCase();
    if (!words.every((w) => text.includes(w))) continue;
    out.push(e);
    if (out.length >= k_effect_limit) break;
  }
  return out;
}

// What "Apply colour" sends for a style (`solid`, `breathe` or `wave`).
export function colourSend(style, first, second, speed) {
  if (style === 'wave') {
    return {
      display: 'Your colours',
      effect: 'Side To Side',
      params: { color1: first, color2: second, direction: 'Side to Side', speed: String(Math.floor(speed / 2 + 0.5)) },
    };
  }
  return {
    display: 'Your colour',
    effect: 'Solid Color',
    params: { color: first, breathe: style === 'breathe' ? 'true' : 'false', speed: String(speed) },
  };
}

export function initialColours(settings) {
  const p = settings?.rgbParams ?? {};
  return { first: p.color || p.color1 || settings?.theme?.accent || '#ffffff', second: p.color2 || k_second_colour };
}

// The values a customised effect starts from: what was last sent to it, else its defaults.
export function settingValues(effect, settings) {
  const stored = settings?.rgbLast === effect?.name ? settings?.rgbParams ?? {} : {};
  const out = {};
  for (const s of effect?.settings ?? []) {
    if (Object.hasOwn(stored, s.id)) out[s.id] = String(stored[s.id]);
    else if (s.kind === 'boolean') out[s.id] = s.default === '1' || s.default === 'true' ? 'true' : 'false';
    else out[s.id] = s.default;
  }
  return out;
}

export const isHexColour = (v) => /^#[0-9a-fA-F]{6}$/.test(String(v ?? ''));
export const sentText = (display) => `"${display}" sent to SignalRGB.`;
