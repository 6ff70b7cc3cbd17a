// Echo: four pads; the sequence is shown on a clock, then played back.

export const k_pads = [
  { name: 'Accent', colour: null },
  { name: 'Sun', colour: '#ffd166' },
  { name: 'Sea', colour: '#4dd0c8' },
  { name: 'Rose', colour: '#f78fb3' },
];
export const k_niceMs = 750;
export const k_lostMs = 1000;
export const k_pressMs = 200;

// When each pad of a sequence of `length` lights, how long, and when input opens (ms from the
// start of the show).
export function schedule(length) {
  const t = Math.max(240, 560 - 22 * length);
  const gap = Math.round(t / 2);
  const on = Array.from({ length }, (_, i) => 550 + i * (t + gap));
  return { on, t, inputAt: on[length - 1] + t + 40 };
}

export function newGame(random) {
  return { seq: [Math.floor(random() * 4)], state: 'showing', clock: 0, at: 0, rounds: 0, wrong: -1 };
}

// The pad lit by the show at this moment, or -1.
export function litPad(g) {
  if (g.state !== 'showing') return -1;
  const { on, t } = schedule(g.seq.length);
  const i = on.findIndex((start) => g.clock >= start && g.clock < start + t);
  return i < 0 ? -1 : g.seq[i];
}

export function advance(g, ms, random) {
  g.clock += ms;
  if (g.state === 'showing' && g.clock >= schedule(g.seq.length).inputAt) {
    g.state = 'input';
    g.at = 0;
  } else if (g.state === 'waiting' && g.clock >= k_niceMs) {
    g.seq.push(Math.floor(random() * 4));
    g.state = 'showing';
    g.clock = 0;
  } else if (g.state === 'lost' && g.clock >= k_lostMs) g.state = 'over';
}

// A press in the player's turn: answers 'ok', 'round' (sequence complete), 'wrong' or ''.
export function press(g, pad) {
  if (g.state !== 'input') return '';
  if (pad !== g.seq[g.at]) {
    g.wrong = pad;
    g.state = 'lost';
    g.clock = 0;
    return 'wrong';
  }
  g.at += 1;
  if (g.at < g.seq.length) return 'ok';
  g.rounds = g.seq.length;
  g.state = 'waiting';
  g.clock = 0;
  return 'round';
}

// Resuming shows the whole sequence again from its start.
export function replay(g) {
  g.state = 'showing';
  g.clock = 0;
  g.at = 0;
}

export const statusText = (g) => ({ showing: 'Watch…', input: 'Your turn', waiting: 'Nice!', lost: 'Not that one', over: 'Not that one' })[g.state] ?? '';
