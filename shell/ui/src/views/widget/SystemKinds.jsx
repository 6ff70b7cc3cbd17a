// The kinds that show the machine's state and the user's things: today, weather, now playing,
// system monitor, user card, system card, visualiser, sticky note, the scenes and the sky, and
// the to-do module's two.

import { useEffect, useRef, useState } from 'preact/hooks';
import { api } from '../../lib/api.js';
import { formatClock, useAudioBands, useMedia, useWeather } from '../../lib/live.js';
import { codeScene, lavaScene, useScene } from '../../lib/scenes.js';
import { MoonPhase, WorldClock, k_text_logo } from '../../lib/SkyWidgets.jsx';
import { FocusTimer, TodoPanel } from '../../lib/todos.js';
import { subscribe, MonthCalendar, WavyProgress } from '../../lib/useSettings.js';
import {
  aboutEntries,
  addSample,
  batteryLine,
  codeGlyph,
  diskFraction,
  fetchLines,
  gigabytes,
  k_note_limit,
  kindGlyph,
  nextHoursLine,
  noteStatus,
  placeLine,
  uptimeOf,
} from '../../lib/widgetFacts.js';
import { dayMonth, greeting, k_weekdays } from '../../lib/widgetTime.js';
import { batterySaver, useMinuteClock, useOnce, usePoll, useVisible } from './hooks.js';

const pct = (x) => `${Math.round(x * 100)}%`;

function Meter({ label, value, text, hot }) {
  return (
    <div class={`meter ${hot ? 'hot' : ''}`}>
      <div class="meter-head">
        <span>{label}</span>
        <span>{text ?? pct(value)}</span>
      </div>
      <div class="meter-bar">
        <span style={{ width: pct(Math.min(1, Math.max(0, value))) }} />
      </div>
    </div>
  );
}

/* ---------- Weather ---------- */

export function Weather({ style, setFrameClasses }) {
  const { w, err } = useWeather();
  useEffect(() => setFrameClasses(style === 'big' && w?.kind ? [`sky-${w.kind}`] : []), [style, w?.kind]);
  if (!w) {
    return (
      <div class="weather weather-empty">
        <span class="weather-glyph">☁</span>
        <span class="weather-text">{err || 'Loading weather…'}</span>
      </div>
    );
  }
  const temp = `${Math.round(w.temp)}°`;
  if (style === 'big') {
    const next = nextHoursLine(w);
    return (
      <div class="weather weather-big">
        <div class="weather-now">
          <span class="weather-temp">{temp}</span>
          <span class="weather-glyph">{kindGlyph(w.kind)}</span>
        </div>
        <div class="weather-text">{w.text}</div>
        <div class="weather-place">{placeLine(w)}</div>
        {next && <div class="weather-next">{next}</div>}
      </div>
    );
  }
  const hours = Array.isArray(w.hours) ? w.hours.slice(0, 5) : [];
  return (
    <div class="weather weather-card">
      <div class="weather-now">
        <span class="weather-glyph">{kindGlyph(w.kind)}</span>
        <span class="weather-temp">{temp}</span>
        <div class="weather-about">
          <div class="weather-text">{w.text}</div>
          <div class="weather-place">{placeLine(w)}</div>
        </div>
      </div>
      <div class="weather-hours">
        {hours.map((h, i) => (
          <div class="weather-hour" key={i}>
            <span>{h.time}</span>
            <span class="weather-glyph">{codeGlyph(h.code)}</span>
            <span>{Math.round(h.temp)}°</span>
          </div>
        ))}
      </div>
    </div>
  );
}

/* ---------- Now playing ---------- */

