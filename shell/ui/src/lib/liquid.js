// The liquid-glass layer: one generated style sheet that restyles the
// surfaces named in the root's data-liquid attribute, and a pointer highlight
// that follows the pointer across them.

export const liquidSurfaces = Object.freeze({
  bar: {
    elements: [
      '.bar:not(.bar-style-island):not(.bar-style-modular):not(.bar-style-pills)',
      '.bar-style-modular .mod-slot > .mod',
      '.bar-style-modular .mod-slot > .workspaces',
      '.bar-style-modular .bar-title',
      '.bar-style-pills .mod-slot > .mod',
      '.bar-style-pills .mod-slot > .workspaces',
    ],
    background: 'var(--bar-bg)',
    blur: 'var(--bar-blur)',
  },
  dock: { elements: ['.dock', '.dock-menu'], background: 'var(--dock-bg)', blur: 'var(--dock-blur)' },
  launcher: {
    elements: ['.launcher', '.start'],
    background: 'var(--launcher-bg)',
    blur: 'var(--launcher-blur)',
  },
  settings: {
    elements: ['.settings', '.settings .sx-side', '.settings .section'],
    background: 'var(--settings-bg)',
    blur: 'var(--settings-blur)',
  },
  looks: { elements: ['.looks-window'], background: 'var(--looks-bg)', blur: 'var(--looks-blur)' },
  login: {
    elements: ['.login-card', '.dash-card', '.dash-tile'],
    background: 'rgba(var(--surface-rgb), .22)',
    blur: 'var(--login-blur)',
  },
  popups: {
    elements: ['.modal', '.ctx', '.toast', '.control', '.player', '.osd', '.whatsnew', '.peek-card'],
    background: 'var(--popups-bg)',
    blur: 'var(--popups-blur)',
  },
  widgets: {
    elements: ['.widget:not(.wstyle-clear)'],
    background: 'rgba(var(--bg-rgb), .5)',
    blur: 'var(--widgets-blur)',
  },
});

// Elements of a surface that draw a background of their own under the glass.
export const liquidOwnBackgrounds = Object.freeze([
  { surface: 'settings', element: '.settings .sx-side', background: 'rgba(var(--surface-rgb), .24)' },
  { surface: 'settings', element: '.settings .section', background: 'rgba(var(--surface-rgb), .2)' },
]);

// Elements that settle into place when they appear, and their surfaces.
export const liquidSettling = Object.freeze([
  { surface: 'popups', element: '.modal' },
  { surface: 'popups', element: '.ctx' },
  { surface: 'dock', element: '.dock-menu' },
  { surface: 'popups', element: '.whatsnew' },
  { surface: 'popups', element: '.peek-card' },
]);

const under = (surface, element) => `html[data-liquid~="${surface}"] ${element}`;

export function liquidStyleSheet() {
  const white = (a) => `rgba(255, 255, 255, ${a})`;
  const parts = [
    '@property --lq-a { syntax: "<number>"; inherits: false; initial-value: 0; }',
    `:root { --lq-edge: ${white('.34')}; --lq-rim: ${white('.15')}; --lq-shade: rgba(0, 0, 0, .5); }`,
    `:root[data-tone="light"] { --lq-edge: ${white('.95')}; --lq-rim: ${white('.7')}; --lq-shade: rgba(20, 30, 60, .2); }`,
    '@keyframes lq-settle {' +
      ' from { opacity: 0; transform: translateY(calc(8px * var(--mv, 1))) scale(calc(1 - .06 * var(--mv, 1))); filter: blur(4px); }' +
      ' 60% { opacity: 1; transform: scale(calc(1 + .012 * var(--mv, 1))); filter: blur(0); }' +
      ' to { transform: none; } }',
  ];
  for (const [surface, { elements, background, blur }] of Object.entries(liquidSurfaces)) {
    const selector = elements.map((e) => under(surface, e)).join(', ');
    const layers = [
      `radial-gradient(260px circle at var(--lx, 50%) var(--ly, -60px), rgba(255, 255, 255, calc(.16 * var(--lq-a))), transparent 70%)`,
      `linear-gradient(155deg, ${white('.14')}, ${white('.025')} 40%, ${white('0')} 62%, ${white('.07')})`,
      'var(--lq-bg)',
    ];
    const filter = `blur(calc(${blur} + 6px)) saturate(1.7) brightness(1.04)`;
    const shadow = [
      'inset 0 1px 0 var(--lq-edge)',
      `inset 0 -1px 0 ${white('.05')}`,
      `inset 1px 0 0 ${white('.08')}`,
      `inset -1px 0 0 ${white('.04')}`,
      `inset 0 0 22px ${white('.04')}`,
      '0 14px 34px -16px var(--lq-shade)',
    ].join(', ');
    parts.push(
      `${selector} { --lq-bg: ${background}; background: ${layers.join(', ')} !important;` +
        ` -webkit-backdrop-filter: ${filter} !important; backdrop-filter: ${filter} !important;` +
        ` border-color: var(--lq-rim) !important; box-shadow: ${shadow} !important; }`,
    );
  }
  for (const { surface, element, background } of liquidOwnBackgrounds) {
    parts.push(`${under(surface, element)} { --lq-bg: ${background}; }`);
  }
  const settling = liquidSettling.map(({ surface, element }) => under(surface, element)).join(', ');
  parts.push(`${settling} { animation: lq-settle .55s cubic-bezier(.2, .9, .25, 1.1) both !important; }`);
  parts.push(`html[data-liquid~="bar"] .island { background: var(--isl-bg, rgba(var(--bg-rgb), .88)) !important; }`);
  return parts.join('\n');
}

