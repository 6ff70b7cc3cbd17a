// Slide: the numbered tiles as buttons.

import { useState } from 'preact/hooks';
import { readStore, writeStore } from '../storage.js';
import * as rules from './rules/slide.js';
import { GameFrame, GameOverlay, StatBox, useBestScore, useGameKeys } from './shared.js';

const k_sizeKey = 'vyre.arcade.slide.size';
const k_keys = { ArrowLeft: 'left', ArrowRight: 'right', ArrowUp: 'up', ArrowDown: 'down' };

export default function Slide() {
  const [size, setSize] = useState(() => rules.sizeOf(readStore(k_sizeKey)));
  const [best, offer] = useBestScore(`vyre.arcade.slide.${size}`, true);
  const [game, setGame] = useState(() => ({ tiles: rules.shuffleBoard(size, Math.random), moves: 0, done: null }));

  const fresh = (n = size) => setGame({ tiles: rules.shuffleBoard(n, Math.random), moves: 0, done: null });
  const chooseSize = (n) => {
    writeStore(k_sizeKey, String(n));
    setSize(n);
    fresh(n);
  };
  const pressAt = (i) => {
    if (game.done) return;
    const tiles = game.tiles.slice();
    const moved = rules.press(tiles, size, i);
    if (!moved) return;
    const moves = game.moves + moved;
    const done = rules.isSolved(tiles) ? { newBest: offer(moves) } : null;
    setGame({ tiles, moves, done });
  };

  useGameKeys((e) => {
    if (k_keys[e.key]) {
      const i = rules.keyTile(game.tiles, size, k_keys[e.key]);
      if (i >= 0) pressAt(i);
      return true;
    }
    if ((e.key === ' ' || e.key === 'Enter') && game.done) {
      fresh();
      return true;
    }
    return false;
  });

  const stats = [<StatBox key="m" label="Moves" value={game.moves} accent />, <StatBox key="b" label="Best" value={best > 0 ? best : '—'} />];
  const actions = [
    { label: '3×3', on: size === 3, onClick: () => chooseSize(3) },
    { label: '4×4', on: size === 4, onClick: () => chooseSize(4) },
    { label: 'Shuffle', onClick: () => fresh() },
  ];
  return (
    <GameFrame title="Slide" stats={stats} actions={actions} hint={`Tap a tile in line with the gap to slide it · or ← → ↑ ↓ · order them 1 to ${size * size - 1}, gap last`}>
      <div class="slide-board" style={{ gridTemplateColumns: `repeat(${size}, 1fr)` }}>
        {game.tiles.map((v, i) =>
          v ? (
            <button type="button" key={v} class={`slide-tile${v === i + 1 ? ' home' : ''}`} aria-label={`Tile ${v}`} style={{ order: i }} onClick={() => pressAt(i)}>
              {v}
            </button>
          ) : (
            <span key="gap" style={{ order: i }} />
          ),
        )}
        {game.done ? (
          <GameOverlay title={`Solved in ${game.moves} moves${game.done.newBest ? ' · new best!' : ''}`} buttons={[{ label: 'Play again', onClick: () => fresh() }]} />
        ) : null}
      </div>
    </GameFrame>
  );
}