export function Media({ style }) {
  const m = useMedia();
  if (!m?.active || !m.title) {
    return (
      <div class="media media-empty">
        <strong>Nothing playing</strong>
        <span>Play music anywhere and it shows up here.</span>
      </div>
    );
  }
  const duration = Number(m.duration) || 0;
  const fraction = duration > 0 ? Math.min(1, (Number(m.position) || 0) / duration) : 0;
  const control = (action) => () => api.mediaControl(action).catch(() => {});
  const buttons = (
    <div class="media-buttons">
      <button type="button" title="Previous" onClick={control('prev')}>
        ⏮
      </button>
      <button type="button" title={m.playing ? 'Pause' : 'Play'} onClick={control('toggle')}>
        {m.playing ? '⏸' : '▶'}
      </button>
      <button type="button" title="Next" onClick={control('next')}>
        ⏭
      </button>
    </div>
  );
  const cover = m.cover ? <img class="media-cover" src={m.cover} alt="" /> : <span class="media-cover media-wave">〰</span>;
  if (style === 'disc') {
    return (
      <div class={`media media-disc ${m.playing ? 'playing' : ''}`}>
        <div class="media-disc-cover">{cover}</div>
        <div class="media-info">
          <strong class="media-title">{m.title}</strong>
          <span class="media-artist">{m.artist}</span>
          <WavyProgress value={fraction} moving={m.playing} />
          {buttons}
        </div>
      </div>
    );
  }
  return (
    <div class="media media-card">
      {cover}
      <div class="media-info">
        <strong class="media-title">{m.title}</strong>
        <span class="media-artist">{m.artist}</span>
        <div class="media-progress">
          <span>{formatClock(m.position)}</span>
          <div class="meter-bar">
            <span style={{ width: pct(fraction) }} />
          </div>
          <span>{formatClock(duration)}</span>
        </div>
        {buttons}
      </div>
    </div>
  );
}

/* ---------- System monitor ---------- */

function Graph({ values }) {
  const n = Math.max(2, values.length);
  const points = values.map((v, i) => `${(i / (n - 1)) * 100},${40 - (v / 100) * 40}`).join(' ');
  return (
    <svg class="graph" viewBox="0 0 100 40" preserveAspectRatio="none" aria-hidden="true">
      {values.length > 1 && <polygon points={`0,40 ${points} ${((values.length - 1) / (n - 1)) * 100},40`} class="graph-fill" />}
      {values.length > 1 && <polyline points={points} class="graph-line" />}
    </svg>
  );
}

function StatRing({ value, label, sub }) {
  const r = 40;
  const c = 2 * Math.PI * r;
  return (
    <div class={`stat-ring ${value >= 90 ? 'hot' : ''}`}>
      <svg viewBox="0 0 100 100" aria-hidden="true">
        <circle cx="50" cy="50" r={r} class="ring-track" />
        {value > 0 && <circle cx="50" cy="50" r={r} class="ring-fill" stroke-dasharray={`${(c * value) / 100} ${c}`} transform="rotate(-90 50 50)" />}
      </svg>
      <div class="stat-ring-text">
        <strong>{Math.round(value)}%</strong>
        <span>{label}</span>
        {sub && <small>{sub}</small>}
      </div>
    </div>
  );
}

export function Monitor({ style }) {
  const [history, setHistory] = useState({ cpu: [], mem: [] });
  const stats = usePoll(() => api.statsNow(), style === 'rings' ? 3000 : 2000, { saver: true });
  useEffect(() => {
    if (stats) setHistory((h) => addSample(h, stats));
  }, [stats]);
  const cpu = history.cpu.at(-1) ?? 0;
  const mem = history.mem.at(-1) ?? 0;
  const memText = `${gigabytes(stats?.ramUsed)} / ${gigabytes(stats?.ramTotal)} GB`;
  const disk = diskFraction(stats?.disk);
  const battery = batteryLine(stats);
  return (
    <div class={`monitor ${style === 'rings' ? 'monitor-rings' : 'monitor-graphs'}`}>
      {style === 'rings' ? (
        <div class="monitor-ring-row">
          <StatRing value={cpu} label="CPU" sub="in use" />
          <StatRing value={mem} label="Memory" sub={memText} />
        </div>
      ) : (
        <>
          <div class={`monitor-graph ${cpu >= 90 ? 'hot' : ''}`}>
            <span class="monitor-label">CPU {Math.round(cpu)}%</span>
            <Graph values={history.cpu} />
          </div>
          <div class={`monitor-graph ${mem >= 90 ? 'hot' : ''}`}>
            <span class="monitor-label">Memory {memText}</span>
            <Graph values={history.mem} />
          </div>
        </>
      )}
      <Meter label="Disk C:" value={disk} />
      {battery && <div class="monitor-battery">Battery {battery}</div>}
    </div>
  );
}

