// What the optimiser's sections compute from the commands' answers: lists in one form, the
// findings a filter shows, the before/after table against its baseline, the change log's texts,
// the clean-up estimate and the notices each answer reads as.

import { errorText, formatBytes } from './api.js';

// An array as it is, a missing value as nothing, any other value as a list of that one value: the
// scripts write a one-element list as the element itself.
export function asList(value) {
  if (Array.isArray(value)) return value;
  if (value === null || value === undefined) return [];
  return [value];
}

const text = (v) => (typeof v === 'string' ? v : v === null || v === undefined ? '' : String(v));

// An answer object that says it failed, as the error it carries.
export function failureOf(answer) {
  if (!answer || typeof answer !== 'object' || answer.ok !== false) return null;
  if (typeof answer.error === 'string' && answer.error) return answer.error;
  const errors = asList(answer.errors).map(text).filter(Boolean);
  return errors.length ? errors.join('; ') : 'The script reported a failure.';
}

/* ---- 1 · Security scan ---- */

export const k_risks = Object.freeze(['High', 'Medium', 'Low']);

// The findings the page ever shows: "Info" is never among them.
export function shownFindings(findings) {
  return asList(findings).filter((f) => f && typeof f === 'object' && k_risks.includes(f.risk));
}

export function riskCounts(findings) {
  const counts = { High: 0, Medium: 0, Low: 0 };
  for (const f of shownFindings(findings)) counts[f.risk] += 1;
  return counts;
}

export function filterFindings(findings, filter) {
  const shown = shownFindings(findings);
  return filter === 'all' ? shown : shown.filter((f) => f.risk === filter);
}

const k_checkable = /^[a-z]:\\.*\.(exe|dll|scr|com|pif|js|vbs|ps1|bat|cmd|hta)$/i;

// A finding whose path is a file on a drive that Defender can be asked about.
export const defenderCheckable = (path) => typeof path === 'string' && k_checkable.test(path);

// Defender's detection time as the page shows it: text, never interpreted.
export function detectionTime(value) {
  if (typeof value === 'string') return value;
  if (value && typeof value === 'object' && typeof value.DateTime === 'string') return value.DateTime;
  if (value === null || value === undefined) return '';
  return JSON.stringify(value);
}

// The scanner's codes for a finished scan: 0 nothing found, 2 something found.
const scanFinished = (code) => code === undefined || code === null || code === 0 || code === 2;

export function defenderScanNotice(reply) {
  const threats = asList(reply?.threats);
  const found = `Defender reports ${threats.length} detection(s) — see below.`;
  const code = reply?.exitCode;
  if (!scanFinished(code)) {
    const stopped = `Defender's scanner stopped with exit code ${code}, so the scan may not have finished.`;
    return { kind: 'warn', text: threats.length ? `${stopped} ${found}` : stopped };
  }
  if (threats.length) return { kind: 'warn', text: found };
  return { kind: 'ok', text: 'Defender scan finished: no threats found.' };
}

// What stands in place of a finding's "Check with Defender" once the file was scanned.
export function fileCheckResult(reply) {
  const code = reply?.exitCode;
  if (!scanFinished(code)) return { kind: 'warn', text: `Defender couldn't scan it (exit code ${code})` };
  return reply?.threatFound === true ? { kind: 'threat', text: 'Defender: THREAT' } : { kind: 'clean', text: 'Defender: clean' };
}

/* ---- 2 · Optimise ---- */

// Every tweak that is neither applied already nor opt-in, in plan order.
export function preselected(plan) {
  return asList(plan)
    .filter((e) => e && !e.alreadyApplied && !e.optIn)
    .map((e) => e.id);
}

// The start-up items whose switch differs from their state, split by where the switch now stands.
export function startupChanges(items, switches) {
  const disable = [];
  const enable = [];
  for (const item of asList(items)) {
    if (!item || item.protected || !Object.hasOwn(switches, item.key)) continue;
    const on = !!switches[item.key];
    if (on === !!item.enabled) continue;
    (on ? enable : disable).push(item.key);
  }
  return { disable, enable };
}

export function applyText(answer) {
  const applied = asList(answer?.applied).map(text).join(', ');
  return `Applied: ${applied}. Backups: ${text(answer?.backupDir)}. ${text(answer?.note)}`.trim();
}

/* ---- 3 · Clean up ---- */

export function cleanStatus(target) {
  if (typeof target?.blockedBy === 'string' && target.blockedBy) return target.blockedBy;
  if (target?.needsAdmin) return 'needs admin (option below)';
  return 'ready';
}

const blocked = (t) => typeof t?.blockedBy === 'string' && t.blockedBy !== '';
const bytesOf = (v) => (Number.isFinite(v) ? v : 0);

// The targets a clean would count: not blocked, and needing no rights unless Windows Temp is in.
export function countedTargets(scan, includeWindowsTemp) {
  return asList(scan?.targets).filter((t) => t && !blocked(t) && (!t.needsAdmin || includeWindowsTemp));
}

