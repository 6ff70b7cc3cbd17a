// The statistics as the bar's modules take them: the last sample that changes what the bar shows,
// handed to each module that draws from it, which renders again only when what it draws of the
// sample changes. A sample that moves one figure renders that module alone, not the whole bar.

import { useEffect, useState } from 'preact/hooks';
import { formatBytes } from '../../lib/api.js';
import { k_cpu_warn, k_down_busy, k_ram_warn, k_up_busy, statsShowChange } from '../barModel.js';

export function createStatsFeed() {
  let shown = null;
  const watchers = new Set();
  return {
    current: () => shown,
    // Takes a sample as it arrives; one that changes nothing on screen is not passed on.
    take(next) {
      if (!statsShowChange(shown, next ?? null)) return false;
      shown = next ?? null;
      for (const watch of [...watchers]) watch(shown);
      return true;
    },
    // Calls `fn` with each sample passed on; returns the function that stops it.
    watch(fn) {
      watchers.add(fn);
      return () => watchers.delete(fn);
    },
  };
}

// The feed's last sample, kept until `view` of a newer one differs: the caller renders again
// only then.
export function useStatsFeed(feed, view) {
  const [stats, setStats] = useState(() => feed.current());
  useEffect(() => {
    const take = (next) => setStats((now) => (now === next || view(now) === view(next) ? now : next));
    // A sample that came between the first render and this effect.
    take(feed.current());
    return feed.watch(take);
  }, [feed]);
  return stats;
}

const n = (v) => Number(v) || 0;

// What each module draws of a sample, as one text: equal texts, the same drawing.
export const statsViews = Object.freeze({
  cpu: (s) => (s ? [Math.round(n(s.cpu)), n(s.cpu) > k_cpu_warn].join('|') : ''),
  ram: (s) => {
    if (!s || !s.ramTotal) return '';
    const share = (100 * s.ramUsed) / s.ramTotal;
    const gib = s.ramUsed / 1024 ** 3;
    return [gib.toFixed(1), Math.round(gib), Math.round(share), share > k_ram_warn, formatBytes(s.ramUsed), formatBytes(s.ramTotal)].join('|');
  },
  network: (s) => {
    if (!s) return '';
    const down = n(s.netDown);
    const up = n(s.netUp);
    return [formatBytes(down), formatBytes(up), down > k_down_busy, up > k_up_busy].join('|');
  },
  battery: (s) => (typeof s?.battery === 'number' ? [s.battery, !!s.charging, !!s.onBattery].join('|') : ''),
  volume: (s) => (typeof s?.volume === 'number' ? [s.volume, !!s.muted].join('|') : ''),
  // The island starts an activity on a volume, mute or charger change.
  island: (s) => (s ? [s.volume, s.muted, s.charging].join('|') : ''),
  // Whether the machine reports a battery at all: the module lists make room for it.
  batteryKnown: (s) => String(s?.battery != null),
});