/* ---------- Today ---------- */

function TodayTab({ now }) {
  const { w } = useWeather();
  return (
    <div class="today-main">
      <div class="today-left">
        <div class="today-weekday">{k_weekdays[now.getDay()]}</div>
        <div class="today-date">{dayMonth(now)}</div>
        {w ? (
          <div class="today-weather">
            <span class="weather-glyph">{kindGlyph(w.kind)}</span> {Math.round(w.temp)}° {w.text} · {w.place}
          </div>
        ) : (
          <div class="today-weather muted">Set your city in Settings for the weather.</div>
        )}
        <Meter label="Day" value={(now.getHours() * 60 + now.getMinutes()) / 1440} />
      </div>
      <MonthCalendar date={now} />
    </div>
  );
}

function SystemTab() {
  const stats = usePoll(() => api.statsNow(), 3000, { saver: true });
  if (!stats) return <div class="today-system muted">Reading…</div>;
  const total = Number(stats.ramTotal) || 0;
  return (
    <div class="today-system">
      <Meter label="CPU" value={(Number(stats.cpu) || 0) / 100} />
      <Meter label="Memory" value={total > 0 ? stats.ramUsed / total : 0} />
      <Meter label="Disk C:" value={diskFraction(stats.disk)} />
    </div>
  );
}

// Loaded the first time the tab opens and kept while the widget lives.
function AboutTab({ about, setAbout }) {
  useEffect(() => {
    if (about) return undefined;
    let live = true;
    Promise.all([api.controlState().catch(() => null), api.sysfetch().catch(() => [])]).then(([state, facts]) => {
      if (live) setAbout({ state, facts });
    });
    return () => {
      live = false;
    };
  }, []);
  const state = about?.state;
  const facts = about?.facts;
  return (
    <div class="today-about">
      <div class="about-user">
        {state?.avatar ? <img class="avatar" src={state.avatar} alt="" /> : <span class="avatar avatar-blank">☺</span>}
        <strong>{state?.user ?? ''}</strong>
      </div>
      <dl class="about-facts">
        {aboutEntries(facts).map((e) => (
          <div key={e.key}>
            <dt>{e.key}</dt>
            <dd>{String(e.value ?? '')}</dd>
          </div>
        ))}
      </dl>
    </div>
  );
}

export function Today() {
  const now = useMinuteClock();
  const [tab, setTab] = useState('today');
  const [about, setAbout] = useState(null);
  return (
    <div class="today">
      <div class="today-tabs" role="tablist">
        {[
          ['today', 'Today'],
          ['system', 'System'],
          ['about', 'About'],
        ].map(([id, name]) => (
          <button type="button" role="tab" key={id} class={tab === id ? 'on' : ''} aria-selected={tab === id} onClick={() => setTab(id)}>
            {name}
          </button>
        ))}
      </div>
      {tab === 'today' && <TodayTab now={now} />}
      {tab === 'system' && <SystemTab />}
      {tab === 'about' && <AboutTab about={about} setAbout={setAbout} />}
    </div>
  );
}

/* ---------- User card ---------- */

function PowerButton({ action, label, confirm }) {
  const [asking, setAsking] = useState(false);
  useEffect(() => {
    if (!asking) return undefined;
    const t = setTimeout(() => setAsking(false), 4000);
    return () => clearTimeout(t);
  }, [asking]);
  const press = () => {
    if (confirm && !asking) {
      setAsking(true);
      return;
    }
    setAsking(false);
    api.power(action).catch(() => {});
  };
  return (
    <button type="button" class={`power-btn ${asking ? 'asking' : ''}`} onClick={press}>
      {asking ? confirm : label}
    </button>
  );
}