export const blockedTargets = (scan) => asList(scan?.targets).filter(blocked);

export function cleanEstimate(scan, includeWindowsTemp) {
  return countedTargets(scan, includeWindowsTemp).reduce((sum, t) => sum + bytesOf(t.bytes), 0);
}

// "Freed <bytes>. " and each result that skipped something.
export function cleanResultText(answer) {
  const results = asList(answer?.results).filter((r) => r && typeof r === 'object');
  const freed = results.reduce((sum, r) => sum + bytesOf(r.bytes), 0);
  const skipped = results
    .filter((r) => typeof r.skipped === 'string' || (Number.isFinite(r.skipped) && r.skipped > 0))
    .map((r) => `${text(r.name)}: ${r.skipped}`);
  return `Freed ${formatBytes(freed)}. ${skipped.join('; ')}`.trim();
}

/* ---- 4 · Before / after ---- */

export const k_metrics_rows = 8;

const numberOr = (v) => (typeof v === 'number' && Number.isFinite(v) ? v : null);

export const bootSeconds = (m) => {
  const ms = numberOr(m?.boot?.bootMs);
  return ms === null ? null : ms / 1000;
};
export const ramUsed = (m) => numberOr(m?.ramUsedGB);
// The free space of drive C:, 0 when the measurement has none.
export const cFree = (m) => {
  const disk = asList(m?.disks).find((d) => d && typeof d.drive === 'string' && d.drive.toUpperCase() === 'C:');
  return numberOr(disk?.freeGB) ?? 0;
};

// One value against the baseline's: nothing when the baseline has none or the change is too small
// to tell; `good` when it went the way that helps.
export function difference(value, base, lowerIsBetter, unit) {
  if (value === null || base === null || base === 0) return null;
  const d = value - base;
  if (Math.abs(d) < 0.005) return null;
  const good = lowerIsBetter ? d < 0 : d > 0;
  return { text: ` (${d > 0 ? '+' : '-'}${Math.abs(d).toFixed(2)} ${unit})`, good };
}

// The last rows measured, oldest first, each value with its difference from the first
// measurement ever stored.
export function metricsTable(metrics) {
  const all = asList(metrics).filter((m) => m && typeof m === 'object');
  if (!all.length) return [];
  const base = all[0];
  const start = Math.max(0, all.length - k_metrics_rows);
  return all.slice(start).map((m, i) => {
    const first = start + i === 0;
    const cell = (value, baseValue, lowerIsBetter, unit, format) => ({
      text: value === null ? '—' : format(value),
      diff: first ? null : difference(value, baseValue, lowerIsBetter, unit),
    });
    return {
      when: localTime(m.ts),
      label: text(m.label),
      boot: cell(bootSeconds(m), bootSeconds(base), true, 's', (v) => `${v.toFixed(1)} s`),
      ram: cell(ramUsed(m), ramUsed(base), true, 'GB', (v) => `${v.toFixed(2)} GB`),
      free: cell(cFree(m), cFree(base), false, 'GB', (v) => `${v.toFixed(2)} GB`),
    };
  });
}

/* ---- 5 · Change log & undo ---- */

export const isOpen = (entry) => !!entry && typeof entry === 'object' && entry.undone !== true;

// A time stamp as local date and time; a text that is no time stays as it is.
export function localTime(ts) {
  if (typeof ts !== 'string' || !ts) return '';
  const t = new Date(ts);
  return Number.isNaN(t.getTime()) ? ts : t.toLocaleString();
}

const shown = (v) => {
  if (v === null || v === undefined) return '';
  return typeof v === 'string' ? v : JSON.stringify(v);
};

export function changeText(entry) {
  const kind = text(entry?.kind);
  switch (kind) {
    case 'registry': {
      const old = entry.existed === false || entry.oldValue === null || entry.oldValue === undefined ? '(not set)' : shown(entry.oldValue);
      return `${text(entry.path)}\\${text(entry.name)}: ${old} → ${shown(entry.newValue)}`;
    }
    case 'powerplan':
      return `Power plan: ${text(entry.previousName)} → ${text(entry.applied)}`;
    case 'wallpaper':
      return `Wallpaper (original: ${text(entry.previous) || 'per-monitor'})`;
    case 'startwithwindows':
      return 'Start with Windows (HKCU Run\\Vyreshell)';
    default:
      return kind;
  }
}

// The journal newest first.
export const newestFirst = (changes) => [...asList(changes)].filter((e) => e && typeof e === 'object').reverse();

export function undoAllNotice(answer) {
  const reverted = Number.isInteger(answer?.reverted) ? answer.reverted : 0;
  const errors = asList(answer?.errors).map(text).filter(Boolean).join('; ');
  const parts = [`Reverted ${reverted} change(s).`, errors, text(answer?.note)].filter(Boolean);
  return { kind: answer?.ok === false ? 'error' : 'ok', text: parts.join(' ') };
}

export const errorNotice = (e) => ({ kind: 'error', text: errorText(e) });
