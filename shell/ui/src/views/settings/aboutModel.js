// What the About page makes of the support report: its rows, the text "Copy diagnostics" puts on
// the clipboard, and the log's newest lines.

const onOff = (v) => (v ? 'On' : 'Off');
const text = (v) => (typeof v === 'string' ? v : '');

// The report as labelled rows, the way a person reads it; a fact the report lacks shows "—".
export function reportRows(report) {
  if (!report || typeof report !== 'object') return [];
  const or = (v) => text(v) || '—';
  const widgets = Array.isArray(report.widgets) ? report.widgets.filter((w) => typeof w === 'string') : [];
  return [
    ['Vyreshell', or(report.vyreshell)],
    ['Windows', or(report.windows)],
    ['Screen', text(report.screen) || 'Not found'],
    ['Look', text(report.shape) ? `${or(report.look)} · ${report.shape} corners` : or(report.look)],
    ['Bar', or(report.bar)],
    ['Dock', onOff(report.dock)],
    ['Launcher', `${or(report.hotkey)} · a tap opens ${or(report.tapOpens)}`],
    ['Widgets', widgets.length ? widgets.join(', ') : 'None'],
    ['Game mode', onOff(report.gameMode)],
    ['Light mode', onOff(report.light)],
    ['SignalRGB', report.signalRgb ? 'Installed' : 'Not installed'],
    ['Wallpaper Engine', report.wallpaperEngine ? 'Found' : 'Not found'],
  ];
}

export const logLines = (report) =>
  Array.isArray(report?.log) ? report.log.filter((l) => typeof l === 'string') : [];

// The whole report as indented JSON, which is what support asks for.
export const reportText = (report) => JSON.stringify(report ?? {}, null, 2);
