import assert from 'node:assert/strict';
import { beforeEach, describe, test } from 'node:test';
import { setBridge } from '../src/lib/bridge.js';
import { fakeBridge, installFakeDocument } from './fakes.mjs';

let fresh = 0;
// Each case gets its own theme module, so remembered state does not leak.
async function themeModule(label = 'settings') {
  setBridge(fakeBridge({ label }));
  fresh += 1;
  return import(`../src/lib/useSettings.js?case=${fresh}`);
}

// The colours are the first palette's own, so that a change of that table shows here.
const { palettes } = await themeModule();
const darkTheme = {
  ...palettes.find((palette) => palette.name === 'Arch'),
  font: 'Inter',
  monoFont: 'JetBrains Mono',
  radius: 8,
  animationMs: 160,
  shape: '',
  surfaces: {},
};

let root;
beforeEach(() => {
  root = installFakeDocument();
});

describe('colour arithmetic', () => {
  test('hexToRgb reads short, long and over-long forms', async () => {
    const { hexToRgb } = await themeModule();
    for (const [hex, rgb] of [
      ['#abc', '170, 187, 204'],
      ['#1793d1', '23, 147, 209'],
      ['ffffff', '255, 255, 255'],
      ['#0f1014cc', '15, 16, 20'],
    ]) {
      assert.equal(hexToRgb(hex), rgb, hex);
    }
  });

  test('luminance has no gamma step and mixHex rounds per channel', async () => {
    const { luminance, mixHex } = await themeModule();
    const close = (a, b) => assert.ok(Math.abs(a - b) < 1e-12, `${a} is not ${b}`);
    close(luminance('#ffffff'), 1);
    close(luminance('#000'), 0);
    close(luminance('#808080'), 128 / 255);
    close(luminance('#ff0000'), 0.2126);
    assert.equal(mixHex('#000000', '#ffffff', 0.5), '#808080');
    assert.equal(mixHex('#102030', '#102030', 0.3), '#102030');
    assert.equal(mixHex('#ff0000', '#0000ff', 0.25), '#bf0040');
  });

  test('cookiePath traces a closed scalloped outline', async () => {
    const { cookiePath } = await themeModule();
    const path = cookiePath();
    assert.ok(path.startsWith('M96.00 50.00 L'));
    assert.ok(path.endsWith(' Z'));
    assert.equal(path.match(/L/g).length, 240);
    // Ten lobes of depth 0.07 at radius 50: the first point touches the box edge.
    assert.ok(cookiePath(10, 0.07, 50, 8).startsWith('M100.00 50.00'));
  });
});

