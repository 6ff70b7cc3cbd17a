// The pocket games: noughts and crosses against the computer, 2048 and lights out.

import { useEffect, useRef, useState } from 'preact/hooks';
import {
  computerMove,
  k_store,
  lightsStatus,
  loadGames,
  newGame2048,
  newLights,
  play2048,
  pressLight,
  status2048,
  tileMix,
  xoResult,
  xoScore,
  xoStatus,
} from '../../lib/toys.js';
import { mixHex } from '../../lib/useSettings.js';
import { useStored } from './toyStorage.js';

function NoughtsAndCrosses({ games, setGames }) {
  const [round, setRound] = useState(() => ({ board: Array(9).fill(null), first: 'X' }));
  const result = xoResult(round.board);
  const turn = round.board.filter(Boolean).length % 2 === 0 ? round.first : round.first === 'X' ? 'O' : 'X';
  useEffect(() => {
    if (result || turn !== 'O') return undefined;
    const t = setTimeout(() => {
      setRound((r) => {
        const at = computerMove(r.board, Math.random);
        if (at < 0) return r;
        const board = [...r.board];
        board[at] = 'O';
        return { ...r, board };
      });
    }, 380);
    return () => clearTimeout(t);
  }, [round.board, turn, result]);
  const counted = useRef(false);
  useEffect(() => {
    if (!result || counted.current) return;
    counted.current = true;
    const xo = [...games.xo];
    xo[result.winner === 'X' ? 0 : result.winner === 'O' ? 2 : 1] += 1;
    setGames({ ...games, xo });
  }, [result]);
  const again = () => {
    counted.current = false;
    setRound((r) => ({ board: Array(9).fill(null), first: r.first === 'X' ? 'O' : 'X' }));
  };
  const play = (i) => {
    if (result || turn !== 'X' || round.board[i]) return;
    const board = [...round.board];
    board[i] = 'X';
    setRound({ ...round, board });
  };
  return (
    <div class="xo">
      <div class="game-status">{xoStatus(result, turn)}</div>
      <div class="xo-board">
        {round.board.map((c, i) => (
          <button type="button" key={i} class={`xo-cell ${result?.line?.includes(i) ? 'win' : ''}`} onClick={() => play(i)}>
            {c ?? ''}
          </button>
        ))}
      </div>
      <div class="game-below">{xoScore(games.xo)}</div>
      <button type="button" class="btn" onClick={again}>
        {result ? 'Play again' : 'Restart'}
      </button>
    </div>
  );
}

function Game2048({ games, setGames, theme }) {
  const [game, setGame] = useState(() => newGame2048(Math.random));
  const start = useRef(null);
  const board = useRef(null);
  const move = (dir) =>
    setGame((g) => {
      const next = play2048(g, dir, Math.random);
      if (next.score > games.best) setGames({ ...games, best: next.score });
      return next;
    });
  useEffect(() => {
    const keys = { ArrowLeft: 'left', ArrowRight: 'right', ArrowUp: 'up', ArrowDown: 'down' };
    const onKey = (e) => {
      if (keys[e.key]) {
        e.preventDefault();
        move(keys[e.key]);
      }
    };
    globalThis.addEventListener?.('keydown', onKey);
    return () => globalThis.removeEventListener?.('keydown', onKey);
  }, [games]);
  const { status, below } = status2048(game, games.best);
  const onDown = (e) => {
    e.stopPropagation();
    start.current = { x: e.clientX, y: e.clientY };
  };
  const onUp = (e) => {
    const s = start.current;
    start.current = null;
    if (!s) return;
    const dx = e.clientX - s.x;
    const dy = e.clientY - s.y;
    if (Math.max(Math.abs(dx), Math.abs(dy)) < 24) return;
    if (Math.abs(dx) > Math.abs(dy)) move(dx > 0 ? 'right' : 'left');
    else move(dy > 0 ? 'down' : 'up');
  };
  return (
    <div class="g2048">
      <div class="game-status">{status}</div>
      <div class="g2048-board" ref={board} data-no-drag="" onPointerDown={onDown} onPointerUp={onUp}>
        {game.board.map((v, i) => (
          <span
            key={i}
            class={`g2048-tile ${v ? '' : 'empty'}`}
            style={v ? { background: mixHex(theme?.surface || '#181a20', theme?.accent || '#1793d1', tileMix(v) / 100) } : undefined}
          >
            {v || ''}
          </span>
        ))}
      </div>
      <div class="game-below">{below}</div>
      <div class="g2048-buttons">
        {[
          ['left', '←'],
          ['up', '↑'],
          ['down', '↓'],
          ['right', '→'],
        ].map(([dir, glyph]) => (
          <button type="button" key={dir} class="btn" aria-label={dir} onClick={() => move(dir)}>
            {glyph}
          </button>
        ))}
        <button type="button" class="btn" onClick={() => setGame(newGame2048(Math.random))}>
          New
        </button>
      </div>
    </div>
  );
}

function Lights() {
  const [state, setState] = useState(() => ({ board: newLights(Math.random), moves: 0 }));
  const press = (i) => {
    if (!state.board.some(Boolean)) return;
    setState((s) => ({ board: pressLight(s.board, i), moves: s.moves + 1 }));
  };
  return (
    <div class="lights">
      <div class="game-status">{lightsStatus(state.board, state.moves)}</div>
      <div class="lights-board">
        {state.board.map((on, i) => (
          <button type="button" key={i} class={`light ${on ? 'on' : ''}`} aria-pressed={on} onClick={() => press(i)} />
        ))}
      </div>
      <div class="game-below">Tap a light: it and its neighbours switch</div>
      <button type="button" class="btn" onClick={() => setState({ board: newLights(Math.random), moves: 0 })}>
        New puzzle
      </button>
    </div>
  );
}

export function Games({ settings }) {
  const [games, setGames] = useStored(k_store.games, loadGames);
  const tabs = [
    ['xo', 'X · O'],
    ['2048', '2048'],
    ['lights', 'Lights'],
  ];
  return (
    <div class="games">
      <div class="toy-tabs" role="tablist">
        {tabs.map(([id, name]) => (
          <button type="button" role="tab" key={id} aria-selected={games.game === id} class={games.game === id ? 'on' : ''} onClick={() => setGames({ ...games, game: id })}>
            {name}
          </button>
        ))}
      </div>
      {games.game === 'xo' && <NoughtsAndCrosses games={games} setGames={setGames} />}
      {games.game === '2048' && <Game2048 games={games} setGames={setGames} theme={settings.theme} />}
      {games.game === 'lights' && <Lights />}
    </div>
  );
}
