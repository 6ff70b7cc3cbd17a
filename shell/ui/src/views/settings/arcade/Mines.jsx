// Mines: the field as buttons, a cursor for the keys and a clock that stops while away.

import { useEffect, useRef, useState } from 'preact/hooks';
import { readStore, writeStore } from '../storage.js';
import { clockText } from './numbers.js';
import * as rules from './rules/mines.js';
import { GameFrame, GameOverlay, StatBox, releaseButtonFocus, useBestScore, useGameKeys, usePauseOnLeave } from './shared.js';

const k_sizeKey = 'vyre.arcade.mines.size';

function label(g, c) {
  if (!c.open) return c.flag ? 'Flagged' : 'Hidden';
  if (c.mine) return 'Mine';
  return c.n ? String(c.n) : 'Empty';
}

export default function Mines() {
  const [size, setSize] = useState(() => rules.sizeOf(readStore(k_sizeKey)));
  const [best, offer] = useBestScore(`vyre.arcade.mines.${size}`, true);
  const [game, setGame] = useState(() => rules.newGame(size));
  const [, redraw] = useState(0);
  const [flagMode, setFlagMode] = useState(false);
  const [cursor, setCursor] = useState(-1);
  const [paused, setPaused] = useState(false);
  const [result, setResult] = useState(null);
  const clock = useRef({ ms: 0, since: null });
  const press = useRef(null);

  const running = game.laid && game.state === 'play' && !paused;
  useEffect(() => {
    if (!running) return undefined;
    clock.current.since = performance.now();
    const id = setInterval(() => redraw((n) => n + 1), 250);
    return () => {
      clearInterval(id);
      clock.current.ms += performance.now() - (clock.current.since ?? performance.now());
      clock.current.since = null;
    };
  }, [running]);
  const elapsed = () => clock.current.ms + (clock.current.since != null ? performance.now() - clock.current.since : 0);

  usePauseOnLeave(() => {
    if (game.laid && game.state === 'play') setPaused(true);
  });

  const fresh = (s = size) => {
    clock.current = { ms: 0, since: null };
    setGame(rules.newGame(s));
    setResult(null);
    setPaused(false);
  };
  const chooseSize = (s) => {
    writeStore(k_sizeKey, s);
    setSize(s);
    fresh(s);
  };
  const act = (i, flag) => {
    if (paused || game.state !== 'play') return;
    if (flag) {
      if (rules.toggleFlag(game, i)) redraw((n) => n + 1);
      return;
    }
    const what = rules.open(game, i, Math.random);
    if (what === 'won') {
      const secs = Math.max(1, Math.floor(elapsed() / 1000));
      setResult({ secs, newBest: offer(secs) });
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
      if (cursor < 0) setCursor(Math.floor(game.rows / 2) * game.cols + Math.floor(game.cols / 2));
      else {
        const [dx, dy] = arrows[e.key];
        const x = Math.min(game.cols - 1, Math.max(0, (cursor % game.cols) + dx));
        const y = Math.min(game.rows - 1, Math.max(0, Math.floor(cursor / game.cols) + dy));
        setCursor(y * game.cols + x);
      }
      return true;
    }
    if (e.key === ' ' || e.key === 'Enter') {
      if (paused) resume();
      else if (game.state !== 'play') fresh();
      else if (cursor >= 0) act(cursor, false);
      return true;
    }
    if (e.key === 'f' || e.key === 'F') {
      if (cursor >= 0) act(cursor, true);
      return true;
    }
    return false;
  });

  // Mouse: left opens (flags in flag mode once laid), right flags. Touch and pen: a tap opens,
  // a 450 ms press flags (the other way round in flag mode); moving 14 pixels cancels.
  const onDown = (e, i) => {
    if (e.pointerType === 'mouse') {
      press.current = { i, button: e.button };
      return;
    }
    const timer = setTimeout(() => {
      press.current = null;
      act(i, !flagMode);
    }, 450);
    press.current = { i, touch: true, x: e.clientX, y: e.clientY, timer };
  };
  const onMove = (e) => {
    const p = press.current;
    if (p?.touch && Math.hypot(e.clientX - p.x, e.clientY - p.y) > 14) {
      clearTimeout(p.timer);
      press.current = null;
    }
  };
  const onUp = (e, i) => {
    const p = press.current;
    press.current = null;
    if (!p || p.i !== i) return;
    if (p.touch) {
      clearTimeout(p.timer);
      act(i, flagMode && game.laid);
    } else if (p.button === 2) act(i, true);
    else if (p.button === 0) act(i, flagMode && game.laid);
  };

  const secs = Math.floor(elapsed() / 1000);
  const status =
    game.state === 'won'
      ? `Cleared in ${clockText(result?.secs ?? secs)}${result?.newBest ? ' · new best!' : ''}`
      : game.state === 'lost'
        ? 'Boom. That one was a mine.'
        : !game.laid
          ? 'Open any square to start'
          : flagMode
            ? 'Flag mode: taps place flags'
            : 'Find the safe squares';
  const stats = [
    <StatBox key="m" label="Mines left" value={rules.minesLeft(game)} accent />,
    <StatBox key="t" label="Time" value={clockText(game.state === 'won' && result ? result.secs : secs)} />,
    <StatBox key="b" label="Best" value={best > 0 ? clockText(best) : '—'} />,
  ];
  const actions = Object.entries(rules.k_sizes).map(([id, s]) => ({ label: s.name, on: size === id, onClick: () => chooseSize(id) }));
  return (
    <GameFrame
      title="Mines"
      stats={stats}
      actions={actions}
      hint="Tap to open · right-click, long-press or Flag mode to flag · tap a number with all its flags placed to open around it · ← → ↑ ↓ Space F"
    >
      <p class="arcade-status" role="status">
        {status}
      </p>
      <div class="mines-board" style={{ gridTemplateColumns: `repeat(${game.cols}, 1fr)` }} onContextMenu={(e) => e.preventDefault()}>
        {game.cells.map((c, i) => (
          <button
            type="button"
            key={i}
            aria-label={label(game, c)}
            class={`mines-cell${c.open ? ' open' : ''}${c.mine && c.open ? ' mine' : ''}${game.boom === i ? ' boom' : ''}${rules.wrongFlag(game, c) ? ' wrong' : ''}${cursor === i ? ' cursor' : ''} n${c.n}`}
            onPointerDown={(e) => onDown(e, i)}
            onPointerMove={onMove}
            onPointerUp={(e) => onUp(e, i)}
          >
            {c.open ? (c.mine ? '✹' : c.n || '') : c.flag ? '⚑' : ''}
          </button>
        ))}
        {paused ? <GameOverlay title="Paused" subtitle="The clock stops while you're away." buttons={[{ label: 'Resume', onClick: resume }]} /> : null}
      </div>
      <div class="arcade-actions">
        <button type="button" class={flagMode ? 'chip on' : 'chip'} onClick={() => setFlagMode(!flagMode)}>
          {flagMode ? 'Flag on' : 'Flag off'}
        </button>
        <button type="button" class="chip" onClick={() => fresh()}>
          {game.state === 'play' ? 'New game' : 'Play again'}
        </button>
      </div>
    </GameFrame>
  );
}
