// Sky Hop: the hopper and the platforms on a canvas.

import { useRef, useState } from 'preact/hooks';
import * as rules from './rules/skyhop.js';
import { advanceFrame } from './stepper.js';
import { Board, GameFrame, GameOverlay, StatBox, fieldX, keyOf, releaseSteer, useBestScore, useCanvasDraw, useFrameLoop, useGameKeys, useRound, beginField, playOrPause, pressSteer, steerOf } from './shared.js';

export default function SkyHop() {
  const [best, offer] = useBestScore('vyre.arcade.skyhop');
  const { phase, setPhase, phaseRef, game, newBest, setNewBest, start, pause } = useRound(() => rules.newGame(Math.random), () => {
    setHeight(0);
  });
  const [height, setHeight] = useState(0);
  const input = useRef({ left: false, right: false, pointer: null });
  const canvas = useRef(null);

  useFrameLoop(phase === 'play', (dt) => {
    const g = game.current;
    const i = input.current;
    advanceFrame(
      dt,
      (h) => {
        if (!g.over) rules.step(g, h, { move: steerOf(i), pointer: i.pointer }, Math.random);
      },
      { subStep: rules.k_subStep },
    );
    if (g.height !== height) setHeight(g.height);
    if (g.over) {
      setNewBest(offer(g.height));
      setPhase('over');
    }
  });

  useGameKeys(
    (e) => {
      if (pressSteer(input, e)) {
        input.current.pointer = null;
        if (phaseRef.current === 'ready') start();
        return true;
      }
      const k = keyOf(e);
      if (k === ' ' || k === 'p') return e.repeat || playOrPause(phaseRef, start, pause);
      return false;
    },
    (e) => releaseSteer(input, e),
  );

  useCanvasDraw(canvas, (ctx, width) => {
    const g = game.current;
    const accent = getComputedStyle(canvas.current).getPropertyValue('--accent') || '#1793d1';
    const s = beginField(ctx, width, rules.k_width, rules.k_height, ['#0a0f2a', '#1e2a55']);
    ctx.fillStyle = 'rgba(255,255,255,.5)';
    for (let k = 0; k < 50; k += 1) ctx.fillRect((k * 73.1) % 360, (((k * 131.7 - g.viewTop * 0.3) % 520) + 520) % 520, 1.3, 1.3);
    ctx.translate(0, -g.viewTop);
    for (const p of g.platforms) {
      if (p.kind === 'crumble') {
        ctx.fillStyle = '#b9875a';
        const drop = p.broken !== undefined ? (0.6 - p.broken) * 80 : 0;
        ctx.fillRect(p.x, p.y + drop, rules.k_platW / 2 - 1, rules.k_platH);
        ctx.fillRect(p.x + rules.k_platW / 2 + 1, p.y + drop * 1.3, rules.k_platW / 2 - 1, rules.k_platH);
        continue;
      }
      ctx.fillStyle = p.kind === 'moving' ? '#4dd0c8' : accent;
      ctx.beginPath();
      ctx.roundRect(p.x, p.y, rules.k_platW, rules.k_platH, 5);
      ctx.fill();
      if (p.spring) {
        ctx.fillStyle = '#ffd166';
        ctx.fillRect(p.x + rules.k_platW / 2 - 7, p.y - 7, 14, 7);
      }
    }
    ctx.fillStyle = '#fff';
    for (const dx of [0, -386, 386]) {
      ctx.beginPath();
      ctx.arc(g.x + dx, g.y, rules.k_radius, 0, Math.PI * 2);
      ctx.fill();
    }
    ctx.restore();
    if (phaseRef.current === 'play') {
      ctx.save();
      ctx.scale(s, s);
      ctx.fillStyle = 'rgba(255,255,255,.9)';
      ctx.font = '800 34px Inter, sans-serif';
      ctx.textAlign = 'center';
      ctx.fillText(String(g.height), rules.k_width / 2, 50);
      ctx.restore();
    }
  });

  const stats = [<StatBox key="h" label="Height" value={height} accent />, <StatBox key="b" label="Best" value={best} />];
  return (
    <GameFrame title="Sky Hop" stats={stats} hint="Move the mouse or ← → to steer · the sides wrap around · springs launch you · brown platforms crumble · Space to pause">
      <Board aspect={360 / 520} maxWidth={380} data-phase={phase} onPointerMove={(e) => (input.current.pointer = fieldX(e, rules.k_width))}>
        <canvas ref={canvas} />
        {phase === 'ready' ? <GameOverlay title="Sky Hop" subtitle="Bounce as high as you can. Don't fall off the bottom." buttons={[{ label: 'Play', onClick: start }]} /> : null}
        {phase === 'paused' ? <GameOverlay title="Paused" buttons={[{ label: 'Resume', onClick: start }]} /> : null}
        {phase === 'over' ? (
          <GameOverlay title={newBest ? 'New best!' : 'You fell'} subtitle={`Height ${height} · best ${Math.max(best, height)}`} buttons={[{ label: 'Try again', onClick: start }]} />
        ) : null}
      </Board>
    </GameFrame>
  );
}
