// The presets view: every look full screen on a carousel of miniature desktops, browsed with
// keys, wheel, drag and type-to-jump, applied with a ten-second undo.

import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { api, closeWindow, errorText } from '../lib/api.js';
import { Icon } from '../lib/icons.js';
import {
  accentText,
  animationStep,
  cardPlacement,
  carouselGeometry,
  clampIndex,
  cssFilter,
  dragPosition,
  dragRelease,
  dragVelocity,
  isBuiltin,
  isLightLook,
  jumpIndex,
  lightingColour,
  look_widget_list,
  lookInUse,
  presetBackground,
  presetCredit,
  presetFilters,
  presetKey,
  presetLooks,
  presetResolveTargets,
  wheelStep,
  widget_rect,
} from '../lib/looks.js';
import { motionStill } from '../lib/motion.js';
import { hexToRgb, normaliseSurfaces, useSettings } from '../lib/useSettings.js';

const ignore = () => {};
const k_undo_ms = 10000;
const k_jump_ms = 900;

function panelColour(theme) {
  const popups = normaliseSurfaces(theme?.surfaces).popups;
  const opacity = Math.min(0.92, 0.9 * (theme?.surfaces?.popups ? Number(popups.opacity) : 0.8));
  return `rgba(${hexToRgb(theme?.surface || '#181a20')}, ${opacity})`;
}

function MiniBar({ theme, shell, panel, r }) {
  const bar = shell?.bar ?? {};
  const style = bar.style || 'solid';
  const bottom = bar.position === 'bottom';
  const fg = theme.foreground;
  const edge = (pct) => (bottom ? { bottom: pct } : { top: pct });
  if (style === 'island') {
    return (
      <div class="pr-island" style={{ ...edge('2.2%'), background: panel }}>
        <i style={{ background: fg }} />
        <i style={{ background: fg }} />
        <span>12:45</span>
        <i style={{ background: fg }} />
        <i style={{ background: fg }} />
      </div>
    );
  }
  if (style === 'pills' || style === 'modular') {
    const radius = style === 'pills' ? '999px' : `${r}px`;
    const pill = { background: panel, borderRadius: radius };
    return (
      <div class="pr-pills" style={edge('1.4%')}>
        <span style={pill}>
          <i style={{ background: theme.accent }} />
        </span>
        <span style={pill}>12:45</span>
        <span style={pill}>
          <i style={{ background: theme.muted }} />
          <i style={{ background: theme.muted }} />
        </span>
      </div>
    );
  }
  const fill = style === 'fill' ? `rgba(${hexToRgb(theme.background)}, 0.9)` : panel;
  return (
    <div class={bottom ? 'pr-strip bottom' : 'pr-strip'} style={{ background: fill }}>
      <i style={{ background: theme.accent }} />
      <i style={{ background: theme.muted }} />
      <i style={{ background: theme.muted }} />
      <span>12:45</span>
    </div>
  );
}

function MiniWidget({ widget, theme, panel, r, screen }) {
  const rect = widget_rect(widget, screen.w, screen.h);
  const expressive = theme.shape === 'expressive';
  const clear = widget.kind === 'visualiser' || widget.kind === 'rain';
  const style = {
    left: `${rect.left * 100}%`,
    top: `${rect.top * 100}%`,
    width: `${rect.width * 100}%`,
    height: `${rect.height * 100}%`,
    background: clear ? 'transparent' : panel,
    borderRadius: `${expressive ? 2.2 * r : r}px`,
  };
  let body;
  if (widget.kind === 'clock') body = <span style={{ color: theme.foreground }}>12:45</span>;
  else if (widget.kind === 'visualiser') {
    body = Array.from({ length: 14 }, (_, n) => (
      <i key={n} class="pr-viz" style={{ height: `${25 + ((37 * n) % 60)}%`, background: theme.accent }} />
    ));
  } else if (widget.kind === 'rain') body = <span style={{ color: theme.accent }}>01 10 ｱ 0 1</span>;
  else if (widget.kind === 'focus' || (widget.kind === 'media' && widget.style === 'disc')) {
    const fill = widget.kind === 'media' ? `rgba(${hexToRgb(theme.foreground)}, 0.14)` : 'transparent';
    body = <i class={expressive ? 'pr-ring blob' : 'pr-ring'} style={{ borderColor: theme.accent, background: expressive ? theme.accent : fill }} />;
  } else {
    body = (
      <>
        <b style={{ background: theme.accent }} />
        <b style={{ background: theme.muted }} />
        <b style={{ background: theme.muted, width: '45%' }} />
      </>
    );
  }
  return (
    <div class={`pr-widget pr-w-${widget.kind}`} style={style}>
      {body}
    </div>
  );
}

