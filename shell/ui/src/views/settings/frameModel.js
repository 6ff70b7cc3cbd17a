// The settings window's frame arithmetic, apart from drawing: falling stars, the greeting, the
// first keyboard row, the footer's RGB switch and meters, and the version line's click counter.

import { readStore, writeStore } from './storage.js';

const frac = (x) => x - Math.floor(x);
const given = (v, fallback) => (Number.isFinite(Number(v)) && Number(v) !== 0 ? Number(v) : fallback);

// Each star's place (percent of the width), delay and length (px), and the shared cycle (s).
export function starField(home) {
  const n = Math.min(30, Math.max(1, Math.round(given(home?.starsAmount, 7))));
  const speed = Math.min(3, Math.max(0.25, given(home?.starsSpeed, 1)));
  const cycle = 7 / speed;
  const stars = Array.from({ length: n }, (_, t) => ({
    x: 4 + frac(t * 0.618034 + 0.13) * 92,
    delay: (t / n) * cycle + frac(t * 0.37) * (cycle / n) * 0.8,
    length: 60 + ((41 * t) % 50),
  }));
  return { cycle, stars };
}

export function greeting(hour, name) {
  let text = 'Good evening';
  if (hour < 5) text = 'Good night';
  else if (hour < 12) text = 'Good morning';
  else if (hour < 18) text = 'Good afternoon';
  return name ? `${text}, ${name}` : text;
}

// The profile's name when there is a profile, else the user part of the system title.
export function greetingName(profile, fetchTitle) {
  if (profile?.exists && profile.name) return profile.name;
  const title = typeof fetchTitle === 'string' ? fetchTitle : '';
  return title ? title.split('@')[0] : '';
}

export function sysfetchLine(lines, key) {
  if (!Array.isArray(lines)) return '';
  const row = lines.find((l) => Array.isArray(l) ? l[0] === key : l?.key === key);
  if (!row) return '';
  return String(Array.isArray(row) ? row[1] ?? '' : row.value ?? '');
}

export function keyboardFirstRow(launcher) {
  const key = String(launcher?.hotkey ?? '');
  const tap = launcher?.tapOpens ?? 'settings';
  const modifierTap = /\b(shift|ctrl|alt)\b/i.test(key) && !key.includes('+');
  return [key, modifierTap && tap === 'settings' ? 'Settings (tap again to close)' : 'launcher (configurable)'];
}

export const shortEdition = (os) => String(os ?? '').replace(/^Windows /, 'Win ');

const k_black = { name: 'Solid Color', params: { color: '#000000', breathe: 'false' } };
const isBlack = (effect, params) =>
  effect === 'Solid Color' && String(params?.color ?? '').toLowerCase() === '#000000';

export const lightsOff = (settings) => isBlack(settings?.rgbLast, settings?.rgbParams);

// What the RGB switch shows: lit, or disabled while SignalRGB is not running.
export function rgbSwitch(settings, running) {
  return { disabled: !running, lit: !!running && !lightsOff(settings) };
}

// The effect a press applies; remembers the lights' effect before turning them off.
export function rgbPress(settings, store = { read: readStore, write: writeStore }) {
  if (!lightsOff(settings)) {
    store.write('vyre.lightsBefore', JSON.stringify({ effect: settings?.rgbLast ?? '', params: settings?.rgbParams ?? {} }));
    return { name: k_black.name, params: { ...k_black.params } };
  }
  let before = null;
  try {
    before = JSON.parse(store.read('vyre.lightsBefore') ?? 'null');
  } catch {
    before = null;
  }
  if (before && typeof before === 'object' && typeof before.effect === 'string' && before.effect &&
      !isBlack(before.effect, before.params)) {
    const params = before.params && typeof before.params === 'object' ? before.params : {};
    return { name: before.effect, params: { ...params } };
  }
  return { name: 'Solid Color', params: { color: settings?.theme?.accent ?? '#ffffff', breathe: 'false' } };
}

const barWidth = (share) => `${Math.min(100, Math.max(2, share * 100))}%`;

export function meters(stats) {
  if (!stats || typeof stats !== 'object') return null;
  const cpu = Number(stats.cpu) || 0;
  const used = Number(stats.ramUsed) || 0;
  const total = Number(stats.ramTotal) || 0;
  return [
    { label: 'CPU', width: barWidth(cpu / 100), text: `${Math.round(cpu)}%` },
    { label: 'RAM', width: barWidth(total > 0 ? used / total : 0), text: `${(used / 1024 ** 3).toFixed(1)}G` },
  ];
}

export const k_unlock_window_ms = 2000;

// Clicks on the version line within a sliding two seconds; five flip the arcade.
export function createClickCounter(now = () => Date.now()) {
  let clicks = [];
  return {
    click() {
      const t = now();
      clicks = clicks.filter((c) => t - c < k_unlock_window_ms);
      clicks.push(t);
      if (clicks.length >= 5) {
        clicks = [];
        return { flip: true };
      }
      return { flip: false, more: clicks.length >= 3 ? `${5 - clicks.length} more…` : null };
    },
  };
}

export function statusView(status) {
  if (status === 'saving') return { kind: 'saving', text: 'Saving…' };
  if (status === 'saved') return { kind: 'saved', text: 'Saved' };
  if (typeof status === 'string' && status.startsWith('error')) return { kind: 'error', text: status };
  return null;
}

/* Escape hides the window unless a dialog is open or the focused text box holds text. A game's
   ready, paused or end card is no such dialog: it lies on the game's own board and holds nothing
   to lose, so Escape hides the window over it as anywhere else, and hiding pauses the game. */
const k_escape_keepers = '.modal-back, .modal-backdrop, .ctx, .confirm, [role=dialog]:not(.arcade-overlay-card)';

export function escapeHides(doc) {
  if (doc.querySelector(k_escape_keepers)) return false;
  const el = doc.activeElement;
  const tag = el?.tagName?.toLowerCase();
  const texty = tag === 'textarea' || (tag === 'input' && !['checkbox', 'radio', 'range', 'button', 'color'].includes(el.type));
  return !(texty && String(el.value ?? '') !== '');
}

// A page's own sections, in order. A section may hold sections of its own (each release on the
// Updates page): those are parts of it, not stops of the page's chip row. A section its body has
// hidden is not a stop either.
export function pageSections(box) {
  const all = box ? [...box.querySelectorAll('.st-page .section[data-title]')] : [];
  return all.filter((s) => !s.hidden && !s.parentElement?.closest('.section'));
}
