// Bricks: paddle, balls and capsules on a canvas.

import { useRef } from 'preact/hooks';
import * as rules from './rules/bricks.js';
import { ageMarks, advanceFrame } from './stepper.js';
import { Board, GameFrame, GameOverlay, StatBox, fieldX, keyOf, releaseSteer, useBestScore, useCanvasDraw, useFrameLoop, useGameKeys, useRedrawOn, useRound, beginField, playOrPause, pressSteer, steerOf } from './shared.js';

export default function Bricks() {
  const [best, offer] = useBestScore('vyre.arcade.bricks');
  const { phase, setPhase, phaseRef, game, newBest, setNewBest, start, pause } = useRound(() => rules.newGame(), () => {
    bursts.current = [];
  });
  const redrawOn = useRedrawOn();
  const input = useRef({ left: false, right: false, pointer: null });
  const bursts = useRef([]);
  const canvas = useRef(null);

  useFrameLoop(phase === 'play', (dt) => {
    const g = game.current;
    const i = input.current;
    advanceFrame(
      dt,
      (h) => {
        if (g.over) return;
        for (const ev of rules.step(g, h, { move: steerOf(i), pointer: i.pointer }, Math.random)) {
          if (ev.kind === 'brick') bursts.current.push({ ...ev, t: 0.4 });
        }
      },
      { subStep: rules.k_subStep },
    );
    i.pointer = null;
    bursts.current = ageMarks(bursts.current, dt);
    if (g.over) {
      setNewBest(offer(g.score));
      setPhase('over');
    }
    const line = `${g.score}/${g.level}/${g.lives}`;
    redrawOn(line);
  });

  const launchOrStart = () => {
    if (phaseRef.current !== 'play') start();
    else rules.launch(game.current, Math.random);
  };
  useGameKeys(
    (e) => {
      if (pressSteer(input, e)) return true;
      const k = keyOf(e);
      if (k === ' ' || k === 'ArrowUp' || k === 'w') {
        if (e.repeat) return true;
        const p = phaseRef.current;
        if (p === 'play' && rules.waiting(game.current)) rules.launch(game.current, Math.random);
        else if (p === 'play' && k === ' ') pause();
        else if (p !== 'play') start();
        return true;
      }
      if (k === 'p') return playOrPause(phaseRef, start, pause);
      return false;
    },
    (e) => releaseSteer(input, e),
  );

  useCanvasDraw(canvas, (ctx, width) => {
    const g = game.current;
    beginField(ctx, width, rules.k_width, rules.k_height, ['#141a2e', '#0a0d18']);
    for (const b of g.bricks) {
      ctx.fillStyle = rules.k_rowColours[b.r % 8];
      ctx.globalAlpha = b.hits > 1 ? 1 : 0.88;
      ctx.beginPath();
      ctx.roundRect(b.x, b.y, b.w, b.h, 3);
      ctx.fill();
      if (b.hits > 1) {
        ctx.strokeStyle = '#fff';
        ctx.lineWidth = 1.5;
        ctx.stroke();
      }
    }
    ctx.globalAlpha = 1;
    for (const c of g.capsules) {
      const info = rules.k_capsules[c.kind];
      ctx.fillStyle = info.colour;
      ctx.beginPath();
      ctx.roundRect(c.x - 13, c.y - 7, 26, 14, 7);
      ctx.fill();
      ctx.fillStyle = '#fff';
      ctx.font = '700 10px Inter, sans-serif';
      ctx.textAlign = 'center';
      ctx.textBaseline = 'middle';
      ctx.fillText(info.label, c.x, c.y + 0.5);
    }
    for (const b of bursts.current) {
      ctx.globalAlpha = b.t / 0.4;
      ctx.fillStyle = b.colour;
      for (let k = 0; k < 6; k += 1) {
        const a = (k / 6) * Math.PI * 2;
        const r = (0.4 - b.t) * 60;
        ctx.fillRect(b.x + Math.cos(a) * r - 1.5, b.y + Math.sin(a) * r - 1.5, 3, 3);
      }
    }
    ctx.globalAlpha = 1;
    const p = g.paddle;
    ctx.fillStyle = getComputedStyle(canvas.current).getPropertyValue('--accent') || '#1793d1';
    ctx.beginPath();
    ctx.roundRect(p.x - p.w / 2, 336, p.w, 9, 4.5);
    ctx.fill();
    ctx.fillStyle = '#fff';
    for (const b of g.balls) {
      ctx.beginPath();
      ctx.arc(b.x, b.y, rules.k_radius, 0, Math.PI * 2);
      ctx.fill();
    }
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    if (g.banner > 0) {
      ctx.font = '700 26px Inter, sans-serif';
      ctx.fillText(`Level ${g.level}`, rules.k_width / 2, 250);
    }
    if (phaseRef.current === 'play' && rules.waiting(g)) {
      ctx.font = '500 13px Inter, sans-serif';
      ctx.fillStyle = 'rgba(255,255,255,.75)';
      ctx.fillText('Click or press Space to launch', rules.k_width / 2, 290);
    }
    ctx.restore();
  });

  const g = game.current;
  const stats = [
    <StatBox key="s" label="Score" value={g.score} accent />,
    <StatBox key="b" label="Best" value={Math.max(best, phase === 'over' ? g.score : 0)} />,
    <StatBox key="l" label="Level" value={g.level} />,
    <StatBox key="v" label="Lives" value={'♥'.repeat(Math.max(0, g.lives))} />,
  ];
  return (
    <GameFrame title="Bricks" stats={stats} hint="Move the mouse or ← → to steer · click or Space to launch · P to pause">
      <Board
        aspect={4 / 3}
        maxWidth={620}
        data-phase={phase}
        onPointerMove={(e) => (input.current.pointer = fieldX(e, rules.k_width))}
        onClick={() => phaseRef.current === 'play' && launchOrStart()}
      >
        <canvas ref={canvas} />
        {phase === 'ready' ? (
          <GameOverlay title="Bricks" subtitle="Clear the wall. Catch the falling capsules for a little help." buttons={[{ label: 'Play', onClick: start }]} />
        ) : null}
        {phase === 'paused' ? <GameOverlay title="Paused" buttons={[{ label: 'Resume', onClick: start }]} /> : null}
        {phase === 'over' ? (
          <GameOverlay title={newBest ? 'New best!' : 'Game over'} subtitle={`Score ${g.score} · level ${g.level}`} buttons={[{ label: 'Play again', onClick: start }]} />
        ) : null}
      </Board>
    </GameFrame>
  );
}
