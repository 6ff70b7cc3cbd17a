import assert from 'node:assert/strict';
import { test } from 'node:test';
import { build_look_style, luminance, mix, parseColour, site_scheme_code } from '../src/lib/look.js';
import { resolvePageTheme } from '../src/lib/theme.js';
import { defaultSettings } from '../src/lib/settings.js';

test('colours read as the theme resolution reads them', () => {
  const cases = [
    ['#1a2b3c', [26, 43, 60]],
    ['#abc', [170, 187, 204]],
    ['1a2b3c', [26, 43, 60]],
    ['#12zz56', [18, 0, 0]],
    ['', [0, 0, 0]],
    ['#ffffff80', [255, 255, 255]],
  ];
  for (const [text, want] of cases) assert.deepEqual(parseColour(text), want, text);
  assert.ok(luminance('#f4f5f7') > 0.55);
  assert.equal(mix('#000000', '#ffffff', 0.5), '#808080');
});

test('the style of a dark glass theme and of a light one', () => {
  const s = defaultSettings();
  const dark = build_look_style({ ...resolvePageTheme(s.appearance, null), glass: true, opacity: 0.98 }, s);
  assert.equal(dark.vars['--accent-rgb'], '23, 147, 209');
  assert.equal(dark.vars['--on-accent'], '#ffffff');
  assert.equal(dark.vars['--panel'], 'rgba(24, 26, 32, 0.92)');
  assert.equal(dark.vars['--chrome'], 'rgba(15, 16, 20, 0.51)');
  assert.equal(dark.vars['--font'], '"Inter", "Inter", "Segoe UI", sans-serif');
  assert.equal(dark.vars['--mono'], '"JetBrains Mono", "JetBrains Mono", "Cascadia Mono", Consolas, monospace');
  assert.equal(dark.vars['--anim'], '160ms');
  assert.deepEqual(dark.data, { tone: 'dark', shape: 'standard', glass: 'on', density: 'comfortable', tabShape: 'rounded', motion: 'on' });

  const custom = { ...s.appearance.custom, background: '#f4f5f7', foreground: '#111111', muted: '#777777', accent: '#ffd400' };
  const light = { ...s, appearance: { ...s.appearance, followVyreshell: false, custom, animation: 0, siteScheme: 'theme' } };
  const theme = resolvePageTheme(light.appearance, null);
  assert.equal(theme.light, true);
  assert.equal(theme.glass, false);
  const style = build_look_style(theme, light);
  assert.equal(style.vars['--on-accent'], '#111111');
  assert.equal(style.vars['--muted'], mix('#777777', '#111111', 0.52));
  assert.equal(style.vars['--panel'], style.vars['--surface']);
  assert.equal(style.vars['--ink-rgb'], '0, 0, 0');
  assert.equal(style.data.motion, 'off');
  assert.equal(site_scheme_code(light, theme), 1);
  assert.equal(site_scheme_code({ appearance: { siteScheme: 'system' } }, theme), 0);
  assert.equal(site_scheme_code({ appearance: { siteScheme: 'dark' } }, theme), 2);
});