// The selector of every element that the named surfaces style.
export function liquidSelector(names) {
  return names
    .filter((n) => Object.hasOwn(liquidSurfaces, n))
    .flatMap((n) => liquidSurfaces[n].elements)
    .join(', ');
}

const k_fade_ms = 320;

/* Pointer moves are handled at most once per frame, and only while liquid
   surfaces are on and motion is not reduced. All fades of the highlight share
   one frame loop. */
export function installLiquidPointer(doc, win) {
  const root = doc.documentElement;
  const fades = new Map();
  let fadeLoop = 0;
  let pending = null;
  let moveFrame = 0;
  let current = null;
  let selectorFor = { liquid: null, selector: '' };

  const level = (el) => {
    const v = parseFloat(el.style.getPropertyValue('--lq-a'));
    return Number.isFinite(v) ? v : 0;
  };

  function stepFades(time) {
    fadeLoop = 0;
    for (const [el, fade] of fades) {
      if (fade.start === null) fade.start = time;
      const r = Math.min(1, (time - fade.start) / k_fade_ms);
      const eased = 1 - (1 - r) ** 3;
      const value = fade.from + (fade.to - fade.from) * eased;
      if (r >= 1) {
        fades.delete(el);
        if (fade.to === 0) el.style.removeProperty('--lq-a');
        else el.style.setProperty('--lq-a', String(fade.to));
      } else {
        el.style.setProperty('--lq-a', value.toFixed(3));
      }
    }
    if (fades.size) fadeLoop = win.requestAnimationFrame(stepFades);
  }

  function fadeTo(el, to) {
    fades.set(el, { from: level(el), to, start: null });
    if (!fadeLoop) fadeLoop = win.requestAnimationFrame(stepFades);
  }

  function surfaceSelector() {
    const liquid = root.getAttribute('data-liquid') || '';
    if (selectorFor.liquid !== liquid) {
      selectorFor = { liquid, selector: liquidSelector(liquid.split(' ').filter(Boolean)) };
    }
    return selectorFor.selector;
  }

  function handleMove() {
    moveFrame = 0;
    const e = pending;
    pending = null;
    if (!e || !root.hasAttribute('data-liquid') || root.hasAttribute('data-reduce-motion')) return;
    const selector = surfaceSelector();
    const target = e.target && typeof e.target.closest === 'function' && selector ? e.target.closest(selector) : null;
    if (target !== current) {
      if (current) fadeTo(current, 0);
      if (target) fadeTo(target, 1);
      current = target;
    }
    if (target) {
      const box = target.getBoundingClientRect();
      target.style.setProperty('--lx', `${Math.round(e.clientX - box.left)}px`);
      target.style.setProperty('--ly', `${Math.round(e.clientY - box.top)}px`);
    }
  }

  doc.addEventListener(
    'pointermove',
    (e) => {
      pending = e;
      if (!moveFrame) moveFrame = win.requestAnimationFrame(handleMove);
    },
    { passive: true },
  );
  root.addEventListener('pointerleave', () => {
    if (current) fadeTo(current, 0);
    current = null;
  });
}
