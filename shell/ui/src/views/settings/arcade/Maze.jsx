// Maze: the maze on a canvas; the clock starts with the first move and stops while away.

import { useEffect, useRef, useState } from 'preact/hooks';
import { readStore, writeStore } from '../storage.js';
import { tenthsClockText } from './numbers.js';
import * as rules from './rules/maze.js';
import { Board, GameFrame, GameOverlay, StatBox, keyOf, releaseButtonFocus, useBestScore, useCanvasDraw, useGameKeys, usePauseOnLeave } from './shared.js';

const k_sizeKey = 'vyre.arcade.maze.size';
const k_keys = { ArrowUp: 'up', ArrowDown: 'down', ArrowLeft: 'left', ArrowRight: 'right', w: 'up', s: 'down', a: 'left', d: 'right' };

export default function Maze() {
  const [size, setSize] = useState(() => rules.sizeOf(readStore(k_sizeKey)));
  const [best, offer] = useBestScore(`vyre.arcade.maze.${size}`, true);
  const dims = rules.k_sizes[size];
  const [maze, setMaze] = useState(() => rules.carve(dims.cols, dims.rows, Math.random));
  const [, redraw] = useState(0);
  const [paused, setPaused] = useState(false);
  const [result, setResult] = useState(null);
  const pos = useRef(0);
  const visited = useRef(new Set([0]));
  const clock = useRef({ ms: 0, since: null, started: false });
  const swipe = useRef(null);
  const canvas = useRef(null);

  const running = clock.current.started && !paused && !result;
  useEffect(() => {
    if (!running) return undefined;
    clock.current.since = performance.now();
    const id = setInterval(() => {
      if (globalThis.document?.visibilityState === 'hidden' || !globalThis.document?.hasFocus?.()) setPaused(true);
      redraw((n) => n + 1);
    }, 100);
    return () => {
      clearInterval(id);
      clock.current.ms += performance.now() - clock.current.since;
      clock.current.since = null;
    };
  }, [running]);
  usePauseOnLeave(() => clock.current.started && !result && setPaused(true));
  const elapsed = () => (clock.current.ms + (clock.current.since != null ? performance.now() - clock.current.since : 0)) / 1000;

  const fresh = (s = size) => {
    const d = rules.k_sizes[s];
    setMaze(rules.carve(d.cols, d.rows, Math.random));
    pos.current = 0;
    visited.current = new Set([0]);
    clock.current = { ms: 0, since: null, started: false };
    setResult(null);
    setPaused(false);
  };
  const chooseSize = (s) => {
    writeStore(k_sizeKey, s);
    setSize(s);
    fresh(s);
  };
  const go = (dir, run) => {
    if (result) return;
    if (paused) {
      releaseButtonFocus();
      setPaused(false);
    }
    const path = run ? rules.runFrom(maze, pos.current, dir) : [rules.stepFrom(maze, pos.current, dir)].filter((c) => c >= 0);
    if (!path.length) return;
    if (!clock.current.started) clock.current.started = true;
    for (const c of path) visited.current.add(c);
    pos.current = path[path.length - 1];
    if (pos.current === maze.cells.length - 1) {
      const secs = Math.max(0.1, Math.round(elapsed() * 10) / 10);
      setResult({ secs, newBest: offer(secs) });
    }
    redraw((n) => n + 1);
  };

  useGameKeys((e) => {
    const k = keyOf(e);
    const dir = k_keys[k];
    if (dir) {
      go(dir, e.shiftKey);
      return true;
    }
    if (k === 'n') {
      fresh();
      return true;
    }
    if (k === 'p') {
      if (clock.current.started && !result) setPaused(!paused);
      return true;
    }
    if ((k === ' ' || k === 'Enter') && result) {
      fresh();
      return true;
    }
    return false;
  });

  const onDown = (e) => {
    swipe.current = { x: e.clientX, y: e.clientY };
  };
  const onUp = (e) => {
    const from = swipe.current;
    swipe.current = null;
    if (!from) return;
    const dx = e.clientX - from.x;
    const dy = e.clientY - from.y;
    if (Math.max(Math.abs(dx), Math.abs(dy)) >= 20) {
      go(Math.abs(dx) > Math.abs(dy) ? (dx > 0 ? 'right' : 'left') : dy > 0 ? 'down' : 'up', true);
      return;
    }
    // A tap runs towards it from the runner, unless it is within half a cell.
    const rect = e.currentTarget.getBoundingClientRect();
    const cell = rect.width / maze.cols;
    const rx = ((pos.current % maze.cols) + 0.5) * cell;
    const ry = (Math.floor(pos.current / maze.cols) + 0.5) * cell;
    const tx = e.clientX - rect.left - rx;
    const ty = e.clientY - rect.top - ry;
    if (Math.max(Math.abs(tx), Math.abs(ty)) < cell / 2) return;
    go(Math.abs(tx) > Math.abs(ty) ? (tx > 0 ? 'right' : 'left') : ty > 0 ? 'down' : 'up', true);
  };

  useCanvasDraw(canvas, (ctx, width) => {
    const cell = width / maze.cols;
    const accent = getComputedStyle(canvas.current).getPropertyValue('--accent') || '#1793d1';
    ctx.fillStyle = '#0d1020';
    ctx.fillRect(0, 0, width, cell * maze.rows);
    ctx.fillStyle = 'rgba(23, 147, 209, 0.16)';
    for (const c of visited.current) ctx.fillRect((c % maze.cols) * cell, Math.floor(c / maze.cols) * cell, cell, cell);
    ctx.strokeStyle = 'rgba(255,255,255,.7)';
    ctx.lineWidth = Math.max(1.5, cell * 0.08);
    ctx.lineCap = 'round';
    ctx.beginPath();
    maze.cells.forEach((bits, i) => {
      const x = (i % maze.cols) * cell;
      const y = Math.floor(i / maze.cols) * cell;
      if (!(bits & 1)) {
        ctx.moveTo(x, y);
        ctx.lineTo(x + cell, y);
      }
      if (!(bits & 8)) {
        ctx.moveTo(x, y);
        ctx.lineTo(x, y + cell);
      }
      if (!(bits & 2) && i % maze.cols === maze.cols - 1) {
        ctx.moveTo(x + cell, y);
        ctx.lineTo(x + cell, y + cell);
      }
      if (!(bits & 4) && Math.floor(i / maze.cols) === maze.rows - 1) {
        ctx.moveTo(x, y + cell);
        ctx.lineTo(x + cell, y + cell);
      }
    });
    ctx.stroke();
    const last = maze.cells.length - 1;
    ctx.fillStyle = '#ff6b6b';
    ctx.fillRect((last % maze.cols) * cell + cell * 0.3, Math.floor(last / maze.cols) * cell + cell * 0.2, cell * 0.4, cell * 0.3);
    ctx.fillStyle = accent;
    ctx.beginPath();
    ctx.arc(((pos.current % maze.cols) + 0.5) * cell, (Math.floor(pos.current / maze.cols) + 0.5) * cell, cell * 0.3, 0, Math.PI * 2);
    ctx.fill();
  });

  const sizeName = size.toUpperCase();
  const stats = [<StatBox key="t" label="Time" value={tenthsClockText(result ? result.secs : elapsed())} accent />, <StatBox key="b" label="Best" value={best > 0 ? tenthsClockText(best) : '–'} />];
  const actions = [...Object.keys(rules.k_sizes).map((s) => ({ label: s.toUpperCase(), on: size === s, onClick: () => chooseSize(s) })), { label: 'New maze', onClick: () => fresh() }];
  return (
    <GameFrame title="Maze" stats={stats} actions={actions} hint="Swipe, tap or use the arrows to run to the next turn · ← ↑ ↓ → step (Shift runs) · the clock starts on your first move">
      <Board aspect={maze.cols / maze.rows} maxWidth={760} onPointerDown={onDown} onPointerUp={onUp}>
        <canvas ref={canvas} />
        {paused ? (
          <GameOverlay
            title="Paused"
            subtitle="The clock is stopped."
            buttons={[
              {
                label: 'Resume',
                onClick: () => {
                  releaseButtonFocus();
                  setPaused(false);
                },
              },
            ]}
          />
        ) : null}
        {result ? (
          <GameOverlay
            title={result.newBest ? 'New best!' : "You're out!"}
            subtitle={`${tenthsClockText(result.secs)} on ${sizeName}${result.newBest ? '' : ` · best ${tenthsClockText(best)}`}`}
            buttons={[{ label: 'Next maze', onClick: () => fresh() }]}
          />
        ) : null}
      </Board>
      <div class="arcade-actions">
        {[
          ['up', 'Up', '↑'],
          ['left', 'Left', '←'],
          ['down', 'Down', '↓'],
          ['right', 'Right', '→'],
        ].map(([dir, name, mark]) => (
          <button type="button" key={dir} class="chip" aria-label={name} onClick={() => go(dir, true)}>
            {mark}
          </button>
        ))}
      </div>
    </GameFrame>
  );
}
