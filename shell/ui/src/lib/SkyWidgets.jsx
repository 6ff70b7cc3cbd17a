// The sky widgets several pages show: the world clock, the moon phase and the system card's text
// logo, with the list of cities the world clock offers.

import { useEffect, useState } from 'preact/hooks';
import { untilNextMinute } from './widgetTime.js';

export const k_cities = Object.freeze([
  ['London', 'Europe/London'], ['Paris', 'Europe/Paris'], ['Berlin', 'Europe/Berlin'], ['Madrid', 'Europe/Madrid'],
  ['Athens', 'Europe/Athens'], ['Moscow', 'Europe/Moscow'], ['Dubai', 'Asia/Dubai'], ['Mumbai', 'Asia/Kolkata'],
  ['Singapore', 'Asia/Singapore'], ['Hong Kong', 'Asia/Hong_Kong'], ['Shanghai', 'Asia/Shanghai'], ['Seoul', 'Asia/Seoul'],
  ['Tokyo', 'Asia/Tokyo'], ['Sydney', 'Australia/Sydney'], ['Auckland', 'Pacific/Auckland'], ['Honolulu', 'Pacific/Honolulu'],
  ['Los Angeles', 'America/Los_Angeles'], ['Denver', 'America/Denver'], ['Chicago', 'America/Chicago'],
  ['New York', 'America/New_York'], ['Toronto', 'America/Toronto'], ['Mexico City', 'America/Mexico_City'],
  ['São Paulo', 'America/Sao_Paulo'], ['Lagos', 'Africa/Lagos'], ['Cairo', 'Africa/Cairo'],
  ['Johannesburg', 'Africa/Johannesburg'],
]);

export const k_default_zones = Object.freeze(['America/New_York', 'Asia/Tokyo', 'Australia/Sydney']);

export function cityName(zone) {
  const hit = k_cities.find(([, z]) => z === zone);
  return hit ? hit[0] : String(zone).split('/').pop().replaceAll('_', ' ');
}

// The hour and minute in a zone, or null for a zone the engine does not know.
export function zoneTime(date, zone) {
  try {
    const parts = new Intl.DateTimeFormat('en-GB', { timeZone: zone, hour: '2-digit', minute: '2-digit', hourCycle: 'h23' }).formatToParts(date);
    const hour = Number(parts.find((p) => p.type === 'hour')?.value);
    const minute = Number(parts.find((p) => p.type === 'minute')?.value);
    return Number.isFinite(hour) && Number.isFinite(minute) ? { hour, minute } : null;
  } catch {
    return null;
  }
}

// The zones a world clock shows: the given ones it knows, at most four, or the defaults.
export function clockZones(lines, date = new Date()) {
  const given = (Array.isArray(lines) ? lines : []).filter((z) => typeof z === 'string' && zoneTime(date, z));
  return (given.length ? given : [...k_default_zones]).slice(0, 4);
}

const isDay = (hour) => hour >= 6 && hour < 18;
const two = (n) => String(n).padStart(2, '0');

function useMinute() {
  const [now, setNow] = useState(() => new Date());
  useEffect(() => {
    let timer;
    const next = () => {
      timer = setTimeout(() => {
        setNow(new Date());
        next();
      }, untilNextMinute(new Date()));
    };
    next();
    return () => clearTimeout(timer);
  }, []);
  return now;
}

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

const k_synodic = 29.530588853;
// A new moon seen at 2000-01-06 18:14 UTC.
const k_new_moon = Date.UTC(2000, 0, 6, 18, 14);
const k_phases = ['New moon', 'Waxing crescent', 'First quarter', 'Waxing gibbous', 'Full moon', 'Waning gibbous', 'Last quarter', 'Waning crescent'];

// The moon's age as a fraction of its cycle, its lit share and the phase's name.
export function moonPhase(date) {
  const days = (date.getTime() - k_new_moon) / 86400000;
  const age = (((days / k_synodic) % 1) + 1) % 1;
  return {
    age,
    lit: (1 - Math.cos(2 * Math.PI * age)) / 2,
    name: k_phases[Math.floor(age * 8 + 0.5) % 8],
    day: Math.floor(age * k_synodic),
  };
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
