// 2048: the board as elements, saved after every move and restored on opening.

import { useEffect, useRef, useState } from 'preact/hooks';
import { readStore, writeStore } from '../storage.js';
import * as rules from './rules/g2048.js';
import { Board, GameFrame, GameOverlay, StatBox, useBestScore, useGameKeys } from './shared.js';

const k_saveKey = 'vyre.arcade.2048.save';
const k_keys = { ArrowUp: 'up', ArrowDown: 'down', ArrowLeft: 'left', ArrowRight: 'right', w: 'up', s: 'down', a: 'left', d: 'right' };

function restored() {
  const save = rules.parseSave(readStore(k_saveKey));
  return save ?? { cells: rules.newBoard(Math.random), score: 0, kept: false };
}

export default function Game2048() {
  const [best, offer] = useBestScore('vyre.arcade.2048');
  const [game, setGame] = useState(restored);
  const [gain, setGain] = useState(null);
  const drag = useRef(null);
  const gainId = useRef(0);

  const won = rules.reached2048(game.cells) && !game.kept;
  const stuck = !rules.canMove(game.cells);

  const save = (g) => writeStore(k_saveKey, rules.saveText(g));
  const apply = (dir) => {
    if (won || stuck) return;
    const res = rules.move(game.cells, dir);
    if (!res.moved) return;
    const next = { ...game, cells: rules.addTile(res.cells, Math.random), score: game.score + res.gained };
    setGame(next);
    save(next);
    offer(next.score);
    if (res.gained) {
      gainId.current += 1;
      setGain({ n: res.gained, id: gainId.current });
    }
  };
  useEffect(() => {
    if (!gain) return undefined;
    const id = setTimeout(() => setGain(null), 600);
    return () => clearTimeout(id);
  }, [gain]);

  const fresh = () => {
    const next = { cells: rules.newBoard(Math.random), score: 0, kept: false };
    setGame(next);
    save(next);
  };
  const keepGoing = () => {
    const next = { ...game, kept: true };
    setGame(next);
    save(next);
  };

  useGameKeys((e) => {
    const dir = k_keys[e.key] ?? k_keys[String(e.key).toLowerCase()];
    if (!dir) return false;
    apply(dir);
    return true;
  });

  const onDown = (e) => {
    drag.current = { x: e.clientX, y: e.clientY };
  };
  const onUp = (e) => {
    const from = drag.current;
    drag.current = null;
    if (!from) return;
    const dx = e.clientX - from.x;
    const dy = e.clientY - from.y;
    if (Math.max(Math.abs(dx), Math.abs(dy)) < 24) return;
    if (Math.abs(dx) > Math.abs(dy)) apply(dx > 0 ? 'right' : 'left');
    else apply(dy > 0 ? 'down' : 'up');
  };

  const stats = [
    <StatBox
      key="s"
      label="Score"
      accent
      value={
        <span style={{ position: 'relative' }}>
          {game.score}
          {gain ? (
            <span class="arcade-gain" key={gain.id}>
              +{gain.n}
            </span>
          ) : null}
        </span>
      }
    />,
    <StatBox key="b" label="Best" value={Math.max(best, game.score)} />,
  ];
  const biggest = Math.max(...game.cells);
  return (
    <GameFrame
      title="2048"
      stats={stats}
      actions={[{ label: 'New game', onClick: fresh }]}
      hint="← ↑ ↓ → or drag to slide the tiles · equal numbers merge · reach 2048"
    >
      <Board aspect={1} maxWidth={420} class="arcade-board g2048" onPointerDown={onDown} onPointerUp={onUp}>
        <div class="arcade-cells" style={{ gridTemplateColumns: 'repeat(4, 1fr)', gridTemplateRows: 'repeat(4, 1fr)' }}>
          {game.cells.map((v, i) => (
            <div key={i} class={`arcade-cell v${rules.tileStep(v)} d${String(v).length}`} data-value={v}>
              {v || ''}
            </div>
          ))}
        </div>
        {won ? (
          <GameOverlay
            title="You made 2048!"
            subtitle={`Score ${game.score}`}
            buttons={[
              { label: 'Keep going', onClick: keepGoing },
              { label: 'New game', onClick: fresh },
            ]}
          />
        ) : null}
        {!won && stuck ? (
          <GameOverlay title="No moves left" subtitle={`Score ${game.score} · biggest tile ${biggest}`} buttons={[{ label: 'Try again', onClick: fresh }]} />
        ) : null}
      </Board>
    </GameFrame>
  );
}
