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

// The separators above by code, for the ASCII texts: the blanks /\s/ knows below 128 are
// all among them.
const k_ascii_separator = new Uint8Array(128);
for (const c of k_separators) k_ascii_separator[c.charCodeAt(0)] = 1;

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

const normalisedQuery = (query) =>
  String(query ?? '')
    .toLowerCase()
    .replace(/\s+/g, '');

// The match of a text of any characters, on its lower-cased copy: what the quicker reading by code
// below must give for every text it takes.
function matchLowered(q, original) {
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

// The score of a match where every character up to the match's end is ASCII, whose lower case
// is one character and needs no context: read by code from the text itself, with no
// lower-cased copy. Gives null where the query does not match, and undefined where the text
// shows another character first (matchLowered then scores it); the window it scored is left
// in g_window.
const g_window = { start: 0, end: 0 };
function scoreAscii({ codes, upper }, original) {
  const n = original.length;
  const m = codes.length;
  let qi = 0;
  let end = -1;
  for (let i = 0; i < n; i += 1) {
    const c = original.charCodeAt(i);
    if (c >= 128) return undefined;
    if (c === codes[qi] || c === upper[qi]) {
      qi += 1;
      if (qi === m) {
        end = i;
        break;
      }
    }
  }
  if (end < 0) return null;

  let start = end;
  qi = m - 1;
  for (let i = end; i >= 0 && qi >= 0; i -= 1) {
    const c = original.charCodeAt(i);
    if (c === codes[qi] || c === upper[qi]) {
      qi -= 1;
      start = i;
    }
  }

  let score = 0;
  let previous = -2;
  qi = 0;
  for (let i = start; i <= end && qi < m; i += 1) {
    const c = original.charCodeAt(i);
    if (c !== codes[qi] && c !== upper[qi]) continue;
    score += 10;
    if (i === previous + 1) score += 15;
    if (i === 0) {
      score += 20 + 25;
    } else {
      const p = original.charCodeAt(i - 1);
      if (k_ascii_separator[p] === 1 || (c >= 65 && c <= 90 && p >= 97 && p <= 122)) score += 20;
    }
    previous = i;
    qi += 1;
  }
  score -= 2 * (end - start + 1 - m);
  score -= 0.2 * n;
  // The whole query lies within [0, end], all ASCII.
  let prefix = true;
  for (let i = 0; i < m && prefix; i += 1) {
    const c = original.charCodeAt(i);
    prefix = c === codes[i] || c === upper[i];
  }
  if (prefix) score += 40;
  g_window.start = start;
  g_window.end = end;
  return score;
}

// The positions scoreAscii took in the window it scored.
function asciiPositions({ codes, upper }, original, start, end) {
  const positions = [];
  for (let i = start, qi = 0; i <= end && qi < codes.length; i += 1) {
    const c = original.charCodeAt(i);
    if (c === codes[qi] || c === upper[qi]) {
      positions.push(i);
      qi += 1;
    }
  }
  return positions;
}

// The query once per search: lower-cased, its blanks gone, its codes, and for each the ASCII
// upper-case letter that lower-cases to it (or the code itself).
function prepare(query) {
  const q = normalisedQuery(query);
  const codes = new Uint16Array(q.length);
  const upper = new Uint16Array(q.length);
  for (let i = 0; i < q.length; i += 1) {
    const c = q.charCodeAt(i);
    codes[i] = c;
    upper[i] = c >= 97 && c <= 122 ? c - 32 : c;
  }
  return { q, codes, upper };
}

// A scored text: its match's positions are found only for the texts that are kept.
function scored(prepared, text) {
  const original = String(text ?? '');
  const score = scoreAscii(prepared, original);
  if (score === null) return null;
  if (score === undefined) {
    const match = matchLowered(prepared.q, original);
    return match && { score: match.score, match, original, start: 0, end: 0 };
  }
  return { score, match: null, original, start: g_window.start, end: g_window.end };
}

function matchOf(prepared, s) {
  return s.match ?? { score: s.score, positions: asciiPositions(prepared, s.original, s.start, s.end) };
}

// The match on a lower-cased copy whatever the text holds, as fuzzyMatch gives it.
export function fuzzyMatchLowered(query, text) {
  const q = normalisedQuery(query);
  if (!q) return { score: 0, positions: [] };
  return matchLowered(q, String(text ?? ''));
}

export function fuzzyMatch(query, text) {
  const prepared = prepare(query);
  if (!prepared.q) return { score: 0, positions: [] };
  const s = scored(prepared, text);
  return s && matchOf(prepared, s);
}

export function fuzzyFilter(query, items, getText = (item) => item, limit = 50) {
  const prepared = prepare(query);
  if (!prepared.q) {
    return Array.from(items || [])
      .slice(0, limit)
      .map((item) => ({ item, match: { score: 0, positions: [] } }));
  }
  const out = [];
  for (const item of items || []) {
    const s = scored(prepared, getText(item));
    if (s) {
      s.item = item;
      out.push(s);
    }
  }
  // Array.prototype.sort is stable, so equal scores keep the items' order.
  if (String(query ?? '').trim()) out.sort((a, b) => b.score - a.score);
  return out.slice(0, limit).map((s) => ({ item: s.item, match: matchOf(prepared, s) }));
}
