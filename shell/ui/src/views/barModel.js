// What the bar shows, worked out from its settings and the live data, apart
// from the drawing: the clock text, the module lists, the workspace strip,
// the island's colours and the timing of its activities.

import { formatBytes } from '../lib/api.js';

const k_sides = ['left', 'center', 'right'];

export const isVertical = (bar) => bar?.position === 'left' || bar?.position === 'right';
export const isShaped = (bar) => bar?.style === 'pills' || bar?.style === 'island';
export const isIsland = (bar) => bar?.style === 'island';
export const isDynamicIsland = (bar) => isIsland(bar) && bar?.dynamicIsland !== false && !isVertical(bar);

// One pass, longest token first, so "HH" never reads as two "H".
const k_tokens = /HH|hh|mm|ss|H|h|A/g;
const two = (n) => String(n).padStart(2, '0');

export function formatTime(date, format) {
  const hours = date.getHours();
  const twelve = hours % 12 || 12;
  const values = {
    HH: two(hours),
    H: String(hours),
    hh: two(twelve),
    h: String(twelve),
    mm: two(date.getMinutes()),
    ss: two(date.getSeconds()),
    A: hours < 12 ? 'AM' : 'PM',
  };
  return String(format).replace(k_tokens, (token) => values[token]);
}

export function clockText(date, bar, locale) {
  const format = typeof bar?.timeFormat === 'string' ? bar.timeFormat : '';
  if (format.trim()) return formatTime(date, format);
  // hourCycle, not hour12: some locales write midnight as 24:00 with hour12 off.
  const options = { hour: '2-digit', minute: '2-digit', hourCycle: bar?.clock24h ? 'h23' : 'h12' };
  if (bar?.showSeconds) options.second = '2-digit';
  return date.toLocaleTimeString(locale, options);
}

export function clockPeriod(bar) {
  const format = typeof bar?.timeFormat === 'string' ? bar.timeFormat : '';
  return bar?.showSeconds || format.includes('ss') ? 1000 : 60000;
}

// The next tick lands on the wall clock's own second or minute.
export const nextTickDelay = (nowMs, period) => period - (nowMs % period);

export function batteryWanted(bar) {
  if (bar?.showBattery === true) return true;
  if (bar?.showBattery === false) return false;
  return k_sides.some((side) => listOf(bar, side).includes('battery'));
}

function listOf(bar, side) {
  const list = bar?.modules?.[side];
  return Array.isArray(list) ? list.filter((k) => typeof k === 'string') : [];
}

export function barLists(bar, stats) {
  const lists = Object.fromEntries(k_sides.map((side) => [side, listOf(bar, side)]));
  const named = k_sides.some((side) => lists[side].includes('battery'));
  if (bar?.showBattery === true && !named && stats?.battery != null) {
    const right = lists.right;
    const at = right.findIndex((k) => k === 'clock' || k === 'control');
    right.splice(at < 0 ? right.length : at, 0, 'battery');
  }
  return lists;
}

export const k_workspace_count = 9;

export function workspaceStrip(state, shown) {
  const limit = Number(shown) > 0 ? Number(shown) : 5;
  const occupied = Array.isArray(state?.occupied) ? state.occupied : [];
  const strip = [];
  for (let i = 0; i < k_workspace_count; i += 1) {
    const active = state?.active === i;
    const busy = !!occupied[i];
    if (i < limit || busy || active) strip.push({ index: i, label: String(i + 1), active, occupied: busy });
  }
  return strip;
}

// "chrome.exe" and a title become "chrome" and the title.
export function titleParts(state) {
  const title = typeof state?.title === 'string' ? state.title : '';
  const exe = typeof state?.exe === 'string' ? state.exe.replace(/\.exe$/i, '').toLowerCase() : '';
  return { exe, title };
}

