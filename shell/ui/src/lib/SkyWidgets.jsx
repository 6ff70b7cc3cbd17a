// The sky widgets several pages show: the world clock, the moon phase and the system card's text
// logo.

import { cityName, clockZones, moonPhase, zoneTime } from './sky.js';
import { useMinuteClock as useMinute } from '../views/widget/hooks.js';

const isDay = (hour) => hour >= 6 && hour < 18;
const two = (n) => String(n).padStart(2, '0');

export function WorldClock({ zones }) {
  const now = useMinute();
  const rows = [
    { name: 'Here', time: { hour: now.getHours(), minute: now.getMinutes() } },
    ...clockZones(zones, now).map((z) => ({ name: cityName(z), time: zoneTime(now, z) })),
  ];
  return (
    <div class="sky-world">
      {rows.map((r) => (
        <div class={`sky-chip ${isDay(r.time.hour) ? 'day' : 'night'}`} key={r.name}>
          <span class="sky-chip-icon">{isDay(r.time.hour) ? '☀' : '☾'}</span>
          <span class="sky-chip-name">{r.name}</span>
          <span class="sky-chip-time">
            {two(r.time.hour)}:{two(r.time.minute)}
          </span>
        </div>
      ))}
    </div>
  );
}

export function MoonPhase() {
  const now = useMinute();
  const phase = moonPhase(now);
  // The shadow's edge: an ellipse whose width follows the lit share, on the side the moon wanes.
  const r = 40;
  const edge = Math.abs(1 - 2 * phase.lit) * r;
  const waxing = phase.age < 0.5;
  const litSweep = phase.lit > 0.5 ? 1 : 0;
  const d = `M 50 ${50 - r} A ${r} ${r} 0 0 ${waxing ? 1 : 0} 50 ${50 + r} A ${edge} ${r} 0 0 ${waxing ? litSweep : 1 - litSweep} 50 ${50 - r} Z`;
  return (
    <div class="sky-moon">
      <svg viewBox="0 0 100 100" class="sky-moon-disc" aria-hidden="true">
        <circle cx="50" cy="50" r={r} class="sky-moon-dark" />
        <path d={d} class="sky-moon-lit" />
      </svg>
      <div class="sky-moon-text">
        <strong>{phase.name}</strong>
        <span>{Math.round(phase.lit * 100)}% lit · day {phase.day}</span>
      </div>
    </div>
  );
}

export const k_text_logo = [' _  _ _  _ ____ ____', ' |  |  \\/  |__/ |___', '  \\/   |   |  \\ |___'].join('\n');
