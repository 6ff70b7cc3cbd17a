// Noughts & Crosses against the computer; who starts swaps with every game.

import { useEffect, useRef, useState } from 'preact/hooks';
import { readStore, writeStore } from '../storage.js';
import * as rules from './rules/noughts.js';
import { Board, GameFrame, StatBox, useGameKeys } from './shared.js';

const k_key = 'vyre.arcade.noughts';
const k_arrows = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };

function endText(result, level) {
  if (result === 'x') return level === 'hard' ? "You beat Hard. That shouldn't happen!" : 'Three in a row. Nicely done.';
  if (result === 'o') return 'It found three in a row.';
  return level === 'hard' ? 'A draw is a good result on Hard.' : 'Nobody got three.';
}

export default function Noughts() {
  const [level, setLevel] = useState(() => rules.levelOf(readStore(`${k_key}.level`)));
  const [record, setRecord] = useState(() => rules.parseRecord(readStore(k_key)));
  const [game, setGame] = useState(() => ({ board: new Array(9).fill(''), turn: 'x', starter: 'x' }));
  const [cursor, setCursor] = useState(-1);
  const levelRef = useRef(level);
  levelRef.current = level;

  const win = rules.winner(game.board);
  const over = !!win || rules.full(game.board);
  const result = win ? win.who : over ? 'draw' : null;

  const count = (what) => {
    const next = { ...rules.parseRecord(readStore(k_key)) };
    next[what] += 1;
    writeStore(k_key, JSON.stringify(next));
    setRecord(next);
  };
  const place = (g, i, who) => {
    if (g.board[i] || rules.winner(g.board) || rules.full(g.board) || g.turn !== who) return g;
    const board = g.board.slice();
    board[i] = who;
    const next = { ...g, board, turn: who === 'x' ? 'o' : 'x' };
    const w = rules.winner(board);
    if (w) count(w.who === 'x' ? 'win' : 'loss');
    else if (rules.full(board)) count('draw');
    return next;
  };

  useEffect(() => {
    if (over || game.turn !== 'o') return undefined;
    const id = setTimeout(() => {
      setGame((g) => {
        const pick = levelRef.current === 'hard' ? rules.hardMove(g.board, Math.random) : rules.easyMove(g.board, Math.random);
        return place(g, pick, 'o');
      });
    }, 380);
    return () => clearTimeout(id);
  }, [game, over]);

  const newGame = (swap = true) =>
    setGame((g) => {
      const starter = swap ? (g.starter === 'x' ? 'o' : 'x') : g.starter;
      return { board: new Array(9).fill(''), turn: starter, starter };
    });
  const chooseLevel = (value) => {
    writeStore(`${k_key}.level`, value);
    setLevel(value);
    newGame();
  };
  const playerAt = (i) => setGame((g) => place(g, i, 'x'));

  useGameKeys((e) => {
    if (k_arrows[e.key]) {
      if (cursor < 0) setCursor(4);
      else {
        const [dx, dy] = k_arrows[e.key];
        const x = Math.min(2, Math.max(0, (cursor % 3) + dx));
        const y = Math.min(2, Math.max(0, Math.floor(cursor / 3) + dy));
        setCursor(y * 3 + x);
      }
      return true;
    }
    if (e.key === ' ' || e.key === 'Enter') {
      if (over) newGame();
      else if (cursor >= 0) playerAt(cursor);
      return true;
    }
    if (/^[1-9]$/.test(e.key)) {
      if (!over) playerAt(Number(e.key) - 1);
      return true;
    }
    return false;
  });

  const status = result === 'x' ? 'You win!' : result === 'o' ? 'The computer wins' : result === 'draw' ? "It's a draw" : game.turn === 'x' ? 'Your turn' : 'Thinking…';
  const stats = [
    <StatBox key="w" label="Won" value={record.win} accent />,
    <StatBox key="l" label="Lost" value={record.loss} />,
    <StatBox key="d" label="Drawn" value={record.draw} />,
  ];
  const actions = [
    { label: 'Easy', on: level === 'easy', onClick: () => chooseLevel('easy') },
    { label: 'Hard', on: level === 'hard', onClick: () => chooseLevel('hard') },
  ];
  return (
    <GameFrame
      title="Noughts & Crosses"
      stats={stats}
      actions={actions}
      hint="You are ✕ · tap a square (or 1–9, or ← → ↑ ↓ then Space) · three in a row wins · who starts swaps each game"
    >
      <p class="arcade-status" role="status">
        {status}
      </p>
      <Board aspect={1} maxWidth={360}>
        <div class="arcade-cells" style={{ gridTemplateColumns: 'repeat(3, 1fr)', gridTemplateRows: 'repeat(3, 1fr)' }}>
          {game.board.map((v, i) => (
            <button
              type="button"
              key={i}
              class={`arcade-cell${cursor === i ? ' cursor' : ''}${win?.line.includes(i) ? ' win' : ''}`}
              aria-label={v === 'x' ? 'Cross' : v === 'o' ? 'Nought' : `Square ${i + 1}`}
              style={{ fontSize: '44px', color: v === 'x' ? 'var(--accent)' : 'var(--fg)' }}
              onClick={() => playerAt(i)}
            >
              {v === 'x' ? '✕' : v === 'o' ? '○' : ''}
            </button>
          ))}
        </div>
      </Board>
      {over ? (
        <div class="arcade-overlay-card" style={{ position: 'static' }}>
          <p>{endText(result, level)}</p>
          <button type="button" class="btn primary" onClick={() => newGame()}>
            Play again
          </button>
        </div>
      ) : null}
    </GameFrame>
  );
}