describe('applyTheme', () => {
  test('a dark theme writes the colour properties and no tone', async () => {
    const { applyTheme } = await themeModule();
    applyTheme(darkTheme);
    const p = (n) => root.props.get(n);
    assert.equal(p('--accent'), '#1793d1');
    assert.equal(p('--accent-rgb'), '23, 147, 209');
    assert.equal(p('--bg-rgb'), '15, 16, 20');
    assert.equal(p('--muted'), '#7f8796');
    assert.equal(p('--ink-rgb'), '255, 255, 255');
    assert.equal(p('--radius'), '8px');
    assert.equal(p('--anim'), '160ms');
    assert.equal(p('--font'), '"Inter", "Inter", "Segoe UI", sans-serif');
    assert.equal(p('--mono'), '"JetBrains Mono", "JetBrains Mono", "Cascadia Mono", Consolas, monospace');
    assert.match(p('--cookie'), /^url\("data:image\/svg\+xml,%3Csvg%20xmlns%3D%22http%3A%2F%2Fwww\.w3\.org%2F2000%2Fsvg%22/);
    assert.equal(root.getAttribute('data-tone'), null);
    assert.equal(p('--bar-bg'), 'rgba(15, 16, 20, 0.78)');
    assert.equal(p('--login-glow'), '0 0 0 1px rgba(23, 147, 209, .45), 0 0 6px rgba(23, 147, 209, .28)');
    assert.equal(p('--bar-glow-in'), 'inset 0 0 0 0 transparent');
  });

  test('a white background turns the tone light and the panels opaque', async () => {
    const { applyTheme, mixHex } = await themeModule();
    applyTheme({ ...darkTheme, background: '#ffffff', foreground: '#101010', muted: '#909090' });
    assert.equal(root.getAttribute('data-tone'), 'light');
    assert.equal(root.props.get('--ink-rgb'), '0, 0, 0');
    assert.equal(root.props.get('--muted'), mixHex('#909090', '#101010', 0.52));
    for (const name of ['launcher', 'settings', 'looks', 'popups', 'widgets']) {
      assert.equal(root.props.get(`--${name}-bg`), 'rgba(255, 255, 255, 1)', name);
    }
    assert.equal(root.props.get('--bar-bg'), 'rgba(255, 255, 255, 0.78)');
    assert.equal(root.props.get('--dock-bg'), 'rgba(255, 255, 255, 0.8)');
    assert.equal(root.props.get('--login-bg'), 'rgba(255, 255, 255, 0.45)');
  });

  test('the text on the accent turns dark only above 0.55', async () => {
    const { applyTheme, luminance } = await themeModule();
    assert.equal(luminance('#01b96b'), 0.55);
    for (const [accent, on] of [
      ['#01b96b', '#ffffff'],
      ['#8d8d8d', '#111111'],
      ['#1793d1', '#ffffff'],
    ]) {
      applyTheme({ ...darkTheme, accent });
      assert.equal(root.props.get('--on-accent'), on, accent);
    }
  });

  test('the expressive shape is a root attribute', async () => {
    const { applyTheme } = await themeModule();
    applyTheme({ ...darkTheme, shape: 'expressive' });
    assert.equal(root.getAttribute('data-shape'), 'expressive');
    applyTheme(darkTheme);
    assert.equal(root.getAttribute('data-shape'), null);
  });

  test('applying a theme again writes only the properties whose values changed', async () => {
    const { applyTheme, receiveEffects } = await themeModule();
    applyTheme(darkTheme);
    const written = [];
    const setProperty = root.style.setProperty;
    root.style.setProperty = (name, value) => {
      written.push(name);
      setProperty(name, value);
    };
    applyTheme({ ...darkTheme });
    receiveEffects({});
    assert.deepEqual(written, []);
    applyTheme({ ...darkTheme, radius: 12 });
    assert.deepEqual(written, ['--radius']);
    assert.equal(root.props.get('--radius'), '12px');
  });

  test('a font name cannot break out of its quotes', async () => {
    const { applyTheme } = await themeModule();
    applyTheme({ ...darkTheme, font: 'Evil"; } body { x', monoFont: '' });
    assert.equal(root.props.get('--font'), '"Evil\\"; } body { x", "Inter", "Segoe UI", sans-serif');
    assert.equal(root.props.get('--mono'), '"JetBrains Mono", "Cascadia Mono", Consolas, monospace');
  });

  test('liquid surfaces join data-liquid unless the effects state makes them solid', async () => {
    const { applyTheme, receiveEffects } = await themeModule();
    const theme = {
      ...darkTheme,
      surfaces: {
        bar: { style: 'liquid', opacity: 0.5, blur: 30 },
        dock: { style: 'liquid' },
        launcher: { style: 'solid', opacity: 0.4, tint: '#ff0000' },
      },
    };
    applyTheme(theme);
    assert.equal(root.getAttribute('data-liquid'), 'bar dock');
    assert.equal(root.props.get('--launcher-bg'), 'rgba(255, 0, 0, 1)');
    assert.equal(root.props.get('--launcher-blur'), '0px');

    // The native side decides: the bar is solid here, the launcher is not.
    receiveEffects({ bar: 'solid', dock: 'liquid', launcher: 'glass' });
    assert.equal(root.getAttribute('data-liquid'), 'dock');
    assert.equal(root.props.get('--bar-bg'), 'rgba(15, 16, 20, 1)');
    assert.equal(root.props.get('--bar-blur'), '0px');
    assert.equal(root.props.get('--launcher-bg'), 'rgba(255, 0, 0, 0.4)');
    assert.equal(root.props.get('--launcher-blur'), '18px');

    receiveEffects({ bar: 'solid', dock: 'solid' });
    assert.equal(root.getAttribute('data-liquid'), null);
  });
});

describe('normaliseSurfaces', () => {
  test('fills every surface from the defaults and the theme', async () => {
    const { normaliseSurfaces } = await themeModule();
    const all = normaliseSurfaces(undefined);
    assert.deepEqual(Object.keys(all), ['bar', 'dock', 'launcher', 'settings', 'looks', 'login', 'popups', 'widgets']);
    assert.deepEqual(all.login, { style: 'glass', tint: '', opacity: 0.45, blur: 18, glow: true });
    assert.equal(all.widgets.opacity, 0.55);
    const partial = normaliseSurfaces({ dock: { style: 'mica', blur: 4 } });
    assert.deepEqual(partial.dock, { style: 'mica', tint: '', opacity: 0.8, blur: 4, glow: false });
  });

  test('widgets copy the pop-up style when the theme has none of their own', async () => {
    const { normaliseSurfaces } = await themeModule();
    const popups = { style: 'frosted', tint: '#223344', opacity: 0.7, blur: 9, glow: true };
    const given = { popups };
    const out = normaliseSurfaces(given);
    assert.deepEqual(out.widgets, popups);
    out.widgets.opacity = 0.1;
    assert.equal(popups.opacity, 0.7, 'the copy is not the theme object');
    const own = normaliseSurfaces({ popups, widgets: { style: 'clear' } });
    assert.equal(own.widgets.style, 'clear');
    assert.equal(own.widgets.opacity, 0.55);
  });
});

describe('effect flags', () => {
  test('motion settings override the system animation setting both ways', async () => {
    const { receiveEffects, setMotion } = await themeModule('settings');
    for (const [reduce, system, on] of [
      ['auto', true, true],
      ['auto', false, false],
      ['off', true, false],
      ['on', false, true],
    ]) {
      receiveEffects({ reduceMotion: system });
      setMotion({ reduce, off: ['bar', 'dock'] });
      assert.equal(root.hasAttribute('data-reduce-motion'), on, `${reduce} with system ${system}`);
    }
    assert.equal(root.getAttribute('data-motion-off'), 'bar dock');
    setMotion(null);
    assert.equal(root.getAttribute('data-motion-off'), 'bar dock', 'an empty value is ignored');
  });

  test('system states become flags', async () => {
    const { receiveEffects } = await themeModule('settings');
    receiveEffects({ saver: true, light: false, battery: true });
    assert.equal(root.getAttribute('data-saver'), '');
    assert.equal(root.hasAttribute('data-light'), false);
    assert.equal(root.getAttribute('data-battery'), '');
    assert.equal(root.getAttribute('data-motion-off'), '');
  });

  test('Windows 11 rounding skips see-through windows, the bar and the sign-in window', async () => {
    for (const [label, state, round] of [
      ['settings', { win11: true }, true],
      ['settings', { win11: false }, false],
      ['control', { win11: true }, true],
      ['osd', { win11: true }, false],
      ['widget-clock', { win11: true }, false],
      ['login', { win11: true }, false],
      ['bar', { win11: true, barShaped: false }, false],
    ]) {
      root = installFakeDocument();
      const { receiveEffects } = await themeModule(label);
      receiveEffects(state);
      assert.equal(root.hasAttribute('data-dwm-round'), round, label);
    }
  });
});

describe('palettes and fonts', () => {
  test('applyPalette copies the theme with the named colours', async () => {
    const { applyPalette, palettes, extraPalettes, fontChoices } = await themeModule();
    assert.equal(palettes.length, 7);
    assert.equal(extraPalettes.length, 26);
    const theme = { ...darkTheme, radius: 12 };
    const nord = applyPalette(theme, 'Nord');
    assert.deepEqual(nord, {
      ...theme,
      name: 'Nord',
      accent: '#88c0d0',
      background: '#2e3440',
      surface: '#3b4252',
      foreground: '#eceff4',
      muted: '#9aa5b8',
      border: '#4c566a',
    });
    assert.equal(theme.name, 'Arch', 'the given theme is left alone');
    assert.deepEqual(applyPalette(theme, 'No such'), theme);
    assert.equal(fontChoices[0], 'Inter');
    assert.equal(fontChoices.length, 11);
  });
});

describe('drawing helpers', () => {
  test('the wave covers -22 to 422 in 11-unit segments swinging 0.44 of the height', async () => {
    const { wavePath } = await themeModule();
    const d = wavePath(18);
    assert.ok(d.startsWith('M-22 9 Q-16.5 1.08 -11 9 Q-5.5 16.92 0 9'));
    // Whole segments cover the span: the last one starts at 418.
    assert.ok(d.endsWith(' Q423.5 1.08 429 9') || d.endsWith(' Q423.5 16.92 429 9'), d.slice(-30));
    assert.equal(d.match(/Q/g).length, 41);
  });

  test('month grids start on Monday', async () => {
    const { monthCells } = await themeModule();
    for (const [year, month, blanks, days] of [
      [2024, 0, 0, 31], // 1 January 2024 is a Monday
      [2024, 8, 6, 30], // 1 September 2024 is a Sunday
      [2024, 1, 3, 29], // leap February, starting on a Thursday
    ]) {
      const cells = monthCells(year, month);
      assert.equal(cells.filter((c) => c === null).length, blanks, `${year}-${month + 1}`);
      assert.equal(cells.at(-1), days);
      assert.equal(cells[blanks], 1);
    }
  });
});
