// Meteors: the ship, its shots and the rocks on a canvas.

import { useRef } from 'preact/hooks';
import * as rules from './rules/meteors.js';
import { ageMarks, advanceFrame } from './stepper.js';
import { Board, GameFrame, GameOverlay, StatBox, fieldX, keyOf, releaseSteer, useBestScore, useCanvasDraw, useFrameLoop, useGameKeys, useRedrawOn, useRound, beginField, playOrPause, pressSteer, steerOf } from './shared.js';

const k_stars = Array.from({ length: 70 }, (_, i) => ({ x: (i * 97.3) % 480, y: (i * 61.7) % 360, v: 8 + (i % 5) * 6 }));

export default function Meteors() {
  const [best, offer] = useBestScore('vyre.arcade.meteors');
  const { phase, setPhase, phaseRef, game, newBest, setNewBest, start, pause } = useRound(() => rules.newGame(), () => {
    bursts.current = [];
  });
  const redrawOn = useRedrawOn();
  const input = useRef({ left: false, right: false, target: null });
  const bursts = useRef([]);
  const canvas = useRef(null);

  useFrameLoop(phase === 'play', (dt) => {
    const g = game.current;
    const i = input.current;
    advanceFrame(dt, (h) => {
      if (g.over) return;
      for (const ev of rules.step(g, h, { move: steerOf(i), target: i.target }, Math.random)) bursts.current.push({ ...ev, t: 0.45 });
    });
    bursts.current = ageMarks(bursts.current, dt);
    if (g.over) {
      setNewBest(offer(g.score));
      setPhase('over');
    }
    const line = `${g.score}/${rules.waveOf(g.clock)}/${g.lives}`;
    redrawOn(line);
  });

  useGameKeys(
    (e) => {
      if (pressSteer(input, e)) {
        input.current.target = null;
        if (phaseRef.current !== 'play') start();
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
    beginField(ctx, width, rules.k_width, rules.k_height);
    if (g.shake > 0) ctx.translate((Math.random() - 0.5) * 8, (Math.random() - 0.5) * 8);
    ctx.fillStyle = '#070a16';
    ctx.fillRect(-10, -10, rules.k_width + 20, rules.k_height + 20);
    ctx.fillStyle = 'rgba(255,255,255,.55)';
    for (const st of k_stars) ctx.fillRect(st.x, (st.y + g.clock * st.v) % rules.k_height, 1.4, 1.4);
    ctx.strokeStyle = '#c9c3b6';
    ctx.fillStyle = '#4a4740';
    ctx.lineWidth = 1.6;
    for (const r of g.rocks) {
      ctx.beginPath();
      r.corners.forEach((k, i) => {
        const a = r.angle + (i / 9) * Math.PI * 2;
        const x = r.x + Math.cos(a) * r.r * k;
        const y = r.y + Math.sin(a) * r.r * k;
        if (i) ctx.lineTo(x, y);
        else ctx.moveTo(x, y);
      });
      ctx.closePath();
      ctx.fill();
      ctx.stroke();
    }
    ctx.fillStyle = '#ffd166';
    for (const sh of g.shots) ctx.fillRect(sh.x - 1.5, sh.y - 6, 3, 10);
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    ctx.font = '700 11px Inter, sans-serif';
    for (const p of g.powers) {
      const info = rules.k_powers[p.kind];
      ctx.fillStyle = info.colour;
      ctx.shadowColor = info.colour;
      ctx.shadowBlur = 10;
      ctx.beginPath();
      ctx.arc(p.x, p.y, 9, 0, Math.PI * 2);
      ctx.fill();
      ctx.shadowBlur = 0;
      ctx.fillStyle = '#fff';
      ctx.fillText(info.label, p.x, p.y + 0.5);
    }
    for (const b of bursts.current) {
      ctx.globalAlpha = b.t / 0.45;
      ctx.fillStyle = '#ffb36b';
      for (let k = 0; k < 8; k += 1) {
        const a = (k / 8) * Math.PI * 2;
        const d = (0.45 - b.t) * 70;
        ctx.fillRect(b.x + Math.cos(a) * d - 1.5, b.y + Math.sin(a) * d - 1.5, 3, 3);
      }
    }
    ctx.globalAlpha = g.safe > 0 && Math.floor(g.clock * 10) % 2 ? 0.3 : 1;
    const x = g.ship.x;
    ctx.fillStyle = getComputedStyle(canvas.current).getPropertyValue('--accent') || '#1793d1';
    ctx.beginPath();
    ctx.moveTo(x, rules.k_shipY - 12);
    ctx.lineTo(x + 10, rules.k_shipY + 9);
    ctx.lineTo(x, rules.k_shipY + 4);
    ctx.lineTo(x - 10, rules.k_shipY + 9);
    ctx.closePath();
    ctx.fill();
    if (g.shield) {
      ctx.strokeStyle = '#4dd0c8';
      ctx.beginPath();
      ctx.arc(x, rules.k_shipY, 16, 0, Math.PI * 2);
      ctx.stroke();
    }
    ctx.globalAlpha = 1;
    const bars = [[g.rapid, '#ff9f43'], [g.spread, '#4d96ff']].filter(([t]) => t > 0);
    bars.forEach(([t, colour], k) => {
      ctx.fillStyle = colour;
      ctx.fillRect(10, rules.k_height - 8 - k * 5, (t / 8) * 120, 3);
    });
    ctx.restore();
  });

  const g = game.current;
  const stats = [
    <StatBox key="s" label="Score" value={g.score} accent />,
    <StatBox key="b" label="Best" value={best} />,
    <StatBox key="w" label="Wave" value={rules.waveOf(g.clock)} />,
    <StatBox key="l" label="Lives" value={'♥'.repeat(Math.max(0, g.lives))} />,
  ];
  return (
    <GameFrame title="Meteors" stats={stats} hint="Move the mouse or ← → to steer · the ship fires by itself · big rocks split · Space to pause">
      <Board aspect={4 / 3} maxWidth={620} data-phase={phase} onPointerMove={(e) => (input.current.target = fieldX(e, rules.k_width))}>
        <canvas ref={canvas} />
        {phase === 'ready' ? <GameOverlay title="Meteors" subtitle="Break the rocks before they reach you. Catch the glowing power-ups." buttons={[{ label: 'Play', onClick: start }]} /> : null}
        {phase === 'paused' ? <GameOverlay title="Paused" buttons={[{ label: 'Resume', onClick: start }]} /> : null}
        {phase === 'over' ? (
          <GameOverlay title={newBest ? 'New best!' : 'Game over'} subtitle={`Score ${g.score} · wave ${rules.waveOf(g.clock)}`} buttons={[{ label: 'Play again', onClick: start }]} />
        ) : null}
      </Board>
    </GameFrame>
  );
}
