// Blocks: the well, the held piece and the next three on a canvas.

import { useRef } from 'preact/hooks';
import * as rules from './rules/blocks.js';
import { Board, GameFrame, GameOverlay, StatBox, keyOf, useBestScore, useCanvasDraw, useFrameLoop, useGameKeys, useRedrawOn, useRound } from './shared.js';

const k_panel = 5;

function drawCell(ctx, x, y, size, colour, alpha = 1) {
  ctx.globalAlpha = alpha;
  ctx.fillStyle = colour;
  ctx.fillRect(x + 1, y + 1, size - 2, size - 2);
  ctx.fillStyle = 'rgba(255,255,255,.18)';
  ctx.fillRect(x + 1, y + 1, size - 2, 3);
  ctx.globalAlpha = 1;
}

function drawMini(ctx, type, x, y, size, alpha) {
  const m = rules.k_pieces[type].m;
  m.forEach((row, r) => row.forEach((v, c) => v && drawCell(ctx, x + c * size, y + r * size, size, rules.k_pieces[type].colour, alpha)));
}

export default function Blocks() {
  const [best, offer] = useBestScore('vyre.arcade.blocks');
  const { phase, setPhase, phaseRef, game, newBest, setNewBest, start, pause } = useRound(() => rules.newGame(Math.random), () => {
    refresh();
  });
  const redrawOn = useRedrawOn();
  const canvas = useRef(null);

  const refresh = () => {
    const g = game.current;
    const line = `${g.score}/${g.lines}/${g.level}`;
    redrawOn(line);
  };
  const check = () => {
    if (game.current.over && phaseRef.current === 'play') {
      setNewBest(offer(game.current.score));
      setPhase('over');
    }
    refresh();
  };

  useFrameLoop(phase === 'play', (dt) => {
    rules.advance(game.current, Math.min(dt, 0.05) * 1000, Math.random);
    check();
  });

  useGameKeys((e) => {
    const k = keyOf(e);
    const p = phaseRef.current;
    if (p !== 'play') {
      if (k === ' ' || k === 'ArrowUp' || k === 'w' || (k === 'p' && p === 'paused')) {
        if (!e.repeat) start();
        return true;
      }
      return ['ArrowLeft', 'ArrowRight', 'ArrowDown', 'a', 'd', 's', 'x', 'z', 'c', 'Shift'].includes(k);
    }
    const g = game.current;
    const once = (act) => {
      if (!e.repeat && !g.clearing) act();
      return true;
    };
    let used = true;
    if (k === 'ArrowLeft' || k === 'a') rules.shift(g, -1);
    else if (k === 'ArrowRight' || k === 'd') rules.shift(g, 1);
    else if (k === 'ArrowDown' || k === 's') rules.softDrop(g);
    else if (k === 'ArrowUp' || k === 'w' || k === 'x') once(() => rules.turn(g, true));
    else if (k === 'z') once(() => rules.turn(g, false));
    else if (k === ' ') once(() => rules.hardDrop(g, Math.random));
    else if (k === 'c' || k === 'Shift') once(() => rules.hold(g, Math.random));
    else if (k === 'p') once(pause);
    else used = false;
    check();
    return used;
  });

  useCanvasDraw(canvas, (ctx, width, height) => {
    const g = game.current;
    const size = width / (rules.k_cols + k_panel);
    const wellW = size * rules.k_cols;
    ctx.fillStyle = '#0c0f1a';
    ctx.fillRect(0, 0, wellW, height);
    ctx.strokeStyle = 'rgba(255,255,255,.04)';
    for (let c = 1; c < rules.k_cols; c += 1) {
      ctx.beginPath();
      ctx.moveTo(c * size, 0);
      ctx.lineTo(c * size, height);
      ctx.stroke();
    }
    const flash = g.clearing ? new Set(g.clearing.rows) : null;
    g.well.forEach((row, r) =>
      row.forEach((v, c) => {
        if (!v) return;
        if (flash?.has(r)) drawCell(ctx, c * size, r * size, size, '#ffffff', Math.max(0, 1 - g.clearing.ms / 200));
        else drawCell(ctx, c * size, r * size, size, rules.k_pieces[v].colour);
      }),
    );
    if (g.piece && !g.over) {
      const { m, x, y, type } = g.piece;
      const gy = rules.ghostY(g);
      ctx.strokeStyle = rules.k_pieces[type].colour;
      m.forEach((row, r) =>
        row.forEach((v, c) => {
          if (!v) return;
          ctx.globalAlpha = 0.45;
          ctx.strokeRect((x + c) * size + 1.5, (gy + r) * size + 1.5, size - 3, size - 3);
          ctx.globalAlpha = 1;
          if (y + r >= 0) drawCell(ctx, (x + c) * size, (y + r) * size, size, rules.k_pieces[type].colour);
        }),
      );
    }
    ctx.fillStyle = 'rgba(255,255,255,.55)';
    ctx.font = `600 ${Math.round(size * 0.5)}px Inter, sans-serif`;
    ctx.textAlign = 'left';
    const px = wellW + size * 0.5;
    const mini = size * 0.8;
    ctx.fillText('HOLD', px, size * 0.8);
    if (g.hold) drawMini(ctx, g.hold, px, size * 1.2, mini, g.canHold ? 1 : 0.35);
    ctx.fillStyle = 'rgba(255,255,255,.55)';
    ctx.fillText('NEXT', px, size * 5);
    g.queue.slice(0, 3).forEach((type, i) => drawMini(ctx, type, px, size * (5.4 + i * 3.2), mini, 1));
  });

  const g = game.current;
  const stats = [
    <StatBox key="s" label="Score" value={g.score} accent />,
    <StatBox key="b" label="Best" value={best} />,
    <StatBox key="l" label="Lines" value={g.lines} />,
    <StatBox key="v" label="Level" value={g.level} />,
  ];
  return (
    <GameFrame title="Blocks" stats={stats} hint="← → move · ↑ or X rotate (Z the other way) · ↓ soft drop · Space hard drop · C hold · P pause">
      <Board aspect={3 / 4} maxWidth={420} data-phase={phase}>
        <canvas ref={canvas} />
        {phase === 'ready' ? <GameOverlay title="Blocks" subtitle="Fill whole rows to clear them. It gets faster every 10 lines." buttons={[{ label: 'Play', onClick: start }]} /> : null}
        {phase === 'paused' ? <GameOverlay title="Paused" buttons={[{ label: 'Resume', onClick: start }]} /> : null}
        {phase === 'over' ? (
          <GameOverlay title={newBest ? 'New best!' : 'Game over'} subtitle={`Score ${g.score} · ${g.lines} lines · level ${g.level}`} buttons={[{ label: 'Play again', onClick: start }]} />
        ) : null}
      </Board>
    </GameFrame>
  );
}