function channels(hex) {
  const digits = /^#?([0-9a-f]{6})$/i.exec(String(hex || '').trim())?.[1] ?? String(hex || '').replace(/^#/, '');
  return [0, 2, 4].map((i) => {
    const v = parseInt(digits.slice(i, i + 2), 16);
    return Number.isFinite(v) ? v : 0;
  });
}

export const lumOf = ([r, g, b]) => (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255;

// The pill's fill and text; null fields leave the look's own.
export function islandColours(bar, accent, onAccentText) {
  const raw = Number(bar?.islandOpacity);
  const a = Math.min(1, Math.max(0.2, Number.isFinite(raw) && bar?.islandOpacity != null ? raw : 0.92));
  switch (bar?.islandBg) {
    case 'black':
      return { background: `rgba(0, 0, 0, ${a})`, color: '#ffffff' };
    case 'accent': {
      const [r, g, b] = channels(accent);
      return { background: `rgba(${r}, ${g}, ${b}, ${a})`, color: onAccentText };
    }
    case 'custom': {
      const rgb = channels(bar?.islandColor || '#000000');
      return { background: `rgba(${rgb.join(', ')}, ${a})`, color: lumOf(rgb) > 0.6 ? '#111' : '#ffffff' };
    }
    default:
      return { background: null, color: null };
  }
}

export const k_island_ms = Object.freeze({ volume: 1600, media: 3500, mediaBig: 5000, note: 4500, power: 2500 });
export const k_hover_leave_ms = 1400;
export const k_leave_fade_ms = 380;
export const k_big_media_height = 132;
export const k_unexpand_ms = 620;

export function activityDuration(activity) {
  if (activity.kind === 'media') return activity.big ? k_island_ms.mediaBig : k_island_ms.media;
  return k_island_ms[activity.kind] ?? k_island_ms.note;
}

/* The island's current activity and its timers. `onChange` gets the state
   ({activity, leaving}) after every change; timers come from `clock` so that
   tests drive them. */
export function createIsland(onChange, clock = globalThis) {
  let activity = null;
  let leaving = false;
  let hovered = false;
  let hideTimer = null;
  let fadeTimer = null;
  let seq = 0;
  const emit = () => onChange({ activity, leaving });
  const clear = () => {
    if (hideTimer !== null) clock.clearTimeout(hideTimer);
    if (fadeTimer !== null) clock.clearTimeout(fadeTimer);
    hideTimer = fadeTimer = null;
  };
  const leave = () => {
    hideTimer = null;
    leaving = true;
    emit();
    fadeTimer = clock.setTimeout(() => {
      fadeTimer = null;
      activity = null;
      leaving = false;
      emit();
    }, k_leave_fade_ms);
  };
  const arm = (ms) => {
    if (hideTimer !== null) clock.clearTimeout(hideTimer);
    hideTimer = clock.setTimeout(() => {
      hideTimer = null;
      if (!hovered) leave();
    }, ms);
  };
  return {
    start(next) {
      clear();
      const inPlace = activity && !leaving && activity.kind === 'volume' && next.kind === 'volume';
      activity = { ...next, id: inPlace ? activity.id : (seq += 1) };
      leaving = false;
      emit();
      arm(activityDuration(activity));
    },
    hover(on) {
      hovered = !!on;
      if (!hovered && activity && !leaving) arm(k_hover_leave_ms);
    },
    drop() {
      clear();
      if (activity) {
        activity = null;
        leaving = false;
        emit();
      }
    },
    state: () => ({ activity, leaving }),
  };
}

// The activity one statistics payload starts, measured against the last one.
export function statsActivity(previous, next) {
  if (!previous || !next) return null;
  const moved =
    typeof next.volume === 'number' &&
    typeof previous.volume === 'number' &&
    Math.abs(next.volume - previous.volume) > 0.004;
  if (moved || (next.muted != null && previous.muted != null && !!next.muted !== !!previous.muted)) {
    if (typeof next.volume === 'number') return { kind: 'volume', level: next.volume, muted: !!next.muted };
  }
  if (typeof previous.charging === 'boolean' && typeof next.charging === 'boolean' && previous.charging !== next.charging) {
    return { kind: 'power', level: Number(next.battery) || 0, charging: next.charging };
  }
  return null;
}

export const k_resume_quiet_ms = 3000;

/* Follows the media state and says which media activity a change starts.
   The first state known is where the bar starts from: music already playing
   when the bar comes up starts nothing. */
export function createMediaWatch() {
  let known = false;
  let wasPlaying = false;
  let lastKey = null;
  let pausedAt = null;
  return (media, nowMs) => {
    if (!media) return null;
    const playing = !!(media?.active && media?.playing && media?.title);
    const key = playing ? `${media.title}\u0000${media.artist ?? ''}` : null;
    let started = null;
    if (!known) known = true;
    else if (playing && !wasPlaying) {
      if (pausedAt === null || nowMs - pausedAt > k_resume_quiet_ms || key !== lastKey) started = 'big';
    } else if (playing && key !== lastKey) started = 'small';
    if (!playing && wasPlaying) pausedAt = nowMs;
    if (playing) lastKey = key;
    wasPlaying = playing;
    if (!started) return null;
    return { kind: 'media', big: started === 'big', title: media.title, artist: media.artist ?? '', cover: media.cover ?? '' };
  };
}

export function islandHeight(bar, big) {
  if (big) return k_big_media_height;
  return Math.max(20, (Number(bar?.height) || 0) - 8);
}

// A box equal, in whole pixels, to the one sent last is not sent again.
export function regionKey(box) {
  return box ? [box.x, box.y, box.w, box.h, box.r].map((v) => Math.round(v)).join(',') : '';
}

export const weatherGlyph = (glyphs, kind) => glyphs[kind] ?? '☁';

export function batteryTitle(level, charging, onBattery) {
  const low = level < 20 && !charging;
  let text = `Battery ${Math.round(level)}%`;
  text += charging ? ' · charging' : onBattery ? ' · on battery' : ' · plugged in';
  if (low) text += ' · low, plug in soon';
  return `${text}. Click for power settings.`;
}

export const batteryFill = (level) => Math.min(14, Math.max(1.5, (Number(level) || 0) / 100 * 14));

// Where the bar warns or marks a rate as busy: the modules draw these, and a sample that crosses
// one is a change a user sees.
export const k_cpu_warn = 85;
export const k_ram_warn = 88;
export const k_down_busy = 204800;
export const k_up_busy = 102400;

export const networkBusy = (down, up) => down > k_down_busy || up > k_up_busy;

// What the bar's modules show of one statistics payload: each figure as its text, each meter in
// whole percents, each warning and each state.
export function statsView(s) {
  if (!s) return '';
  const { cpu, share, used, total, down, up } = figures(s);
  return [
    Math.round(cpu), cpu > k_cpu_warn,
    Math.round(share), share > k_ram_warn, (used / 1024 ** 3).toFixed(1), formatBytes(used), formatBytes(total),
    formatBytes(down), formatBytes(up), down > k_down_busy, up > k_up_busy,
    s.battery ?? null, !!s.charging, !!s.onBattery,
    s.volume ?? null, !!s.muted,
  ].join('|');
}

const figures = (s) => {
  const n = (v) => Number(v) || 0;
  const used = n(s.ramUsed);
  const total = n(s.ramTotal);
  return { cpu: n(s.cpu), used, total, share: total ? (100 * used) / total : 0, down: n(s.netDown), up: n(s.netUp) };
};

// Whether a new sample changes what the bar shows: each one that does is shown.
export const statsShowChange = (shown, next) => statsView(shown) !== statsView(next);

export const vizLevels = (bands) => Array.from({ length: 8 }, (_, n) => 0.12 + 0.88 * (Number(bands?.[n * 3]) || 0));