function MiniDesktop({ look, screen }) {
  const theme = look.theme ?? {};
  const shell = look.shell;
  const panel = panelColour(theme);
  const r = Math.max(2, 0.5 * (Number(theme.radius) || 0));
  const bar = shell?.bar;
  const barBottom = bar && bar.enabled !== false && bar.position === 'bottom';
  let dockBottom = '2.5%';
  if (barBottom) dockBottom = bar.style === 'island' ? '9%' : '7%';
  return (
    <div class="pr-mini">
      <div
        class="pr-wall"
        style={{ background: presetBackground(look, 1280), backgroundColor: look.theme?.background, filter: cssFilter(look.wallpaper?.filter) || undefined }}
      />
      {look.live && (
        <span class="pr-badge live">
          <Icon name="play" size={11} /> animated
        </span>
      )}
      {shell && bar?.enabled !== false && <MiniBar theme={theme} shell={shell} panel={panel} r={r} />}
      {look_widget_list(look).map((w, i) => (
        <MiniWidget key={`${i}-${w.kind}`} widget={w} theme={theme} panel={panel} r={r} screen={screen} />
      ))}
      {shell?.dock?.enabled !== false && shell && (
        <div class="pr-dock" style={{ bottom: dockBottom, background: panel, borderRadius: `${1.4 * r}px` }}>
          <i style={{ background: theme.accent }} />
          <i style={{ background: theme.foreground }} />
          <i style={{ background: theme.muted }} />
          <i style={{ background: theme.muted }} />
          <i style={{ background: theme.muted }} />
        </div>
      )}
    </div>
  );
}

const windowSize = () => ({ w: globalThis.innerWidth || 1920, h: globalThis.innerHeight || 1080 });

