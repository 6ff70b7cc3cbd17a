// Pairs: cards as buttons, a cursor for the keys and a clock that stops while away.

import { useEffect, useRef, useState } from 'preact/hooks';
import { Icon } from '../../../lib/icons.js';
import { readStore, writeStore } from '../storage.js';
import { clockText } from './numbers.js';
import * as rules from './rules/pairs.js';
import { GameFrame, GameOverlay, StatBox, releaseButtonFocus, useBestScore, useGameKeys, usePauseOnLeave } from './shared.js';

const k_sizeKey = 'vyre.arcade.pairs.size';

export default function Pairs() {
  const [size, setSize] = useState(() => rules.sizeOf(readStore(k_sizeKey)));
  const [best, offer] = useBestScore(`vyre.arcade.pairs.${size}`, true);
  const [game, setGame] = useState(() => rules.deal(size, Math.random));
  const [, redraw] = useState(0);
  const [cursor, setCursor] = useState(-1);
  const [paused, setPaused] = useState(false);
  const [result, setResult] = useState(null);
  const clock = useRef({ ms: 0, since: null });
  const missTimer = useRef(0);

  const started = game.moves > 0 || game.first >= 0;
  const running = started && !rules.won(game) && !paused;
  useEffect(() => {
    if (!running) return undefined;
    clock.current.since = performance.now();
    const id = setInterval(() => redraw((n) => n + 1), 250);
    return () => {
      clearInterval(id);
      clock.current.ms += performance.now() - clock.current.since;
      clock.current.since = null;
    };
  }, [running]);
  useEffect(() => () => clearTimeout(missTimer.current), []);
  const elapsed = () => clock.current.ms + (clock.current.since != null ? performance.now() - clock.current.since : 0);
  usePauseOnLeave(() => started && !rules.won(game) && setPaused(true));

  const fresh = (s = size) => {
    clearTimeout(missTimer.current);
    clock.current = { ms: 0, since: null };
    setGame(rules.deal(s, Math.random));
    setResult(null);
    setPaused(false);
  };
  const chooseSize = (s) => {
    writeStore(k_sizeKey, String(s));
    setSize(s);
    fresh(s);
  };
  const flip = (i) => {
    if (paused || rules.won(game)) return;
    const what = rules.turn(game, i);
    if (!what) return;
    clearTimeout(missTimer.current);
    if (what === 'miss') {
      missTimer.current = setTimeout(() => {
        rules.settle(game);
        redraw((n) => n + 1);
      }, rules.k_missMs);
    }
    if (rules.won(game)) {
      const secs = Math.floor(elapsed() / 1000);
      const beaten = offer(game.moves);
      setResult({ secs, newBest: beaten });
    }
    redraw((n) => n + 1);
  };
  const resume = () => {
    releaseButtonFocus();
    setPaused(false);
  };

  useGameKeys((e) => {
    const arrows = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };
    if (arrows[e.key]) {
      if (cursor < 0) setCursor(0);
      else {
        const [dx, dy] = arrows[e.key];
        const x = Math.min(size - 1, Math.max(0, (cursor % size) + dx));
        const y = Math.min(size - 1, Math.max(0, Math.floor(cursor / size) + dy));
        setCursor(y * size + x);
      }
      return true;
    }
    if (e.key === ' ' || e.key === 'Enter') {
      if (paused) resume();
      else if (rules.won(game)) fresh();
      else if (cursor >= 0) flip(cursor);
      return true;
    }
    return false;
  });

  const time = clockText(result ? result.secs : elapsed() / 1000);
  const stats = [
    <StatBox key="m" label="Moves" value={game.moves} accent />,
    <StatBox key="p" label="Pairs" value={`${game.found}/${game.pairs}`} />,
    <StatBox key="t" label="Time" value={time} />,
    <StatBox key="b" label="Best" value={best > 0 ? `${best} moves` : '—'} />,
  ];
  const actions = [
    { label: '4×4', on: size === 4, onClick: () => chooseSize(4) },
    { label: '6×6', on: size === 6, onClick: () => chooseSize(6) },
    { label: 'New game', onClick: () => fresh() },
  ];
  return (
    <GameFrame title="Pairs" stats={stats} actions={actions} hint="Tap two cards to turn them over · a match stays up · fewer moves is better · ← → ↑ ↓ then Space">
      <div class="pairs-board" style={{ gridTemplateColumns: `repeat(${size}, 1fr)` }}>
        {game.cards.map((c, i) => (
          <button
            type="button"
            key={i}
            class={`pairs-card${c.up ? ' up' : ''}${c.found ? ' found' : ''}${cursor === i ? ' cursor' : ''}`}
            aria-label={c.up ? rules.k_faces[c.face] : 'Hidden card'}
            style={c.up ? { color: `hsl(${rules.faceHue(c.face)} 75% 62%)` } : null}
            onClick={() => flip(i)}
          >
            {c.up ? <Icon name={rules.k_faces[c.face]} size={size === 4 ? 34 : 24} /> : null}
          </button>
        ))}
        {paused ? <GameOverlay title="Paused" subtitle="The clock stops while you're away." buttons={[{ label: 'Resume', onClick: resume }]} /> : null}
        {result ? (
          <GameOverlay
            title={result.newBest ? 'New best!' : 'All pairs found'}
            subtitle={`${game.moves} moves in ${clockText(result.secs)}${result.newBest ? '' : ` · best ${best}`}`}
            buttons={[{ label: 'Play again', onClick: () => fresh() }]}
          />
        ) : null}
      </div>
    </GameFrame>
  );
}
