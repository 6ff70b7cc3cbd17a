// The new-tab page's greeting for a time of day and an optional name.
export function greeting(date, name = '') {
  const h = date.getHours();
  const part = h < 5 ? 'Good night' : h < 12 ? 'Good morning' : h < 18 ? 'Good afternoon' : 'Good evening';
  const who = typeof name === 'string' ? name.trim() : '';
  return `${part}${who ? `, ${who}` : ''}.`;
}

const pad = (n) => String(n).padStart(2, '0');

// The clock's text: "14:05" (24-hour) or "2:05 PM", with seconds when asked.
export function clockText(date, { h24 = true, seconds = false } = {}) {
  const s = seconds ? `:${pad(date.getSeconds())}` : '';
  if (h24) return `${pad(date.getHours())}:${pad(date.getMinutes())}${s}`;
  const h = date.getHours() % 12 || 12;
  return `${h}:${pad(date.getMinutes())}${s} ${date.getHours() < 12 ? 'AM' : 'PM'}`;
}