export default function Presets() {
  const settings = useSettings();
  const [looks, setLooks] = useState([]);
  const [filter, setFilter] = useState('all');
  const [selected, setSelected] = useState(0);
  const [position, setPosition] = useState(0);
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState('');
  const [toast, setToast] = useState(null);
  const [layers, setLayers] = useState([]);
  const [jump, setJump] = useState('');
  const [size, setSize] = useState(windowSize);
  const [screen, setScreen] = useState({ w: 1920, h: 1080 });
  const root = useRef(null);
  const s = useRef({ position: 0, target: 0, frame: 0, last: 0, drag: null, wheel: 0, chosen: false, jumpTimer: 0, toastTimer: 0, busy: false });
  const resolved = useRef(new Set());
  const live = useRef(true);

  const shown = presetLooks(looks, filter);
  const count = shown.length;
  const geo = carouselGeometry(size.w, size.h);

  const read = () =>
    api.looks().then(
      (list) => live.current && setLooks(Array.isArray(list) ? list : []),
      ignore,
    );

  useEffect(() => {
    live.current = true;
    read();
    root.current?.focus();
    const sw = Number(globalThis.screen?.width);
    const sh = Number(globalThis.screen?.height);
    if (sw > 0 && sh > 0) setScreen({ w: sw, h: sh });
    const onResize = () => setSize(windowSize());
    globalThis.addEventListener?.('resize', onResize);
    return () => {
      live.current = false;
      globalThis.removeEventListener?.('resize', onResize);
      globalThis.cancelAnimationFrame?.(s.current.frame);
      clearTimeout(s.current.jumpTimer);
      clearTimeout(s.current.toastTimer);
    };
  }, []);

  // Without frames to draw on there is nothing to animate.
  const still = () => motionStill() || typeof globalThis.requestAnimationFrame !== 'function';
  const stepFrame = (now) => {
    const st = s.current;
    const dt = st.last ? (now - st.last) / 1000 : 0.016;
    st.last = now;
    if (st.drag) {
      st.frame = 0;
      return;
    }
    const next = animationStep(st.position, st.target, dt);
    st.position = next.position;
    setPosition(next.position);
    st.frame = next.done ? 0 : requestAnimationFrame(stepFrame);
  };
  const startAnimation = () => {
    const st = s.current;
    if (still() && !st.drag) {
      globalThis.cancelAnimationFrame?.(st.frame);
      st.frame = 0;
      st.position = st.target;
      setPosition(st.target);
      return;
    }
    if (!st.frame) {
      st.last = 0;
      st.frame = requestAnimationFrame(stepFrame);
    }
  };
  // A move of the user's own is the selection from then on: the first selection, when the settings
  // come later, does not take it back.
  const moveTo = (index) => {
    s.current.chosen = true;
    s.current.target = clampIndex(index, count);
    startAnimation();
  };
  const jumpTo = (index) => {
    const st = s.current;
    st.target = clampIndex(index, count);
    st.position = st.target;
    setPosition(st.target);
    setSelected(st.target);
    setLayers([st.target]);
  };

  // The first selection: the look in use, once the list and the settings are both there. The
  // counter waits for it, so that it never shows a first card the carousel then leaves.
  useEffect(() => {
    if (s.current.chosen || !count || !settings) return;
    s.current.chosen = true;
    const inUse = lookInUse(shown, settings);
    jumpTo(inUse >= 0 ? inUse : 0);
  }, [count, settings]);

  const changeFilter = (next) => {
    if (next === filter) return;
    setFilter(next);
    const list = presetLooks(looks, next);
    const index = list.length ? clampIndex(s.current.target, list.length) : 0;
    const st = s.current;
    st.target = index;
    st.position = index;
    setPosition(index);
    setSelected(index);
    setLayers([index]);
  };

  // The selection follows the card nearest the position.
  useLayoutEffect(() => {
    const near = clampIndex(position, count);
    if (count && near !== selected) {
      setLayers([selected, near]);
      setSelected(near);
    }
  }, [position, count]);

  useEffect(() => {
    for (const look of presetResolveTargets(shown, selected, resolved.current)) {
      resolved.current.add(look.id);
      api.lookResolve(look, false).then((card) => {
        if (!live.current || !card || typeof card !== 'object') return;
        setLooks((list) => list.map((l) => (l.id === look.id ? { ...l, wallpaper: { ...l.wallpaper, card } } : l)));
      }, ignore);
    }
  }, [selected, looks, filter]);

  const look = shown[selected] ?? null;
  const inUseIndex = settings ? lookInUse(shown, settings) : -1;

  const apply = async (target) => {
    const st = s.current;
    if (!target || st.busy) return;
    st.busy = true;
    setBusy(true);
    setMessage('');
    try {
      const undo = await api.lookApply(target);
      if (!live.current) return;
      clearTimeout(st.toastTimer);
      setToast({ undo, name: target.name, at: Date.now() });
      st.toastTimer = setTimeout(() => live.current && setToast(null), k_undo_ms);
    } catch (e) {
      if (live.current) setMessage(`Couldn't apply ${target.name}: ${errorText(e)}`);
    } finally {
      st.busy = false;
      if (live.current) setBusy(false);
    }
  };
  const undo = async () => {
    const t = toast;
    clearTimeout(s.current.toastTimer);
    setToast(null);
    try {
      await api.lookUndo(t.undo);
    } catch (e) {
      if (live.current) setMessage(errorText(e));
    }
  };
  const resetWidgets = async () => {
    setMessage('');
    try {
      await api.lookWidgetsReset(look.id);
      await read();
    } catch (e) {
      if (live.current) setMessage(errorText(e));
    }
  };

  const onKey = (e) => {
    const action = presetKey(e.key, s.current.target, count);
    if (action === 'close') {
      e.preventDefault();
      closeWindow().catch(ignore);
      return;
    }
    if (action === 'apply') {
      e.preventDefault();
      apply(shown[clampIndex(s.current.target, count)]);
      return;
    }
    if (typeof action === 'number') {
      e.preventDefault();
      moveTo(action);
      return;
    }
    if (e.key.length === 1 && !e.ctrlKey && !e.altKey && !e.metaKey && e.target?.tagName !== 'INPUT') {
      const text = jump + e.key.toLowerCase();
      setJump(text);
      clearTimeout(s.current.jumpTimer);
      s.current.jumpTimer = setTimeout(() => live.current && setJump(''), k_jump_ms);
      const at = jumpIndex(shown, text);
      if (at >= 0) moveTo(at);
    }
  };

  const onWheel = (e) => {
    e.preventDefault();
    const step = wheelStep(s.current.wheel, e);
    s.current.wheel = step.sum;
    if (step.moves) moveTo(Math.round(s.current.target) + step.moves);
  };

  const onPointerDown = (e) => {
    if (e.button !== 0 || e.target.closest?.('button, .pr-info')) return;
    const st = s.current;
    st.drag = { x0: e.clientX, p0: st.position, moved: false, lastT: e.timeStamp, lastX: e.clientX, v: 0, card: e.target.closest?.('.pr-card')?.dataset.index };
    e.currentTarget.setPointerCapture?.(e.pointerId);
  };
  const onPointerMove = (e) => {
    const d = s.current.drag;
    if (!d) return;
    if (Math.abs(e.clientX - d.x0) > 6) d.moved = true;
    d.v = dragVelocity(d.v, e.clientX - d.lastX, e.timeStamp - d.lastT);
    d.lastX = e.clientX;
    d.lastT = e.timeStamp;
    if (d.moved) {
      s.current.chosen = true;
      s.current.position = dragPosition(d.p0, d.x0, e.clientX, geo.step, count);
      setPosition(s.current.position);
    }
  };
  const onPointerUp = () => {
    const st = s.current;
    const d = st.drag;
    if (!d) return;
    st.drag = null;
    if (d.moved) {
      moveTo(dragRelease(st.position, d.v, count));
      return;
    }
    if (d.card === undefined) return;
    const index = Number(d.card);
    if (index === selected) apply(shown[index]);
    else moveTo(index);
  };

  const surprise = () => {
    if (count < 2) return;
    let index = Math.floor(Math.random() * (count - 1));
    if (index >= Math.round(s.current.target)) index += 1;
    moveTo(index);
  };

  const accent = look?.theme?.accent || '#1793d1';
  const vars = { '--accent': accent, '--accent-rgb': hexToRgb(accent), '--on-accent': accentText(accent) };
  const widgets = look ? look_widget_list(look) : [];
  const lighting = look?.lighting && typeof look.lighting === 'object' ? look.lighting : null;
  const info = {
    left: `${size.w / 2 + geo.cardW / 2 + 36 - geo.shift}px`,
    width: `${geo.infoW - 40}px`,
  };

  return (
    <div
      class="presets"
      ref={root}
      tabIndex={0}
      style={vars}
      onKeyDown={onKey}
      onWheel={onWheel}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerUp}
      onPointerCancel={onPointerUp}
    >
      <div class="pr-bg">
        {layers.map((i) =>
          shown[i] ? <div key={`${filter}-${shown[i].id}`} class="pr-bg-layer" style={{ background: presetBackground(shown[i], 640), backgroundColor: shown[i].theme?.background }} /> : null,
        )}
        <div class={look && isLightLook(look) ? 'pr-shade light' : 'pr-shade'} />
      </div>
      <header class="pr-head">
        <span class="pr-title">
          <Icon name="palette" size={18} /> Presets <span class="pr-count">{count && s.current.chosen ? `${selected + 1} / ${count}` : ''}</span>
        </span>
        <div class="pr-filters">
          {presetFilters.map(([value, label]) => (
            <button key={value} type="button" class={filter === value ? 'pr-filter on' : 'pr-filter'} onClick={() => changeFilter(value)}>
              {label}
            </button>
          ))}
        </div>
        <button type="button" class="pr-btn" title="Jump to a random look" onClick={surprise}>
          <Icon name="shuffle" size={15} /> Surprise me
        </button>
        <button type="button" class="pr-btn pr-close" title="Close (Esc)" onClick={() => closeWindow().catch(ignore)}>
          <Icon name="close" size={16} />
        </button>
      </header>
      <div class="pr-track" style={{ '--shift': `${geo.shift}px` }}>
        {shown.map((l, a) => {
          const place = cardPlacement(a, position, geo);
          if (place.hidden) return null;
          const radius = Math.min(28, Math.max(10, (Number(l.theme?.radius) || 0) * 1.2));
          return (
            <div
              key={l.id}
              class={a === selected ? 'pr-card selected' : 'pr-card'}
              data-index={a}
              style={{
                width: `${geo.cardW}px`,
                height: `${geo.cardH}px`,
                marginLeft: `${-geo.cardW / 2 - geo.shift}px`,
                marginTop: `${-geo.cardH / 2}px`,
                transform: `translateX(${place.x}px) scale(${place.scale})`,
                opacity: place.opacity,
                zIndex: place.z,
                borderRadius: `${radius}px`,
                '--card-accent': l.theme?.accent,
              }}
            >
              {Math.abs(a - selected) <= 4 && <MiniDesktop look={l} screen={screen} />}
              {a === inUseIndex && (
                <span class="pr-badge inuse">
                  <Icon name="check" size={12} /> In use
                </span>
              )}
            </div>
          );
        })}
      </div>
      {look && (
        <aside class="pr-info" style={info}>
          <p class="pr-kicker">
            {isBuiltin(look) ? 'Built-in look' : 'Your look'} · {isLightLook(look) ? 'Light' : 'Dark'}
          </p>
          <h2>{look.name}</h2>
          <p class="pr-desc">{look.desc || 'Your saved look: colours, wallpaper and layout.'}</p>
          <div class="pr-chips">
            <span class="pr-chip">
              <i style={{ background: accent }} />
              {accent.toUpperCase()}
            </span>
            {lighting && (
              <span class="pr-chip" title="RGB lighting through SignalRGB">
                <i style={{ background: lightingColour(lighting) || undefined }} />
                {lighting.effect === 'Solid Color' ? 'Solid lighting' : 'Moving lighting'}
              </span>
            )}
            {look.live && (
              <span class="pr-chip">
                <Icon name="play" size={11} /> Animated
              </span>
            )}
            {look.shell?.bar && <span class="pr-chip">{look.shell.bar.style || 'solid'} bar</span>}
            {widgets.length > 0 && (
              <span class="pr-chip">
                {widgets.length} widgets{look.savedWidgets ? ' · yours' : ''}
              </span>
            )}
            {look.theme?.shape === 'expressive' && <span class="pr-chip">Expressive shapes</span>}
          </div>
          <button type="button" class="pr-apply" disabled={busy} onClick={() => apply(look)}>
            {busy ? 'Applying…' : selected === inUseIndex ? 'Apply again' : 'Apply'} <kbd>Enter</kbd>
          </button>
          {look.savedWidgets && (
            <button
              type="button"
              class="pr-btn"
              title="Forget the widgets you arranged on this look and use its own layout again"
              onClick={resetWidgets}
            >
              <Icon name="layout" size={14} /> Reset widgets to this look's default
            </button>
          )}
          <p class="pr-credit">{presetCredit(look)}</p>
          {message && (
            <p class="pr-message" role="alert">
              {message}
            </p>
          )}
        </aside>
      )}
      <footer class="pr-foot">
        <div class="pr-dots">
          {shown.map((l, i) => (
            <button
              key={l.id}
              type="button"
              class={i === selected ? 'pr-dot on' : 'pr-dot'}
              aria-label={l.name}
              onClick={() => moveTo(i)}
            />
          ))}
        </div>
        <p class="pr-hint">
          {jump ? (
            `Jumping to “${jump}”`
          ) : (
            <>
              <kbd>Scroll</kbd> or <kbd>←</kbd> <kbd>→</kbd> to browse · type a name to jump · <kbd>Enter</kbd> to apply ·{' '}
              <kbd>Esc</kbd> to close
            </>
          )}
        </p>
      </footer>
      {toast && (
        <div class="pr-toast" role="status" key={toast.at}>
          <span>
            Applied <b>{toast.name}</b>
          </span>
          <button type="button" class="pr-btn" onClick={undo}>
            <Icon name="undo" size={13} /> Undo
          </button>
          <i class="pr-toast-bar" />
        </div>
      )}
    </div>
  );
}
