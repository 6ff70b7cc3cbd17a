// The bar: one strip of modules along a screen edge, or one floating island
// that also shows short activities.

import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import { api, formatBytes } from '../lib/api.js';
import { Icon } from '../lib/icons.js';
import { formatClock, useAudioBands, useMedia, useWeather, weatherGlyphs } from '../lib/live.js';
import { CountUp, motionStill, useSlidePill } from '../lib/motion.js';
import { useScene } from '../lib/scenes.js';
import { playSound } from '../lib/sounds.js';
import { onAccent, subscribe, useEvent, useSettings } from '../lib/useSettings.js';
import {
  barLists,
  batteryFill,
  batteryTitle,
  batteryWanted,
  clockPeriod,
  clockText,
  createIsland,
  createMediaWatch,
  isDynamicIsland,
  isIsland,
  isShaped,
  isVertical,
  islandColours,
  islandHeight,
  k_big_media_height,
  k_unexpand_ms,
  networkBusy,
  nextTickDelay,
  regionKey,
  statsActivity,
  titleParts,
  vizLevels,
  weatherGlyph,
  workspaceStrip,
} from './barModel.js';
import { barScenes } from './barScenes.js';

const ignore = () => {};
const k_sides = ['left', 'center', 'right'];

// A popup opener's anchor: the button's centre along the bar.
function anchorOf(event, vertical, zone) {
  const box = event.currentTarget.getBoundingClientRect();
  return { anchor: vertical ? box.top + box.height / 2 : box.left + box.width / 2, zone };
}

export default function Bar() {
  const settings = useSettings();
  const stats = useEvent('sys://stats', null);
  const [wm, setWm] = useState(null);
  const [greeting, setGreeting] = useState('');
  const [glow, setGlow] = useState('');
  const [sweep, setSweep] = useState(0);
  const media = useMedia();

  useEffect(() => {
    let live = true;
    api.wmState().then((s) => live && s && setWm((now) => now || s), ignore);
    api.profile().then((p) => {
      if (!live || !p?.exists || p.showLogin || !p.greeting) return;
      setGreeting(String(p.greeting));
      setTimeout(() => live && setGreeting(''), 3000);
    }, ignore);
    const stops = [
      subscribe('wm://state', (s) => s && setWm(s)),
      subscribe('tutorial://point', (key) => setGlow(typeof key === 'string' ? key : '')),
      subscribe('bar://away', (away) => {
        const root = document.documentElement;
        if (away === true) root.setAttribute('data-bar-away', '');
        else root.removeAttribute('data-bar-away');
      }),
      subscribe('bar://visible', ignore),
      subscribe('notify://add', () => {
        playSound('notify');
        setSweep((n) => n + 1);
      }),
    ];
    return () => {
      live = false;
      stops.forEach((stop) => stop());
    };
  }, []);

  const hover = useHoverBox();
  if (!settings) return null;
  const bar = settings.bar || {};
  const ctx = { settings, bar, stats, wm, media, greeting, glow, vertical: isVertical(bar), shaped: isShaped(bar) };
  const lists = barLists(bar, stats);
  const classes = [
    'bar',
    `bar-${bar.position || 'top'}`,
    `bar-style-${bar.style || 'solid'}`,
    ctx.vertical ? 'vertical' : 'horizontal',
  ].join(' ');
  return (
    <div class={classes} ref={hover.host} {...(isIsland(bar) ? {} : hover.handlers)}>
      {!isIsland(bar) && hover.box}
      {isIsland(bar) ? (
        <Island ctx={ctx} lists={lists} sweep={sweep} />
      ) : (
        <>
          <BarBackground fx={bar.bgFx} />
          <Lists ctx={ctx} lists={lists} />
          {sweep > 0 && <span class="bar-sweep" key={sweep} />}
        </>
      )}
    </div>
  );
}

function Lists({ ctx, lists, zone }) {
  let order = 0;
  return k_sides.map((side) => (
    <div key={side} class={`bar-list list-${side}`}>
      {lists[side].map((key, i) => {
        const style = { '--i': order++ };
        return <Slot key={`${key}-${i}`} name={key} ctx={ctx} zone={zone || side} style={style} />;
      })}
    </div>
  ));
}

