// What the update card of "Updates & news" says, from the update info, the download's progress,
// the busy mark and whether automatic updates are on.

import { formatBytes } from './api.js';

export const k_auto_desc =
  "Vyreshell keeps itself up to date: new versions download in the background and go on when you're away from the PC (never during a game), or the next time Vyreshell starts.";
export const k_manual_desc = "Vyreshell tells you when there's a new version; press Update now to put it on.";
export const k_install_note =
  'Vyreshell will close for a moment while Vyreshell Setup puts the new version in, then open again by itself.';

// done × 100 ÷ total, halves up; 0 without progress or with a total of 0.
export function progressPercent(progress) {
  if (!progress || !progress.total) return 0;
  return Math.floor((progress.done * 100) / progress.total + 0.5);
}

// { isNew, icon, bold, muted, action, bar } for the card; bar is the bar's width in percent or
// null when no bar shows.
// Whether an update waits to be offered: a newer version that is not the one put aside.
export const offersUpdate = (info) => !!info?.newer && !(info.dropped && info.dropped === info.latest);

export function updateCard({ info, progress, version, auto, busy }) {
  const pct = progressPercent(progress);
  const downloading = !!progress && !(info && info.ready);
  const bar = downloading ? Math.max(3, pct) : null;
  // A setup that left the version as it was is not offered again: another try would do the same.
  if (info && info.dropped && (info.dropped === info.latest || !info.newer)) {
    return {
      isNew: false,
      icon: 'info',
      bold: `Version ${info.dropped} didn't install`,
      muted: `Its setup left ${version ?? info.current} in place, so that update was put aside. The next version will be offered when it's out.`,
      action: busy === 'checking' ? 'Checking…' : 'Check',
      bar: null,
    };
  }
  if (info && info.newer) {
    let muted = `You have ${version ?? info.current}. `;
    if (info.ready) {
      muted += auto ? "It's downloaded and goes on the next time you're away from the PC." : "It's downloaded and ready.";
    } else if (progress) {
      muted += `Downloading… ${pct}%`;
    } else if (info.size) {
      muted += `${formatBytes(info.size)} download.`;
    }
    let action = 'Update now';
    if (busy === 'installing') action = downloading ? `Downloading ${pct}%` : 'Starting…';
    return {
      isNew: true,
      icon: 'down',
      bold: `Version ${info.latest} is out${info.title ? `: ${info.title}` : ''}`,
      muted,
      action,
      bar,
    };
  }
  return {
    isNew: false,
    icon: 'check',
    bold: `Vyreshell ${version ?? ''} ${info ? 'is up to date' : ''}`.trimEnd(),
    muted: info ? `Checked just now. The newest version is ${info.latest}.` : 'Press Check to look for a new version.',
    action: busy === 'checking' ? 'Checking…' : 'Check',
    bar,
  };
}