export function User() {
  const [state, setState] = useState(undefined);
  const now = useMinuteClock();
  useEffect(() => {
    let live = true;
    const load = () => api.controlState().then((s) => live && setState(s), () => {});
    load();
    const stop = subscribe('account://changed', load);
    return () => {
      live = false;
      stop();
    };
  }, []);
  const facts = usePoll(() => api.sysfetch(), 300000);
  const stats = usePoll(() => api.statsNow(), 300000);
  if (!state) return null;
  const uptime = uptimeOf(facts);
  const battery = stats?.battery != null ? `${Math.round(stats.battery)}%${stats.charging ? ' charging' : ''}` : '';
  return (
    <div class="user-card">
      {state.avatar ? <img class="avatar" src={state.avatar} alt="" /> : <span class="avatar avatar-blank">☺</span>}
      <div class="user-info">
        <strong class="user-greeting">
          {greeting(now.getHours())}, {state.user ?? ''}
        </strong>
        <span class="user-facts">{[uptime && `Up ${uptime}`, battery].filter(Boolean).join(' · ')}</span>
        <div class="user-power">
          <PowerButton action="lock" label="Lock" />
          <PowerButton action="sleep" label="Sleep" />
          <PowerButton action="restart" label="Restart" confirm="Restart now?" />
          <PowerButton action="shutdown" label="Shut down" confirm="Shut down now?" />
        </div>
      </div>
    </div>
  );
}

/* ---------- System card ---------- */

export function Fetch({ record }) {
  const facts = useOnce(() => api.sysfetch());
  const stats = usePoll(() => api.statsNow(), 15000);
  const card = fetchLines(facts, record.lines);
  const total = Number(stats?.ramTotal) || 0;
  const ram = total > 0 ? Math.round((stats.ramUsed / total) * 100) : 0;
  const blocks = ['var(--accent)', 'var(--fg)', 'var(--muted)', 'var(--surface)', 'var(--border)', '#e0605a', '#6cc070', '#e8c45a'];
  return (
    <div class="fetch">
      <pre class="fetch-logo" aria-hidden="true">
        {k_text_logo}
      </pre>
      <div class="fetch-lines">
        <div class="fetch-title">{card.title}</div>
        <div class="fetch-rule">{card.rule}</div>
        {card.lines.map((line, i) => (
          <div class="fetch-line" key={i}>
            {line}
          </div>
        ))}
        <div class="fetch-ram meter-bar" title={`RAM ${ram}%`}>
          <span style={{ width: `${ram}%` }} />
        </div>
        <div class="fetch-blocks">
          {blocks.map((c) => (
            <span key={c} style={{ background: c }} />
          ))}
        </div>
      </div>
    </div>
  );
}

/* ---------- Visualiser ---------- */

export function drawBands(ctx, style, bands, width, height) {
  ctx.clearRect(0, 0, width, height);
  const ink = globalThis.getComputedStyle?.(globalThis.document.documentElement).getPropertyValue('--accent').trim() || '#1793d1';
  ctx.fillStyle = ink;
  ctx.strokeStyle = ink;
  if (style === 'circular') {
    const radius = Math.min(width, height) * 0.28;
    ctx.lineWidth = 4;
    ctx.lineCap = 'round';
    for (let i = 0; i < 64; i += 1) {
      const v = bands[i < 32 ? i : 63 - i];
      const a = (i / 64) * Math.PI * 2 - Math.PI / 2;
      const out = radius + 6 + v * radius;
      ctx.beginPath();
      ctx.moveTo(width / 2 + Math.cos(a) * radius, height / 2 + Math.sin(a) * radius);
      ctx.lineTo(width / 2 + Math.cos(a) * out, height / 2 + Math.sin(a) * out);
      ctx.stroke();
    }
    return;
  }
  const gap = 4;
  const bar = (width - gap * (bands.length - 1)) / bands.length;
  bands.forEach((v, i) => {
    const x = i * (bar + gap);
    if (style === 'mirrored') {
      const h = Math.max(3, v * height * 0.48);
      ctx.fillRect(x, height / 2 - h, bar, h * 2);
    } else {
      const h = Math.max(3, v * height * 0.95);
      ctx.fillRect(x, height - h, bar, h);
    }
  });
}