// Reports where the glowing module is, so the tour card can sit next to it.
function Slot({ name, ctx, zone, style }) {
  const ref = useRef(null);
  const glowing = ctx.glow && ctx.glow === name;
  useEffect(() => {
    if (!glowing || !ref.current) return;
    const r = ref.current.getBoundingClientRect();
    api.tutorialAnchor(r.left, r.top, r.width, r.height).catch(ignore);
  }, [glowing]);
  const Module = k_modules[name];
  if (!Module) return null;
  return (
    <div class={glowing ? 'bar-slot glow' : 'bar-slot'} style={style} ref={ref} data-key={name} onPointerDown={ripple}>
      <Module ctx={ctx} zone={zone} />
    </div>
  );
}

function ripple(event) {
  if (event.button !== 0 || motionStill()) return;
  const host = event.target.closest('.mod, .ws-btn');
  if (!host) return;
  const box = host.getBoundingClientRect();
  const dot = document.createElement('span');
  dot.className = 'ripple';
  dot.style.left = `${event.clientX - box.left}px`;
  dot.style.top = `${event.clientY - box.top}px`;
  host.appendChild(dot);
  setTimeout(() => dot.remove(), 650);
}

// The highlight box glides to the module under the pointer; the workspace
// strip and the title have their own feedback.
function useHoverBox() {
  const host = useRef(null);
  const [style, setStyle] = useState({ opacity: 0 });
  const onPointerOver = (event) => {
    const slot = event.target.closest?.('.bar-slot');
    const box = host.current;
    if (!slot || !box || slot.dataset.key === 'workspaces' || slot.dataset.key === 'title') {
      setStyle((s) => (s.opacity === 0 ? s : { ...s, opacity: 0 }));
      return;
    }
    const r = slot.getBoundingClientRect();
    const o = box.getBoundingClientRect();
    setStyle({ opacity: 1, width: `${r.width}px`, height: `${r.height}px`, transform: `translate(${r.left - o.left}px, ${r.top - o.top}px)` });
  };
  const onPointerLeave = () => setStyle((s) => ({ ...s, opacity: 0 }));
  return { host, box: <span class="hover-box" style={style} aria-hidden="true" />, handlers: { onPointerOver, onPointerLeave } };
}

const Meter = ({ share, warn }) => (
  <span class={warn ? 'meter warn' : 'meter'}>
    <span style={{ width: `${Math.min(100, Math.max(0, share * 100))}%` }} />
  </span>
);

function Launcher() {
  return (
    <button type="button" class="mod icon" title="Launcher" onClick={() => api.wmAction('launcher').catch(ignore)}>
      <Icon name="moon" size={16} />
    </button>
  );
}

function Workspaces({ ctx }) {
  const box = useRef(null);
  const strip = ctx.wm?.workspaces ? workspaceStrip(ctx.wm, ctx.bar.workspacesShown) : null;
  const pill = useSlidePill(box, '.ws-btn.active', [ctx.wm?.active, strip?.length], ctx.vertical ? 'y' : 'x');
  if (!strip) return null;
  return (
    <div class="mod workspaces" ref={box}>
      <span class="ws-pill" style={pill} />
      {strip.map((w) => (
        <button
          key={w.index}
          type="button"
          class={`ws-btn${w.active ? ' active' : ''}${w.occupied ? ' occupied' : ''}`}
          title={`Workspace ${w.label} (Win+${w.label})`}
          onClick={() => api.wmAction('workspace', w.index).catch(ignore)}
        >
          {ctx.vertical ? '•' : w.label}
        </button>
      ))}
    </div>
  );
}

function Layout({ ctx }) {
  if (!ctx.wm) return null;
  const layout = String(ctx.wm.layout ?? '');
  const icon = layout === 'master-stack' ? 'columns' : layout === 'grid' ? 'grid' : 'float';
  return (
    <button type="button" class="mod icon" title={`Layout: ${layout} (Win+Shift+T)`} onClick={() => api.wmAction('cycleLayout').catch(ignore)}>
      <Icon name={icon} size={15} />
    </button>
  );
}

