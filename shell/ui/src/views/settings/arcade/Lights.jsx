// Lights: the 5 by 5 board as buttons, levels kept between visits.

import { useMemo, useState } from 'preact/hooks';
import { readStore, writeStore } from '../storage.js';
import * as rules from './rules/lights.js';
import { GameFrame, StatBox, useGameKeys } from './shared.js';

const k_key = 'vyre.arcade.lights';

export default function Lights() {
  const [progress, setProgress] = useState(() => rules.parseProgress(readStore(k_key)));
  const level = progress.at;
  const built = useMemo(() => rules.buildLevel(level), [level]);
  const levelPar = useMemo(() => rules.par(built.board), [built]);
  const [play, setPlay] = useState(() => ({ level, board: built.board.slice(), moves: 0 }));
  const [cursor, setCursor] = useState(-1);
  const board = play.level === level ? play : { level, board: built.board.slice(), moves: 0 };
  const solved = rules.dark(board.board);

  const keep = (p) => {
    writeStore(k_key, JSON.stringify(p));
    setProgress(p);
  };
  const goTo = (L) => {
    keep({ ...progress, at: L });
    setPlay({ level: L, board: rules.buildLevel(L).board, moves: 0 });
  };
  const restart = () => setPlay({ level, board: built.board.slice(), moves: 0 });
  const tapAt = (i) => {
    if (solved) return;
    const next = board.board.slice();
    rules.tap(next, i);
    setPlay({ level, board: next, moves: board.moves + 1 });
    if (rules.dark(next)) keep(rules.afterSolve(progress, level));
  };

  useGameKeys((e) => {
    const arrows = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };
    if (arrows[e.key]) {
      if (cursor < 0) setCursor(12);
      else {
        const [dx, dy] = arrows[e.key];
        setCursor(Math.min(4, Math.max(0, Math.floor(cursor / 5) + dy)) * 5 + Math.min(4, Math.max(0, (cursor % 5) + dx)));
      }
      return true;
    }
    if (e.key === ' ' || e.key === 'Enter') {
      if (solved) goTo(level + 1);
      else if (cursor >= 0) tapAt(cursor);
      return true;
    }
    if (e.key === 'r' || e.key === 'R') {
      restart();
      return true;
    }
    return false;
  });

  const stats = [
    <StatBox key="l" label="Level" value={level} accent />,
    <StatBox key="m" label="Moves" value={board.moves} />,
    <StatBox key="p" label="Par" value={levelPar} />,
  ];
  return (
    <GameFrame title="Lights" stats={stats} hint="Tap a square to flip it and its neighbours · turn every light off · par is the fewest taps possible · ← → ↑ ↓ Space · R restart">
      <div class="arcade-actions">
        <button type="button" class="chip" aria-label="Previous level" disabled={level <= 1} onClick={() => goTo(level - 1)}>
          ‹
        </button>
        <span class="arcade-status">{`Level ${level}`}</span>
        <button type="button" class="chip" aria-label="Next level" disabled={level >= progress.top} onClick={() => goTo(level + 1)}>
          ›
        </button>
        <button type="button" class="chip" disabled={board.moves === 0} onClick={restart}>
          Restart
        </button>
      </div>
      <div class="lights-board">
        {board.board.map((v, i) => (
          <button type="button" key={i} class={`lights-cell${v ? ' on' : ''}${cursor === i ? ' cursor' : ''}`} aria-label={v ? 'Light on' : 'Light off'} onClick={() => tapAt(i)} />
        ))}
      </div>
      {solved ? (
        <div class="arcade-overlay-card">
          <p>{board.moves <= levelPar ? `Level ${level} cleared at par. Perfect.` : `Level ${level} cleared in ${board.moves} moves (par ${levelPar}).`}</p>
          <div class="arcade-overlay-buttons">
            {board.moves > levelPar ? (
              <button type="button" class="btn" onClick={restart}>
                Try for par
              </button>
            ) : null}
            <button type="button" class="btn primary" onClick={() => goTo(level + 1)}>
              Next level
            </button>
          </div>
        </div>
      ) : null}
    </GameFrame>
  );
}
