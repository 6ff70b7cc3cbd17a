// Pairs: cards dealt face down from the eighteen faces; two up count one move.

export const k_faces = ['moon', 'globe', 'music', 'bolt', 'heart', 'star', 'sun', 'coffee', 'plane', 'bell', 'lock', 'folder', 'mic', 'wifi', 'palette', 'shield', 'calendar', 'cpu'];
export const k_missMs = 850;

export const sizeOf = (stored) => (stored === '6' ? 6 : 4);
export const faceHue = (i) => Math.round((360 * i) / 18);

function shuffle(items, random) {
  const out = items.slice();
  for (let i = out.length - 1; i > 0; i -= 1) {
    const j = Math.floor(random() * (i + 1));
    [out[i], out[j]] = [out[j], out[i]];
  }
  return out;
}

export function deal(size, random) {
  const pairs = (size * size) / 2;
  const faces = shuffle(k_faces.map((_, i) => i), random).slice(0, pairs);
  const cards = shuffle([...faces, ...faces], random).map((face) => ({ face, up: false, found: false }));
  return { size, pairs, cards, first: -1, miss: null, moves: 0, found: 0 };
}

// Turns a miss back down.
export function settle(g) {
  if (!g.miss) return;
  for (const i of g.miss) g.cards[i].up = false;
  g.miss = null;
}

// Turns card i up; answers 'first', 'match', 'miss' or '' (nothing happened).
export function turn(g, i) {
  const c = g.cards[i];
  if (!c || c.up || c.found) return '';
  settle(g);
  c.up = true;
  if (g.first < 0) {
    g.first = i;
    return 'first';
  }
  const a = g.cards[g.first];
  g.moves += 1;
  const first = g.first;
  g.first = -1;
  if (a.face === c.face) {
    a.found = true;
    c.found = true;
    g.found += 1;
    return 'match';
  }
  g.miss = [first, i];
  return 'miss';
}

export const won = (g) => g.found === g.pairs;