export function Visualiser({ style, record }) {
  const visible = useVisible();
  const active = visible && !batterySaver();
  const bands = useAudioBands(active);
  const canvas = useRef(null);
  const [idle, setIdle] = useState(false);
  const quietSince = useRef(null);
  const width = (Number(record.w) || 520) * 2;
  const height = (Number(record.h) || 160) * 2;
  useEffect(() => {
    const ctx = canvas.current?.getContext('2d');
    if (ctx) drawBands(ctx, style, bands, width, height);
    const quiet = bands.every((v) => v < 0.02);
    const now = Date.now();
    if (!quiet) {
      quietSince.current = null;
      setIdle(false);
    } else if (quietSince.current === null) {
      quietSince.current = now;
    }
  }, [bands, style, width, height]);
  // Silence shows its hint after two seconds, also when no more payloads arrive.
  useEffect(() => {
    const id = setInterval(() => {
      if (quietSince.current !== null && Date.now() - quietSince.current >= 2000) setIdle(true);
    }, 250);
    return () => clearInterval(id);
  }, []);
  return (
    <div class={`visualiser ${idle ? 'idle' : ''}`}>
      <canvas ref={canvas} width={width} height={height} class="viz-canvas" />
      {idle && <div class="viz-hint">Play something and the bars wake up</div>}
    </div>
  );
}

/* ---------- Sticky note ---------- */

export function Note({ settings }) {
  const stored = String(settings.note ?? '');
  const [text, setText] = useState(stored);
  const [status, setStatus] = useState(() => noteStatus(stored));
  const focused = useRef(false);
  const timer = useRef(null);
  useEffect(() => {
    if (focused.current || timer.current) return;
    setText(stored);
    setStatus(noteStatus(stored));
  }, [stored]);
  useEffect(() => () => clearTimeout(timer.current), []);
  const onInput = (e) => {
    const value = e.currentTarget.value.slice(0, k_note_limit);
    setText(value);
    setStatus('Saving…');
    clearTimeout(timer.current);
    timer.current = setTimeout(() => {
      timer.current = null;
      api.noteSave(value).then(
        () => setStatus(noteStatus(value)),
        () => {},
      );
    }, 700);
  };
  return (
    <div class="note">
      <textarea
        class="note-text"
        maxLength={k_note_limit}
        spellcheck={true}
        placeholder="Write a note…"
        value={text}
        onInput={onInput}
        onFocus={() => (focused.current = true)}
        onBlur={() => (focused.current = false)}
      />
      <div class="note-status">{status}</div>
    </div>
  );
}

/* ---------- Scenes, sky and the to-do module ---------- */

export function Rain() {
  const canvas = useRef(null);
  useScene(canvas, (w, h, p, ctx) => codeScene(w, h, p, ctx, { cell: 16 }), { fps: 24, area: 'widgets' });
  return <canvas ref={canvas} class="scene-canvas" />;
}

export function Lava() {
  const canvas = useRef(null);
  useScene(canvas, lavaScene, { fps: 20, area: 'widgets', warm: 1 });
  return <canvas ref={canvas} class="scene-canvas" />;
}

export const WorldClockKind = ({ record }) => <WorldClock zones={record.lines} />;
export const MoonKind = () => <MoonPhase />;
export const Focus = () => <FocusTimer />;
export const Todo = () => <TodoPanel compact />;
