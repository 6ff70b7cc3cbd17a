// The fuzzy matcher of the launcher, the start menu and the settings search.
// A query matches when its letters occur in the text in order; the score
// favours tight, early runs that begin words.

const k_separators = new Set([' ', '\t', '\n', '\r', '\f', '\v', '-', '_', '.', '(', ')', '\\', '/']);

function isWordStart(text, i) {
  if (i === 0) return true;
  const before = text[i - 1];
  if (k_separators.has(before) || /\s/.test(before)) return true;
  const c = text.charCodeAt(i);
  const p = text.charCodeAt(i - 1);
  return c >= 65 && c <= 90 && p >= 97 && p <= 122;
}

// The lower-cased text, index for index with the original: a character whose
// lower case is longer (İ) stays as it is rather than shifting every index
// after it.
function lowered(text) {
  const lower = text.toLowerCase();
  if (lower.length === text.length) return lower;
  let out = '';
  for (const c of text) {
    const l = c.toLowerCase();
    out += l.length === c.length ? l : c;
  }
  return out;
}

export function fuzzyMatch(query, text) {
  const q = String(query ?? '').toLowerCase().replace(/\s+/g, '');
  if (!q) return { score: 0, positions: [] };
  const original = String(text ?? '');
  const t = lowered(original);

  // Forward: the earliest place where the whole query has been seen.
  let qi = 0;
  let end = -1;
  for (let i = 0; i < t.length && qi < q.length; i += 1) {
    if (t[i] === q[qi]) {
      qi += 1;
      end = i;
    }
  }
  if (qi < q.length) return null;

  // Backward from there: the tightest window that still ends at `end`.
  let start = end;
  qi = q.length - 1;
  for (let i = end; i >= 0 && qi >= 0; i -= 1) {
    if (t[i] === q[qi]) {
      qi -= 1;
      start = i;
    }
  }

  let score = 0;
  const positions = [];
  let previous = -2;
  qi = 0;
  for (let i = start; i <= end && qi < q.length; i += 1) {
    if (t[i] !== q[qi]) continue;
    score += 10;
    if (i === previous + 1) score += 15;
    if (isWordStart(original, i)) score += 20;
    if (i === 0) score += 25;
    positions.push(i);
    previous = i;
    qi += 1;
  }
  score -= 2 * (end - start + 1 - q.length);
  score -= 0.2 * original.length;
  if (t.startsWith(q)) score += 40;
  return { score, positions };
}

export function fuzzyFilter(query, items, getText = (item) => item, limit = 50) {
  const out = [];
  for (const item of items || []) {
    const match = fuzzyMatch(query, getText(item));
    if (match) out.push({ item, match });
  }
  // Array.prototype.sort is stable, so equal scores keep the items' order.
  if (String(query ?? '').trim()) out.sort((a, b) => b.match.score - a.match.score);
  return out.slice(0, limit);
}
