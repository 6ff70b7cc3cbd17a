// Arithmetic and number texts every game shares; no DOM, so the rule modules can use them too.

export const clamp = (value, low, high) => Math.min(high, Math.max(low, value));

// Uniform in [a, b). `random` is the game's random source (Math.random in play, seeded in tests).
export const randomBetween = (a, b, random = Math.random) => a + (b - a) * random();

const k_suffixes = ['K', 'M', 'B', 'T', 'Qa', 'Qi', 'Sx', 'Sp', 'Oc', 'No', 'Dc', 'Ud', 'Dd', 'Td', 'Qad', 'Qid', 'Sxd', 'Spd', 'Ocd', 'Nod', 'Vg'];

// The short form of an amount: "9.5", "999", "1.50K", "12.3K", "1.00e66", "∞". The decimals are
// chosen after rounding, so 9999 reads "10.0K", not "10.00K".
export function formatAmount(n) {
  if (!Number.isFinite(n)) return '∞';
  if (n < 1000) {
    if (n < 10 && !Number.isInteger(n)) {
      const tenths = Number(n.toFixed(1));
      return tenths < 10 ? tenths.toFixed(1) : String(Math.trunc(tenths));
    }
    return String(Math.trunc(n));
  }
  if (n >= 1e66) return n.toExponential(2).replace('+', '');
  let step = 0;
  while (n >= 1000 && step < k_suffixes.length) {
    n /= 1000;
    step += 1;
  }
  return scaledText(n) + k_suffixes[step - 1];
}

// Two decimals below 10, one below 100, the whole part above, each judged on the value rounded
// to those decimals (9.996 is 10.0, 99.96 is 100). The whole part is cut, as below 1000, so the
// text never reaches 1000.
function scaledText(n) {
  if (n < 10 && Number(n.toFixed(2)) < 10) return n.toFixed(2);
  const tenths = Number(n.toFixed(1));
  if (tenths < 100) return tenths.toFixed(1);
  return String(n < 100 ? 100 : Math.trunc(n));
}

// A stored decimal number; 0 when absent or not a number.
export function storedNumber(text) {
  if (text == null || String(text).trim() === '') return 0;
  const n = Number(text);
  return Number.isFinite(n) ? n : 0;
}

// A stored JSON record, or null when it does not parse to an object.
export function storedRecord(text) {
  if (text == null) return null;
  try {
    const value = JSON.parse(text);
    return value && typeof value === 'object' && !Array.isArray(value) ? value : null;
  } catch {
    return null;
  }
}

// A count inside a record, read as a whole number (0 when it is none).
export function wholeCount(value) {
  const n = Number(value);
  return Number.isFinite(n) && n > 0 ? Math.floor(n) : 0;
}

const pad2 = (n) => String(n).padStart(2, '0');

// Whole seconds as "m:ss".
export function clockText(seconds) {
  const s = Math.max(0, Math.floor(seconds));
  return `${Math.floor(s / 60)}:${pad2(s % 60)}`;
}

// Whole seconds as "h:mm:ss" from one hour, otherwise "m:ss".
export function longClockText(seconds) {
  const s = Math.max(0, Math.floor(seconds));
  if (s < 3600) return clockText(s);
  return `${Math.floor(s / 3600)}:${pad2(Math.floor((s % 3600) / 60))}:${pad2(s % 60)}`;
}

// Seconds to a tenth as "m:ss.t".
export function tenthsClockText(seconds) {
  const tenths = Math.max(0, Math.round(seconds * 10));
  const minutes = Math.floor(tenths / 600);
  const rest = ((tenths % 600) / 10).toFixed(1).padStart(4, '0');
  return `${minutes}:${rest}`;
}

// Whether an offered result beats the stored one: above 0, and nothing above 0 is stored or it
// is strictly better.
export function beatsBest(stored, n, lowerIsBetter = false) {
  if (!(n > 0)) return false;
  if (!(stored > 0)) return true;
  return lowerIsBetter ? n < stored : n > stored;
}

// A seeded random source (mulberry32): draws fractions in [0, 1).
export function mulberry32(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state + 1831565813) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// Fisher-Yates with the given random source; returns a new array.
export function shuffled(items, random = Math.random) {
  const out = items.slice();
  for (let i = out.length - 1; i > 0; i -= 1) {
    const j = Math.floor(random() * (i + 1));
    [out[i], out[j]] = [out[j], out[i]];
  }
  return out;
}
