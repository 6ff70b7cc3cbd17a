// The cities a world clock can show, in the order the settings list them, and the zones a world
// clock shows when none are chosen. At most four zones are shown beside "Here".

const city = (name, zone) => Object.freeze({ name, zone });

export const k_cities = Object.freeze([
  city('London', 'Europe/London'),
  city('Paris', 'Europe/Paris'),
  city('Berlin', 'Europe/Berlin'),
  city('Madrid', 'Europe/Madrid'),
  city('Athens', 'Europe/Athens'),
  city('Moscow', 'Europe/Moscow'),
  city('Dubai', 'Asia/Dubai'),
  city('Mumbai', 'Asia/Kolkata'),
  city('Singapore', 'Asia/Singapore'),
  city('Hong Kong', 'Asia/Hong_Kong'),
  city('Shanghai', 'Asia/Shanghai'),
  city('Seoul', 'Asia/Seoul'),
  city('Tokyo', 'Asia/Tokyo'),
  city('Sydney', 'Australia/Sydney'),
  city('Auckland', 'Pacific/Auckland'),
  city('Honolulu', 'Pacific/Honolulu'),
  city('Los Angeles', 'America/Los_Angeles'),
  city('Denver', 'America/Denver'),
  city('Chicago', 'America/Chicago'),
  city('New York', 'America/New_York'),
  city('Toronto', 'America/Toronto'),
  city('Mexico City', 'America/Mexico_City'),
  city('São Paulo', 'America/Sao_Paulo'),
  city('Lagos', 'Africa/Lagos'),
  city('Cairo', 'Africa/Cairo'),
  city('Johannesburg', 'Africa/Johannesburg'),
]);

export const k_default_zones = Object.freeze(['America/New_York', 'Asia/Tokyo', 'Australia/Sydney']);
export const k_max_zones = 4;

// A world clock's zones: its `lines`, or the default zones when it has none.
export function chosenZones(lines) {
  const own = Array.isArray(lines) ? lines.filter((z) => typeof z === 'string') : [];
  return own.length ? own : [...k_default_zones];
}

// A chip is lit while its zone is chosen; one that is not chosen cannot be picked once four are.
export function chipState(zones, zone) {
  const on = zones.includes(zone);
  return { on, disabled: !on && zones.length >= k_max_zones };
}

// The zones after a click on a chip: removed when chosen, appended when there is room.
export function toggleZone(zones, zone) {
  if (zones.includes(zone)) return zones.filter((z) => z !== zone);
  return zones.length >= k_max_zones ? [...zones] : [...zones, zone];
}