function Title({ ctx }) {
  if (ctx.vertical) return null;
  if (ctx.greeting) return <span class="mod title greeting">{ctx.greeting}</span>;
  const { exe, title } = titleParts(ctx.wm);
  if (!exe && !title) return <span class="mod title muted">vyreshell</span>;
  return (
    <span class="mod title" title={title}>
      {exe && <span class="title-exe">{exe}</span>}
      <span class="title-text">{title}</span>
    </span>
  );
}

function Media({ ctx, zone }) {
  const m = ctx.media;
  const width = useWindowWidth();
  if (ctx.vertical || !m?.active || !m.title || width <= 900) return null;
  const text = m.artist ? `${m.title} · ${m.artist}` : m.title;
  return (
    <button
      type="button"
      class="mod media"
      style={{ maxWidth: width <= 1100 ? 170 : 260 }}
      title={`${text}\nClick: player · right-click: play/pause`}
      onClick={(e) => api.togglePlayer(anchorOf(e, ctx.vertical, zone)).catch(ignore)}
      onContextMenu={(e) => {
        e.preventDefault();
        api.mediaControl('toggle').catch(ignore);
      }}
    >
      <Icon name={m.playing ? 'wave' : 'play'} size={14} />
      <span class="media-text">
        <span class="media-scroll">{text}</span>
      </span>
    </button>
  );
}

function useWindowWidth() {
  const [width, setWidth] = useState(() => globalThis.innerWidth || 0);
  useEffect(() => {
    const take = () => setWidth(globalThis.innerWidth || 0);
    globalThis.addEventListener?.('resize', take);
    return () => globalThis.removeEventListener?.('resize', take);
  }, []);
  return width;
}

function useClock(bar) {
  const [now, setNow] = useState(() => new Date());
  const period = clockPeriod(bar);
  useEffect(() => {
    let timer = null;
    const tick = () => {
      setNow(new Date());
      timer = setTimeout(tick, nextTickDelay(Date.now(), period));
    };
    timer = setTimeout(tick, nextTickDelay(Date.now(), period));
    setNow(new Date());
    return () => clearTimeout(timer);
  }, [period]);
  return now;
}

function Clock({ ctx }) {
  const now = useClock(ctx.bar);
  const time = clockText(now, ctx.bar);
  const full = now.toLocaleString([], { dateStyle: 'full', timeStyle: 'medium' });
  const open = () => api.openSpecial('datetime').catch(ignore);
  if (ctx.vertical) {
    return (
      <button type="button" class="mod clock stacked" title={full} onClick={open}>
        {time.split(':').map((part, i) => (
          <span key={i}>{part}</span>
        ))}
      </button>
    );
  }
  const date = now.toLocaleDateString([], { weekday: 'short', day: 'numeric', month: 'short' });
  return (
    <button type="button" class="mod clock" title={full} onClick={open}>
      <span class="clock-date muted">{date}</span>
      <span class="clock-time">
        {[...time].map((c, i) => (
          <span class="digit" key={`${i}-${c}`}>
            {c}
          </span>
        ))}
      </span>
    </button>
  );
}

function Weather({ ctx, zone }) {
  const { w } = useWeather();
  if (!w) return null;
  const title = `${w.place}: ${w.text}, feels like ${Math.round(w.feels)}${w.unit ?? ''}`;
  return (
    <button type="button" class="mod weather" title={title} onClick={(e) => api.toggleControl(anchorOf(e, ctx.vertical, zone)).catch(ignore)}>
      <span class="weather-glyph">{weatherGlyph(weatherGlyphs, w.kind)}</span>
      <span>{Math.round(w.temp)}°</span>
    </button>
  );
}

function Tray() {
  return (
    <button type="button" class="mod icon" title="System tray: show the Windows notification area for a few seconds" onClick={() => api.trayPeek().catch(ignore)}>
      <Icon name="chevronUp" size={15} />
    </button>
  );
}

