// The rules of the sky widgets: the zones a world clock shows, the time in a zone, and the moon's
// phase on a date.

import { chosenZones, k_cities, k_max_zones } from './cities.js';

export function cityName(zone) {
  const hit = k_cities.find((c) => c.zone === zone);
  return hit ? hit.name : String(zone).split('/').pop().replaceAll('_', ' ');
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

// The zones a world clock shows: the chosen ones the engine knows, at most four.
export function clockZones(lines, date = new Date()) {
  return chosenZones(lines)
    .filter((z) => zoneTime(date, z))
    .slice(0, k_max_zones);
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

