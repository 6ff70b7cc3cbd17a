// What the login view's side panels show: notification ages, sizes, tiles.

export function noteAge(stampMs, nowMs) {
  const secs = Math.max(0, (nowMs - stampMs) / 1000);
  if (secs < 60) return 'now';
  if (secs < 3600) return `${Math.round(secs / 60)} min ago`;
  return `${Math.round(secs / 3600)} h ago`;
}

const k_units = ['B', 'KB', 'MB', 'GB', 'TB'];

export function sizeText(bytes) {
  let n = Number(bytes) || 0;
  if (n <= 0) return '0 B';
  let i = 0;
  while (n >= 1024 && i < k_units.length - 1) {
    n /= 1024;
    i += 1;
  }
  return `${i >= 2 ? n.toFixed(1) : Math.round(n)} ${k_units[i]}`;
}

export function rateText(bytesPerSecond) {
  return `${sizeText(bytesPerSecond)}/s`;
}

// A tile's fill in percent: its share, never under 5.
export function tileFill(share) {
  const pct = Math.max(0, Math.min(100, Number(share) * 100 || 0));
  return Math.max(5, pct);
}

// The newest first, at most 20 kept.
export function addNote(list, note) {
  return [note, ...list].slice(0, 20);
}

export function statTiles(stats) {
  if (!stats) return [];
  const used = stats.ramUsed || 0;
  const total = stats.ramTotal || 0;
  const [diskUsed = 0, diskTotal = 0] = Array.isArray(stats.disk) ? stats.disk : [];
  const tiles = [
    { label: 'CPU', value: `${Math.round(stats.cpu || 0)}%`, fill: tileFill((stats.cpu || 0) / 100) },
    {
      label: 'RAM',
      value: `${(used / 1024 ** 3).toFixed(1)}G`,
      fill: tileFill(total ? used / total : 0),
    },
  ];
  if (stats.battery != null) {
    tiles.push({ label: 'Battery', value: `${Math.round(stats.battery)}%`, fill: tileFill(stats.battery / 100) });
  } else {
    tiles.push({
      label: 'Disk',
      value: diskTotal ? `${Math.round((diskUsed / diskTotal) * 100)}%` : '—',
      fill: tileFill(diskTotal ? diskUsed / diskTotal : 0),
    });
  }
  return tiles;
}

export function weatherIcon(kind) {
  return { clear: '☀', cloudy: '☁', fog: '≋', rain: '☂', snow: '❄', storm: 'ϟ' }[kind] || '☁';
}

export function hourIcon(code) {
  if (code > 50) return '☂';
  if (code > 2) return '☁';
  return '☀';
}
