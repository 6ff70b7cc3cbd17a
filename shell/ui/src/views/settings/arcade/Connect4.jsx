// Connect Four against the computer's search; who goes first swaps with every game.

import { useEffect, useRef, useState } from 'preact/hooks';
import { readStore, writeStore } from '../storage.js';
import * as rules from './rules/connect4.js';
import { parseRecord } from './rules/noughts.js';
import { Board, GameFrame, StatBox, useGameKeys } from './shared.js';

const k_key = 'vyre.arcade.c4';

const fresh = (starter) => ({ ...rules.newGame(), turn: starter, starter, win: null, last: -1 });

export default function Connect4() {
  const [level, setLevel] = useState(() => rules.levelOf(readStore(`${k_key}.level`)));
  const [record, setRecord] = useState(() => parseRecord(readStore(k_key)));
  const [game, setGame] = useState(() => fresh(1));
  const [marker, setMarker] = useState(3);
  const [hover, setHover] = useState(-1);
  const levelRef = useRef(level);
  levelRef.current = level;

  const over = !!game.win || rules.isFull(game);
  const result = game.win ? game.win.who : over ? 'draw' : null;

  const count = (what) => {
    const next = { ...parseRecord(readStore(k_key)) };
    next[what] += 1;
    writeStore(k_key, JSON.stringify(next));
    setRecord(next);
  };
  const drop = (g, col, who) => {
    if (g.win || rules.isFull(g) || g.turn !== who || !rules.canPlay(g, col)) return g;
    const next = { ...g, cells: g.cells.slice(), heights: g.heights.slice() };
    rules.play(next, col, who);
    const line = rules.winAt(next, col);
    next.turn = 3 - who;
    next.last = col;
    if (line) {
      next.win = { who, cells: line.map(([c, r]) => c * rules.k_rows + r) };
      count(who === 1 ? 'win' : 'loss');
    } else if (rules.isFull(next)) count('draw');
    return next;
  };

  useEffect(() => {
    if (over || game.turn !== 2) return undefined;
    const id = setTimeout(() => {
      setGame((g) => {
        const work = { ...g, cells: g.cells.slice(), heights: g.heights.slice() };
        return drop(g, rules.computerMove(work, levelRef.current, Math.random), 2);
      });
    }, 420);
    return () => clearTimeout(id);
  }, [game, over]);

  const newGame = () => setGame((g) => fresh(3 - g.starter));
  const chooseLevel = (value) => {
    writeStore(`${k_key}.level`, value);
    setLevel(value);
    newGame();
  };
  const playerAt = (col) => setGame((g) => drop(g, col, 1));

  useGameKeys((e) => {
    if (e.key === 'ArrowLeft' || e.key === 'ArrowRight') {
      setMarker((m) => Math.min(6, Math.max(0, m + (e.key === 'ArrowLeft' ? -1 : 1))));
      return true;
    }
    if (e.key === ' ' || e.key === 'Enter' || e.key === 'ArrowDown') {
      if (over && e.key !== 'ArrowDown') newGame();
      else playerAt(marker);
      return true;
    }
    if (/^[1-7]$/.test(e.key)) {
      playerAt(Number(e.key) - 1);
      return true;
    }
    return false;
  });

  const status = result === 1 ? 'You win!' : result === 2 ? 'The computer wins' : result === 'draw' ? "It's a draw" : game.turn === 1 ? 'Your turn' : 'Thinking…';
  const endText = result === 1 ? 'Four in a row. Nicely done.' : result === 2 ? 'It found four in a row.' : "The board's full.";
  const stats = [
    <StatBox key="w" label="Won" value={record.win} accent />,
    <StatBox key="l" label="Lost" value={record.loss} />,
    <StatBox key="d" label="Drawn" value={record.draw} />,
  ];
  const actions = ['easy', 'normal', 'hard'].map((l) => ({ label: l[0].toUpperCase() + l.slice(1), on: level === l, onClick: () => chooseLevel(l) }));
  const marked = hover >= 0 ? hover : marker;
  return (
    <GameFrame title="Connect Four" stats={stats} actions={actions} hint="Click a column (or ← → then Space, or 1–7) · four in a row wins · who goes first swaps each game">
      <p class="arcade-status" role="status">
        {status}
      </p>
      <Board aspect={7 / 6} maxWidth={480} class="arcade-board c4">
        <div class="arcade-cells" style={{ gridTemplateColumns: 'repeat(7, 1fr)', gridTemplateRows: '1fr', gap: '2px' }} onPointerLeave={() => setHover(-1)}>
          {Array.from({ length: rules.k_cols }, (_, c) => (
            <button
              type="button"
              key={c}
              class={`c4-col${marked === c && !over ? ' marked' : ''}`}
              aria-label={`Column ${c + 1}`}
              disabled={!rules.canPlay(game, c)}
              onPointerEnter={() => setHover(c)}
              onClick={() => playerAt(c)}
            >
              {Array.from({ length: rules.k_rows }, (_, k) => {
                const i = c * rules.k_rows + (rules.k_rows - 1 - k);
                const v = game.cells[i];
                return <span key={k} class={`c4-disc${v ? ` p${v}` : ''}${game.win?.cells.includes(i) ? ' win' : ''}`} />;
              })}
            </button>
          ))}
        </div>
      </Board>
      {over ? (
        <div class="arcade-overlay-card">
          <p>{endText}</p>
          <button type="button" class="btn primary" onClick={newGame}>
            Play again
          </button>
        </div>
      ) : null}
    </GameFrame>
  );
}
