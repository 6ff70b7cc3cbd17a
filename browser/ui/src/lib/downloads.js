// The page's side of the download list: sizes, status lines, the toolbar ring and the way
// "dl://update" events change a shown list.

export const ACTIVE = ['progress', 'asking', 'paused'];

// "—" for 0 or less; B, KB without decimals, MB with one, GB with two.
export function formatSize(n) {
  if (!(n > 0)) return '—';
  if (n < 1024) return `${n} B`;
  if (n < 1048576) return `${Math.round(n / 1024)} KB`;
  if (n < 1073741824) return `${(n / 1048576).toFixed(1)} MB`;
  return `${(n / 1073741824).toFixed(2)} GB`;
}

export function statusLine(d) {
  switch (d.state) {
    case 'progress':
      return `${formatSize(d.received)} of ${formatSize(d.total)}`;
    case 'done':
      return formatSize(d.total > 0 ? d.total : d.received);
    case 'paused':
      return 'Paused';
    case 'asking':
      return 'Choosing where to save…';
    case 'cancelled':
      return 'Cancelled';
    default:
      return 'Failed';
  }
}

// Percent of the progress bar, at most 100; 0 when the total is unknown.
export function progressPercent(d) {
  return d.total > 0 ? Math.min(100, (d.received / d.total) * 100) : 0;
}

// The button's table of active downloads after one update (a new Map; the old one is kept).
export function applyActive(table, d) {
  const next = new Map(table);
  if (ACTIVE.includes(d.state)) next.set(d.id, d);
  else next.delete(d.id);
  return next;
}

// The ring's stroke-dasharray over the download icon: never shorter than 4 of 100.5.
export function ringDash(table) {
  const list = [...table.values()];
  if (!list.length) return null;
  const s = list.reduce((sum, d) => sum + (d.total > 0 ? d.received / d.total : 0), 0) / list.length;
  return `${Math.max(4, s * 100.5)} 100.5`;
}

// A shown list (newest first) after one update: replaced in place, or put first.
export function applyUpdate(list, d) {
  const at = list.findIndex((x) => x.id === d.id);
  if (at < 0) return [d, ...list];
  const next = list.slice();
  next[at] = d;
  return next;
}

// The downloads view's search: names containing the text, in lower case.
export function searchDownloads(list, text) {
  const q = text.toLowerCase();
  return q ? list.filter((d) => d.name.toLowerCase().includes(q)) : list;
}

// The row's buttons by state, each with the action it sends.
export function rowActions(d) {
  switch (d.state) {
    case 'progress':
      return [['Pause', 'pause'], ['Cancel', 'cancel']];
    case 'paused':
      return [['Resume', 'resume'], ['Cancel', 'cancel']];
    case 'done':
      return [['Show in folder', 'show']];
    default:
      return [];
  }
}
