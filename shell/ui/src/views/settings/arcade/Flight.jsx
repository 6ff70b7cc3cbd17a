// Night Flight: one button, towers on a canvas.

import { useRef, useState } from 'preact/hooks';
import * as rules from './rules/flight.js';
import { advanceFrame } from './stepper.js';
import { Board, GameFrame, GameOverlay, StatBox, keyOf, releaseButtonFocus, useBestScore, useCanvasDraw, useFrameLoop, useGameKeys, usePauseOnLeave, usePhase, beginField } from './shared.js';

const k_aspect = 16 / 10;
const k_width = rules.k_height * k_aspect;

export default function Flight() {
  const [best, offer] = useBestScore('vyre.arcade.flight');
  const [phase, setPhase, phaseRef] = usePhase();
  const [score, setScore] = useState(0);
  const [newBest, setNewBest] = useState(false);
  const game = useRef(rules.newGame(k_width));
  const endedAt = useRef(-Infinity);
  const clock = useRef(0);
  const canvas = useRef(null);

  const start = () => {
    releaseButtonFocus();
    const p = phaseRef.current;
    if (p === 'paused') {
      setPhase('play');
      rules.flap(game.current);
      return;
    }
    if (p === 'over' && performance.now() - endedAt.current < rules.k_restartMs) return;
    if (p === 'falling') return;
    game.current = rules.newGame(k_width);
    setScore(0);
    setNewBest(false);
    setPhase('play');
    rules.flap(game.current);
  };
  const pause = () => phaseRef.current === 'play' && setPhase('paused');
  usePauseOnLeave(pause);

  useFrameLoop(phase === 'play' || phase === 'falling' || phase === 'ready', (dt) => {
    clock.current += Math.min(dt, 0.05);
    if (phaseRef.current === 'ready') return;
    const g = game.current;
    advanceFrame(dt, (h) => {
      if (g.state === 'down') return;
      const what = rules.step(g, h, Math.random);
      if (what === 'score') setScore(g.score);
      if (what === 'crash') {
        setNewBest(offer(g.score));
        setPhase('falling');
      }
      if (what === 'down') {
        endedAt.current = performance.now();
        setPhase('over');
      }
    });
  });

  const press = () => {
    const p = phaseRef.current;
    if (p === 'play') rules.flap(game.current);
    else start();
  };
  useGameKeys((e) => {
    const k = keyOf(e);
    if (k === ' ' || k === 'ArrowUp' || k === 'w') {
      if (!e.repeat) press();
      return true;
    }
    if (k === 'p') {
      if (phaseRef.current === 'play') pause();
      else if (phaseRef.current === 'paused') start();
      return true;
    }
    return false;
  });

  useCanvasDraw(canvas, (ctx, width) => {
    const g = game.current;
    beginField(ctx, width, k_width, rules.k_height, ['#0b1030', '#27325e']);
    ctx.fillStyle = 'rgba(255,255,255,.6)';
    for (let i = 0; i < 40; i += 1) {
      const x = (((i * 137.5 - clock.current * 8) % k_width) + k_width) % k_width;
      ctx.fillRect(x, (i * 53) % 300, 1.5, 1.5);
    }
    ctx.fillStyle = '#3b4a7a';
    for (const t of g.towers) {
      ctx.fillRect(t.x, 0, rules.k_towerWidth, t.top);
      ctx.fillRect(t.x, t.bottom, rules.k_towerWidth, rules.k_ground - t.bottom);
      ctx.fillStyle = '#ffd166';
      for (let y = 10; y < t.top - 8; y += 22) ctx.fillRect(t.x + 10, y, 6, 8);
      for (let y = t.bottom + 12; y < rules.k_ground - 8; y += 22) ctx.fillRect(t.x + 34, y, 6, 8);
      ctx.fillStyle = '#3b4a7a';
    }
    ctx.fillStyle = '#141a33';
    ctx.fillRect(0, rules.k_ground, k_width, rules.k_height - rules.k_ground);
    const bob = phaseRef.current === 'ready' ? Math.sin(clock.current * 4) * 6 : 0;
    const y = g.y + bob;
    ctx.fillStyle = '#ffd166';
    ctx.beginPath();
    ctx.arc(g.birdX, y, rules.k_radius, 0, Math.PI * 2);
    ctx.fill();
    ctx.fillStyle = '#ff9f43';
    ctx.beginPath();
    ctx.moveTo(g.birdX + 8, y - 2);
    ctx.lineTo(g.birdX + 15, y + 1);
    ctx.lineTo(g.birdX + 8, y + 4);
    ctx.fill();
    ctx.strokeStyle = '#1b1b2f';
    ctx.fillStyle = '#1b1b2f';
    if (g.state === 'play') {
      ctx.beginPath();
      ctx.arc(g.birdX + 3, y - 3, 1.8, 0, Math.PI * 2);
      ctx.fill();
    } else {
      ctx.lineWidth = 1.5;
      ctx.beginPath();
      ctx.moveTo(g.birdX + 1, y - 5);
      ctx.lineTo(g.birdX + 5, y - 1);
      ctx.moveTo(g.birdX + 5, y - 5);
      ctx.lineTo(g.birdX + 1, y - 1);
      ctx.stroke();
    }
    if (phaseRef.current === 'play') {
      ctx.fillStyle = 'rgba(255,255,255,.9)';
      ctx.font = '800 40px Inter, sans-serif';
      ctx.textAlign = 'center';
      ctx.fillText(String(g.score), k_width / 2, 60);
    }
    ctx.restore();
  });

  const stats = [<StatBox key="s" label="Score" value={score} accent />, <StatBox key="b" label="Best" value={best} />];
  return (
    <GameFrame title="Night Flight" stats={stats} hint="Click or press Space to flap · slip through the gaps · P to pause">
      <Board aspect={k_aspect} maxWidth={640} data-phase={phase} onPointerDown={() => (phaseRef.current === 'play' || phaseRef.current === 'ready') && press()}>
        <canvas ref={canvas} />
        {phase === 'ready' ? <GameOverlay title="Night Flight" subtitle="Flap between the towers. Don't touch anything." buttons={[{ label: 'Fly', onClick: start }]} /> : null}
        {phase === 'paused' ? <GameOverlay title="Paused" buttons={[{ label: 'Resume', onClick: start }]} /> : null}
        {phase === 'over' ? (
          <GameOverlay title={newBest ? 'New best!' : 'Game over'} subtitle={`Score ${score} · best ${Math.max(best, score)}`} buttons={[{ label: 'Try again', onClick: start }]} />
        ) : null}
      </Board>
    </GameFrame>
  );
}
