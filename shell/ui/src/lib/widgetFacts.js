// How the widgets that show the machine's state turn the native answers into what they draw:
// weather glyphs, memory and disk amounts, the system card's lines and the note's word count.

import { weatherGlyphs } from './live.js';

// The glyph of a weather kind the native side names; anything unknown shows a cloud.
export function kindGlyph(kind) {
  return Object.hasOwn(weatherGlyphs, kind) ? weatherGlyphs[kind] : weatherGlyphs.cloudy;
}

// The glyph of an hour of the forecast, from its weather code.
export function codeGlyph(code) {
  const c = Number(code);
  if (c >= 95) return weatherGlyphs.storm;
  if (c >= 71 && c <= 86 && !(c >= 80 && c <= 82)) return weatherGlyphs.snow;
  if (c >= 51) return weatherGlyphs.rain;
  if (c === 45 || c === 48) return weatherGlyphs.fog;
  if (c >= 2) return weatherGlyphs.cloudy;
  return weatherGlyphs.clear;
}

const rounded = (v) => Math.round(Number(v) || 0);

// The place line: the place, and the felt temperature when it rounds to another number.
export function placeLine(w) {
  const feels = w?.feels;
  const extra = feels != null && Number.isFinite(Number(feels)) && rounded(feels) !== rounded(w?.temp) ? ` · feels ${rounded(feels)}°` : '';
  return `${w?.place ?? ''}${extra}`;
}

// "Next hours {min}° – {max}°" over the current temperature and the first eight hours, with the
// fourth hour's time and glyph; nothing without hours.
export function nextHoursLine(w) {
  const hours = Array.isArray(w?.hours) ? w.hours : [];
  if (!hours.length) return '';
  const temps = [w.temp, ...hours.slice(0, 8).map((h) => h.temp)].map(rounded);
  const fourth = hours[3] ? ` · ${hours[3].time} ${codeGlyph(hours[3].code)}` : '';
  return `Next hours ${Math.min(...temps)}° – ${Math.max(...temps)}°${fourth}`;
}

// Bytes as gigabytes: one decimal, none from 100 GB up.
export function gigabytes(bytes) {
  const gb = (Number(bytes) || 0) / 1024 ** 3;
  return gb >= 100 ? gb.toFixed(0) : gb.toFixed(1);
}

export const k_history = 60;

// The kept CPU and memory values after one more sample, each the newest 60.
export function addSample(history, stats) {
  const cpu = Math.min(100, Math.max(0, Number(stats?.cpu) || 0));
  const total = Number(stats?.ramTotal) || 0;
  const mem = total > 0 ? Math.min(100, Math.max(0, (Number(stats?.ramUsed) / total) * 100 || 0)) : 0;
  return {
    cpu: [...history.cpu, cpu].slice(-k_history),
    mem: [...history.mem, mem].slice(-k_history),
  };
}

// The disk of drive C: as used / total; 0 when the total is unknown. The answer gives the two
// figures as a pair, or as an object.
export function diskFraction(disk) {
  const [used, total] = Array.isArray(disk) ? disk : [disk?.used, disk?.total];
  const t = Number(total) || 0;
  return t > 0 ? Math.min(1, Math.max(0, (Number(used) || 0) / t)) : 0;
}

export function batteryLine(stats) {
  if (stats?.battery == null || !Number.isFinite(Number(stats.battery))) return '';
  return `${Math.round(Number(stats.battery))}%${stats.charging ? ' · charging' : ''}`;
}

// The system card: the heading with its rule, and the other entries, only those whose key the
// widget lists when it lists any.
export function fetchLines(entries, lines) {
  const list = Array.isArray(entries) ? entries.filter((e) => e && typeof e.key === 'string') : [];
  const titleEntry = list.find((e) => e.key === 'title');
  const title = titleEntry ? String(titleEntry.value ?? '') : '';
  const wanted = Array.isArray(lines) && lines.length ? new Set(lines) : null;
  const rest = list.filter((e) => e.key !== 'title' && (!wanted || wanted.has(e.key)));
  return {
    title,
    rule: '-'.repeat(Math.min(24, title.length)),
    lines: rest.map((e) => `${e.key}: ${e.value ?? ''}`),
  };
}

const k_about_keys = ['os', 'host', 'kernel', 'uptime', 'cpu', 'gpu'];

// The About tab's entries of the system card: at most five, of the keys it shows.
export function aboutEntries(entries) {
  const list = Array.isArray(entries) ? entries : [];
  return list.filter((e) => typeof e?.key === 'string' && k_about_keys.includes(e.key.toLowerCase())).slice(0, 5);
}

export function uptimeOf(entries) {
  const hit = (Array.isArray(entries) ? entries : []).find((e) => typeof e?.key === 'string' && e.key.toLowerCase() === 'uptime');
  return hit ? String(hit.value ?? '') : '';
}

export const k_note_limit = 4000;

// The note's status after its save: the words are the runs of non-space characters.
export function noteStatus(text) {
  const trimmed = String(text ?? '').trim();
  if (!trimmed) return '';
  const n = trimmed.split(/\s+/).length;
  return `Saved · ${n} ${n === 1 ? 'word' : 'words'}`;
}

// The first word of the user's name, for the lines that greet them.
export function firstName(user) {
  const first = String(user ?? '').trim().split(/\s+/)[0];
  return first || 'you';
}
