// Stack: one button, the tower on a canvas; no pause.

import { useRef, useState } from 'preact/hooks';
import * as rules from './rules/stack.js';
import { Board, GameFrame, GameOverlay, StatBox, releaseButtonFocus, useBestScore, useCanvasDraw, useFrameLoop, useGameKeys, usePhase, beginField } from './shared.js';

function box(ctx, x, y, w, hue) {
  ctx.fillStyle = `hsl(${hue} 62% 46%)`;
  ctx.fillRect(x, y, w, rules.k_blockH);
  ctx.fillStyle = `hsl(${hue} 70% 62%)`;
  ctx.beginPath();
  ctx.moveTo(x, y);
  ctx.lineTo(x + 9, y - 9);
  ctx.lineTo(x + w + 9, y - 9);
  ctx.lineTo(x + w, y);
  ctx.fill();
  ctx.fillStyle = `hsl(${hue} 60% 36%)`;
  ctx.beginPath();
  ctx.moveTo(x + w, y);
  ctx.lineTo(x + w + 9, y - 9);
  ctx.lineTo(x + w + 9, y + rules.k_blockH - 9);
  ctx.lineTo(x + w, y + rules.k_blockH);
  ctx.fill();
}

export default function Stack() {
  const [best, offer] = useBestScore('vyre.arcade.stack');
  const [phase, setPhase, phaseRef] = usePhase();
  const [height, setHeight] = useState(0);
  const [newBest, setNewBest] = useState(false);
  const [note, setNote] = useState(null);
  const game = useRef(rules.newGame(Math.random));
  const fx = useRef({ view: 0, endIn: 0, noteIn: 0, cutY: 0, cutT: 0, fallY: 0 });
  const canvas = useRef(null);

  const start = () => {
    releaseButtonFocus();
    game.current = rules.newGame(Math.random);
    fx.current = { view: 0, endIn: 0, noteIn: 0, cutY: 0, cutT: 0, fallY: 0 };
    setHeight(0);
    setNewBest(false);
    setNote(null);
    setPhase('play');
  };
  const dropNow = () => {
    const g = game.current;
    if (phaseRef.current !== 'play' || g.over) return;
    const what = rules.drop(g);
    setHeight(g.height);
    if (what === 'perfect') {
      setNote(g.streak >= 2 ? `Perfect ×${g.streak}` : 'Perfect!');
      fx.current.noteIn = 0.9;
    } else if (what === 'cut') fx.current.cutT = 0;
    else {
      setNewBest(offer(g.height));
      fx.current.endIn = rules.k_endMs / 1000;
      fx.current.fallY = 0;
      setPhase('falling');
    }
  };

  useFrameLoop(phase === 'play' || phase === 'falling', (dt) => {
    const h = Math.min(dt, 0.05);
    const g = game.current;
    const f = fx.current;
    if (phaseRef.current === 'falling') {
      f.fallY += 600 * h;
      f.endIn -= h;
      if (f.endIn <= 0) setPhase('over');
      return;
    }
    rules.move(g, h);
    f.cutT += h;
    if (f.noteIn > 0) {
      f.noteIn -= h;
      if (f.noteIn <= 0) setNote(null);
    }
    const towerTop = g.tower.length * rules.k_blockH;
    const want = Math.max(0, towerTop - rules.k_height * 0.55);
    f.view += (want - f.view) * Math.min(1, 6 * h);
  });

  useGameKeys((e) => {
    if (e.key !== ' ' && e.key !== 'Enter' && e.key !== 'ArrowDown') return false;
    if (e.repeat) return true;
    if (phaseRef.current === 'play') dropNow();
    else if (phaseRef.current !== 'falling') start();
    return true;
  });

  useCanvasDraw(canvas, (ctx, width) => {
    const g = game.current;
    const f = fx.current;
    beginField(ctx, width, rules.k_width, rules.k_height, [`hsl(${rules.hueOf(g, g.tower.length)} 40% 18%)`, '#0b0d18']);
    const yOf = (n) => rules.k_height - 40 - (n + 1) * rules.k_blockH + f.view;
    g.tower.forEach((b, n) => box(ctx, b.x, yOf(n), b.w, rules.hueOf(g, n)));
    if (g.moving) box(ctx, g.moving.x, yOf(g.tower.length), g.moving.w, rules.hueOf(g, g.tower.length));
    if (g.cut && f.cutT < 0.8) {
      ctx.globalAlpha = 1 - f.cutT / 0.8;
      box(ctx, g.cut.x, yOf(g.tower.length - 1) + f.cutT * f.cutT * 500, g.cut.w, rules.hueOf(g, g.tower.length - 1));
      ctx.globalAlpha = 1;
    }
    if (g.falling) box(ctx, g.falling.x, yOf(g.tower.length) + f.fallY, g.falling.w, rules.hueOf(g, g.tower.length));
    if (phaseRef.current !== 'ready') {
      ctx.fillStyle = 'rgba(255,255,255,.92)';
      ctx.font = '800 44px Inter, sans-serif';
      ctx.textAlign = 'center';
      ctx.fillText(String(g.height), rules.k_width / 2, 70);
    }
    ctx.restore();
  });

  const stats = [<StatBox key="h" label="Height" value={height} accent />, <StatBox key="b" label="Best" value={best} />];
  return (
    <GameFrame title="Stack" stats={stats} hint="Click or press Space to drop · land it perfectly to keep its size (three in a row grows it back)">
      <Board aspect={3 / 4} maxWidth={380} data-phase={phase} onPointerDown={dropNow}>
        <canvas ref={canvas} />
        {note ? <div class="arcade-board-note">{note}</div> : null}
        {phase === 'ready' ? <GameOverlay title="Stack" subtitle="Build the tallest tower you can. Overhangs get sliced off." buttons={[{ label: 'Play', onClick: start }]} /> : null}
        {phase === 'over' ? (
          <GameOverlay title={newBest ? 'New best!' : 'Tower complete'} subtitle={`Height ${height} · best ${Math.max(best, height)}`} buttons={[{ label: 'Build again', onClick: start }]} />
        ) : null}
      </Board>
    </GameFrame>
  );
}