function Keyboard({ ctx }) {
  const [text, setText] = useState('');
  const title = ctx.wm?.title;
  useEffect(() => {
    let live = true;
    api.keyboardLayout().then((t) => live && setText(typeof t === 'string' ? t : ''), ignore);
    return () => {
      live = false;
    };
  }, [title]);
  if (!text) return null;
  return (
    <button type="button" class="mod keyboard" title="Keyboard layout (Win+Space switches)" onClick={() => api.openSpecial('datetime').catch(ignore)}>
      {text}
    </button>
  );
}

function usePoll(ask, ms) {
  const [value, setValue] = useState(undefined);
  useEffect(() => {
    let live = true;
    const run = () => ask().then((v) => live && setValue(v), ignore);
    run();
    const timer = setInterval(run, ms);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, []);
  return value;
}

function Bluetooth({ zone, ctx }) {
  const radios = usePoll(() => api.radioState(), 30000);
  const on = radios?.bluetooth;
  if (on !== true && on !== false) return null;
  return (
    <button
      type="button"
      class={on ? 'mod icon' : 'mod icon dim'}
      title={`Bluetooth ${on ? 'on' : 'off'}`}
      onClick={(e) => api.toggleControl(anchorOf(e, ctx.vertical, zone)).catch(ignore)}
    >
      <Icon name="bluetooth" size={15} />
    </button>
  );
}

function Disk({ ctx }) {
  const now = usePoll(() => api.statsNow(), 60000);
  const [used, total] = Array.isArray(now?.disk) ? now.disk : [];
  if (!total) return null;
  const share = used / total;
  return (
    <button type="button" class="mod disk" title={`C: ${formatBytes(used)} of ${formatBytes(total)} used`} onClick={() => api.openSpecial('taskmgr').catch(ignore)}>
      <Icon name="disk" size={14} />
      <span>{Math.round(share * 100)}%</span>
      {!ctx.shaped && !ctx.vertical && <Meter share={share} />}
    </button>
  );
}

function Visualiser() {
  const bands = useAudioBands(true);
  return (
    <span class="mod viz" aria-hidden="true">
      {vizLevels(bands).map((level, i) => (
        <span key={i} style={{ transform: `scaleY(${level})` }} />
      ))}
    </span>
  );
}

function Control({ ctx, zone }) {
  return (
    <button type="button" class="mod icon" title="Control centre" onClick={(e) => api.toggleControl(anchorOf(e, ctx.vertical, zone)).catch(ignore)}>
      <Icon name="power" size={15} />
    </button>
  );
}

function Network({ ctx }) {
  const s = ctx.stats;
  if (!s || (ctx.vertical && !ctx.shaped)) return null;
  const down = Number(s.netDown) || 0;
  const up = Number(s.netUp) || 0;
  const open = () => api.openSpecial('network').catch(ignore);
  if (ctx.shaped) {
    return (
      <button type="button" class="mod icon" title={`Network: ↓ ${formatBytes(down)}/s ↑ ${formatBytes(up)}/s`} onClick={open}>
        <Icon name="wifi" size={15} />
      </button>
    );
  }
  const busy = networkBusy(down, up);
  return (
    <button type="button" class="mod network" title="Network" onClick={open}>
      <span class={busy && down > 204800 ? 'arrow pulse' : 'arrow'}>
        <Icon name="down" size={12} />
      </span>
      <span>{formatBytes(down)}/s </span>
      <span class={busy && up > 102400 ? 'arrow pulse' : 'arrow'}>
        <Icon name="up" size={12} />
      </span>
      <span>{formatBytes(up)}/s</span>
    </button>
  );
}

function Cpu({ ctx }) {
  if (!ctx.stats) return null;
  const cpu = Number(ctx.stats.cpu) || 0;
  const warn = cpu > 85;
  return (
    <button type="button" class={warn ? 'mod cpu warn' : 'mod cpu'} title="CPU" onClick={() => api.openSpecial('taskmgr').catch(ignore)}>
      <Icon name="cpu" size={14} />
      <CountUp value={cpu} format={(v) => `${Math.round(v)}%`} />
      {!ctx.shaped && !ctx.vertical && <Meter share={cpu / 100} warn={warn} />}
    </button>
  );
}

function Ram({ ctx }) {
  const s = ctx.stats;
  if (!s || !s.ramTotal) return null;
  const share = s.ramUsed / s.ramTotal;
  const gib = s.ramUsed / 1024 ** 3;
  const warn = share * 100 > 88;
  return (
    <button
      type="button"
      class={warn ? 'mod ram warn' : 'mod ram'}
      title={`RAM ${formatBytes(s.ramUsed)} / ${formatBytes(s.ramTotal)}`}
      onClick={() => api.openSpecial('taskmgr').catch(ignore)}
    >
      <Icon name="ram" size={14} />
      <span>{ctx.vertical ? Math.round(gib) : gib.toFixed(1)}G</span>
      {!ctx.shaped && !ctx.vertical && <Meter share={share} warn={warn} />}
    </button>
  );
}

function Battery({ ctx }) {
  const s = ctx.stats;
  if (!batteryWanted(ctx.bar) || typeof s?.battery !== 'number') return null;
  const level = s.battery;
  const low = level < 20 && !s.charging;
  return (
    <button
      type="button"
      class={low ? 'mod battery warn' : 'mod battery'}
      title={batteryTitle(level, !!s.charging, !!s.onBattery)}
      onClick={() => api.openSpecial('power').catch(ignore)}
    >
      <svg class={s.charging ? 'battery-glyph charging' : 'battery-glyph'} width="22" height="12" viewBox="0 0 22 12" aria-hidden="true">
        <rect x="0.75" y="0.75" width="17.5" height="10.5" rx="2.5" fill="none" stroke="currentColor" stroke-width="1.3" />
        <rect x="19.3" y="4" width="1.8" height="4" rx="0.8" fill="currentColor" />
        <rect x="2.5" y="2.5" width={batteryFill(level)} height="7" rx="1.2" fill="currentColor" />
        {s.charging && <path d="M10.5 1.5 7 6.5h3l-1 4 3.5-5h-3z" fill="var(--fg)" />}
      </svg>
      {ctx.shaped ? <span>{Math.round(level)}</span> : <CountUp value={level} format={(v) => `${Math.round(v)}%`} />}
    </button>
  );
}

function Volume({ ctx }) {
  const s = ctx.stats;
  if (typeof s?.volume !== 'number') return null;
  const muted = !!s.muted;
  const level = s.volume;
  return (
    <button
      type="button"
      class="mod volume"
      title="Volume: scroll to change, click to mute, right-click for settings"
      onWheel={(e) => {
        e.preventDefault();
        const next = Math.min(1, Math.max(0, level + (e.deltaY < 0 ? 0.05 : -0.05)));
        api.setVolume(next).catch(ignore);
      }}
      onClick={() => api.setVolume(undefined, !muted).catch(ignore)}
      onContextMenu={(e) => {
        e.preventDefault();
        api.openSpecial('sound').catch(ignore);
      }}
    >
      <Icon name={muted ? 'mute' : 'volume'} size={15} />
      {!ctx.shaped &&
        (muted ? <span>{ctx.vertical ? '×' : 'muted'}</span> : <CountUp value={level * 100} format={(v) => `${Math.round(v)}%`} />)}
      {!ctx.shaped && !ctx.vertical && !muted && <Meter share={level} />}
    </button>
  );
}

const k_modules = {
  launcher: Launcher,
  workspaces: Workspaces,
  layout: Layout,
  title: Title,
  media: Media,
  clock: Clock,
  weather: Weather,
  tray: Tray,
  keyboard: Keyboard,
  bluetooth: Bluetooth,
  disk: Disk,
  visualiser: Visualiser,
  control: Control,
  network: Network,
  cpu: Cpu,
  ram: Ram,
  battery: Battery,
  volume: Volume,
};

function BarBackground({ fx, island }) {
  if (fx === 'clean') return <span class="bar-fx bar-fx-clean" />;
  if (!Object.hasOwn(barScenes, fx || '')) return null;
  return <SceneCanvas fx={fx} island={island} />;
}

function SceneCanvas({ fx, island }) {
  const canvas = useRef(null);
  const [factory, fps] = barScenes[fx];
  useScene(canvas, factory, { fps, area: 'bar', warm: 30, deps: [fx] });
  return <canvas class={island ? 'bar-fx island-fx' : 'bar-fx'} ref={canvas} />;
}

function Island({ ctx, lists, sweep }) {
  const { bar, settings } = ctx;
  const dynamic = isDynamicIsland(bar);
  const [state, setState] = useState({ activity: null, leaving: false });
  const control = useMemo(() => createIsland(setState), []);
  const pill = useRef(null);
  const lastStats = useRef(null);
  const watch = useMemo(() => createMediaWatch(), []);
  const lastRegion = useRef('');
  const unexpand = useRef(null);
  const hover = useHoverBox();

  useEffect(() => {
    if (!dynamic) control.drop();
  }, [dynamic]);

  useEffect(() => {
    const previous = lastStats.current;
    lastStats.current = ctx.stats;
    if (!dynamic) return;
    const activity = statsActivity(previous, ctx.stats);
    if (activity) control.start(activity);
  }, [ctx.stats]);

  useEffect(() => {
    const activity = watch(ctx.media, Date.now());
    if (dynamic && activity) control.start(activity);
  }, [ctx.media?.playing, ctx.media?.title, ctx.media?.artist, ctx.media?.active]);

  useEffect(() => subscribe('notify://add', (n) => {
    if (isDynamicIsland(ctx.bar)) control.start({ kind: 'note', title: String(n?.title ?? ''), body: String(n?.body ?? '') });
  }), [ctx.bar]);

  const activity = state.activity;
  const big = activity?.kind === 'media' && activity.big;
  const height = islandHeight(bar, big);

  const expanded = useRef(false);
  useEffect(() => {
    if (big) {
      clearTimeout(unexpand.current);
      expanded.current = true;
      api.barExpand(k_big_media_height - islandHeight(bar, false) + 12).catch(ignore);
      return undefined;
    }
    if (!expanded.current) return undefined;
    unexpand.current = setTimeout(() => {
      expanded.current = false;
      api.barExpand(0).catch(ignore);
    }, k_unexpand_ms);
    return () => clearTimeout(unexpand.current);
  }, [big]);

  // The rest of the window lets clicks through to the desktop.
  useLayoutEffect(() => {
    const el = pill.current;
    if (!el) return undefined;
    const send = () => {
      const r = el.getBoundingClientRect();
      const corner = parseFloat(getComputedStyle(el).borderTopLeftRadius) || 0;
      const box = { x: r.left, y: r.top, w: r.width, h: r.height, r: Math.min(r.width / 2, r.height / 2, corner) };
      const key = regionKey(box);
      if (key === lastRegion.current) return;
      lastRegion.current = key;
      api.barRegion(Object.fromEntries(Object.entries(box).map(([k, v]) => [k, Math.round(v)]))).catch(ignore);
    };
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(send);
    observer?.observe(el);
    el.addEventListener('transitionend', send);
    el.closest('.bar')?.addEventListener('animationend', send);
    globalThis.addEventListener('resize', send);
    send();
    return () => {
      observer?.disconnect();
      el.removeEventListener('transitionend', send);
      el.closest('.bar')?.removeEventListener('animationend', send);
      globalThis.removeEventListener('resize', send);
    };
  }, []);
  useEffect(() => () => api.barRegion().catch(ignore), []);

  const colours = islandColours(bar, settings.theme?.accent, onAccent(settings.theme?.accent || '#1793d1'));
  // Along a side edge the pill stands upright and takes the window's width (the style sheet's).
  const style = {
    height: ctx.vertical ? undefined : `${height}px`,
    background: colours.background || undefined,
    color: colours.color || undefined,
  };
  const playing = dynamic && ctx.media?.active && ctx.media?.playing && ctx.media?.title;
  return (
    <div class={bar.position === 'bottom' ? 'island-row at-bottom' : 'island-row'}>
      <div
        class={`island${activity ? ' busy' : ''}${big ? ' big' : ''}`}
        ref={pill}
        style={style}
        onPointerEnter={() => control.hover(true)}
        onPointerLeave={() => control.hover(false)}
      >
        <BarBackground fx={bar.bgFx} island />
        {activity ? (
          <div class={state.leaving ? 'activity leaving' : 'activity'} key={activity.id}>
            <Activity activity={activity} media={ctx.media} />
          </div>
        ) : (
          <div class="island-lists" ref={hover.host} {...hover.handlers}>
            {hover.box}
            <Lists ctx={ctx} lists={lists} zone="island" />
            {playing && (
              <span class="live-bars" title="Music is playing">
                <span />
                <span />
                <span />
              </span>
            )}
          </div>
        )}
        {sweep > 0 && <span class="bar-sweep" key={sweep} />}
      </div>
    </div>
  );
}

function Activity({ activity, media }) {
  if (activity.kind === 'volume') {
    const muted = activity.muted || activity.level <= 0;
    const pct = Math.round(activity.level * 100);
    return (
      <div class="act act-volume">
        <Icon name={muted ? 'mute' : 'volume'} size={16} />
        <span class="act-meter">
          <span style={{ width: `${activity.muted ? 0 : pct}%` }} />
        </span>
        <span class="act-num">{activity.muted ? 'Muted' : `${pct}%`}</span>
      </div>
    );
  }
  if (activity.kind === 'note') {
    return (
      <button type="button" class="act act-note" title="Open the control centre" onClick={() => api.toggleControl({ zone: 'island' }).catch(ignore)}>
        <span class="act-badge">
          <Icon name="bell" size={13} />
        </span>
        <strong>{activity.title}</strong>
        <span class="muted">{activity.body}</span>
      </button>
    );
  }
  if (activity.kind === 'power') {
    return (
      <div class="act act-power">
        <span class="act-badge">
          <Icon name={activity.charging ? 'bolt' : 'battery'} size={13} />
        </span>
        <strong>{activity.charging ? 'Charging' : 'On battery'}</strong>
        <span>{Math.round(activity.level)}%</span>
      </div>
    );
  }
  if (!activity.big) {
    return (
      <button type="button" class="act act-media" title="Open the player" onClick={(e) => api.togglePlayer({ ...anchorOf(e, false, 'island') }).catch(ignore)}>
        <Cover src={activity.cover} size={22} />
        <strong>{activity.title || 'Now playing'}</strong>
        <span class="muted">{activity.artist}</span>
        <span class="live-bars">
          <span />
          <span />
          <span />
        </span>
      </button>
    );
  }
  const duration = Number(media?.duration) || 0;
  const position = Number(media?.position) || 0;
  return (
    <div class="act act-big">
      <Cover src={activity.cover} size={96} />
      <div class="big-words">
        <strong>{activity.title || 'Now playing'}</strong>
        <span class="muted">{activity.artist || 'Now playing'}</span>
        {duration > 0 ? (
          <div class="big-progress">
            <span title="Played">{formatClock(position)}</span>
            <span class="big-track">
              <span style={{ width: `${Math.min(100, (position / duration) * 100)}%` }} />
            </span>
            <span title="Left">-{formatClock(duration - position)}</span>
          </div>
        ) : (
          <span class="big-progress">
            Now playing
            <span class="live-bars">
              <span />
              <span />
              <span />
            </span>
          </span>
        )}
        <div class="big-buttons">
          <button type="button" title="Previous" onClick={() => api.mediaControl('prev').catch(ignore)}>
            <Icon name="prev" size={16} />
          </button>
          <button type="button" title={media?.playing ? 'Pause' : 'Play'} onClick={() => api.mediaControl('toggle').catch(ignore)}>
            <Icon name={media?.playing ? 'pause' : 'play'} size={18} />
          </button>
          <button type="button" title="Next" onClick={() => api.mediaControl('next').catch(ignore)}>
            <Icon name="next" size={16} />
          </button>
        </div>
      </div>
    </div>
  );
}

function Cover({ src, size }) {
  return src ? (
    <img class="cover" src={src} alt="" width={size} height={size} />
  ) : (
    <span class="cover blank" style={{ width: size, height: size }}>
      <Icon name="music" size={Math.min(28, size / 2)} />
    </span>
  );
}
