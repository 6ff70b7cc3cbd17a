// Invaders: the fleet, the bunkers and the ship on a canvas.

import { useRef } from 'preact/hooks';
import * as rules from './rules/invaders.js';
import { ageMarks, advanceFrame } from './stepper.js';
import { Board, GameFrame, GameOverlay, StatBox, fieldX, keyOf, releaseSteer, useBestScore, useCanvasDraw, useFrameLoop, useGameKeys, useRedrawOn, useRound, beginField, playOrPause, pressSteer, steerOf } from './shared.js';

const k_colours = ['#f78fb3', null, '#4dd0c8'];

export default function Invaders() {
  const [best, offer] = useBestScore('vyre.arcade.invaders');
  const { phase, setPhase, phaseRef, game, newBest, setNewBest, start, pause } = useRound(() => rules.newGame(), () => {
    notes.current = [];
  });
  const redrawOn = useRedrawOn();
  const input = useRef({ left: false, right: false, target: null, firing: false });
  const notes = useRef([]);
  const canvas = useRef(null);

  useFrameLoop(phase === 'play', (dt) => {
    const g = game.current;
    const i = input.current;
    advanceFrame(dt, (h) => {
      if (g.over) return;
      for (const ev of rules.step(g, h, { move: steerOf(i), target: i.target, firing: i.firing }, Math.random)) {
        if (ev.kind === 'saucer') notes.current.push({ text: `+${ev.points}`, x: ev.x, y: ev.y, t: 1 });
        if (ev.kind === 'alien') notes.current.push({ text: '', x: ev.x, y: ev.y, t: 0.3 });
      }
    });
    notes.current = ageMarks(notes.current, dt);
    if (g.over) {
      setNewBest(offer(g.score));
      setPhase('over');
    }
    const line = `${g.score}/${g.wave}/${g.lives}`;
    redrawOn(line);
  });

  useGameKeys(
    (e) => {
      if (pressSteer(input, e)) return true;
      const k = keyOf(e);
      if (k === ' ' || k === 'ArrowUp' || k === 'w') {
        if (phaseRef.current !== 'play') {
          if (!e.repeat) start();
        } else input.current.firing = true;
        return true;
      }
      if (k === 'p') return e.repeat || playOrPause(phaseRef, start, pause);
      return false;
    },
    (e) => {
      if (releaseSteer(input, e)) return true;
      const k = keyOf(e);
      if (k === ' ' || k === 'ArrowUp' || k === 'w') return !(input.current.firing = false);
      return false;
    },
  );

  useCanvasDraw(canvas, (ctx, width) => {
    const g = game.current;
    const accent = getComputedStyle(canvas.current).getPropertyValue('--accent') || '#1793d1';
    beginField(ctx, width, rules.k_width, rules.k_height);
    if (g.shake > 0) ctx.translate((Math.random() - 0.5) * 6, (Math.random() - 0.5) * 6);
    ctx.fillStyle = '#070914';
    ctx.fillRect(-10, -10, rules.k_width + 20, rules.k_height + 20);
    for (const a of g.fleet.aliens) {
      const box = rules.alienBox(g, a);
      const rows = rules.k_sprites[a.sprite][g.fleet.frame];
      ctx.fillStyle = k_colours[a.sprite] ?? accent;
      rows.forEach((line, y) => [...line].forEach((c, x) => c === '#' && ctx.fillRect(box.x + x * 2, box.y + y * 2, 2, 2)));
    }
    for (const b of g.bunkers) {
      if (b.hits <= 0) continue;
      ctx.fillStyle = `rgba(107, 203, 119, ${0.35 + 0.22 * b.hits})`;
      ctx.fillRect(b.x, b.y, 6, 6);
    }
    if (g.saucer) {
      ctx.fillStyle = '#ff6b6b';
      ctx.beginPath();
      ctx.ellipse(g.saucer.x, 24, 16, 6, 0, 0, Math.PI * 2);
      ctx.fill();
      ctx.fillRect(g.saucer.x - 6, 15, 12, 6);
    }
    ctx.fillStyle = '#fff';
    for (const shot of g.shots) ctx.fillRect(shot.x - 1, shot.y - 5, 2, 8);
    ctx.fillStyle = '#ffd166';
    for (const b of g.bombs) ctx.fillRect(b.x - 1.5, b.y - 6, 3, 7);
    ctx.fillStyle = accent;
    ctx.globalAlpha = g.safe > 0 && Math.floor(g.safe * 10) % 2 ? 0.3 : 1;
    ctx.fillRect(g.ship.x - 13, rules.k_shipY - 2, 26, 8);
    ctx.fillRect(g.ship.x - 3, rules.k_shipY - 8, 6, 6);
    ctx.globalAlpha = 1;
    ctx.fillStyle = 'rgba(255,255,255,.25)';
    ctx.fillRect(0, 366, rules.k_width, 1);
    ctx.textAlign = 'center';
    ctx.font = '700 13px Inter, sans-serif';
    for (const n of notes.current) {
      if (!n.text) continue;
      ctx.fillStyle = '#ff6b6b';
      ctx.fillText(n.text, n.x, n.y + 20);
    }
    if (g.banner > 0) {
      ctx.fillStyle = '#fff';
      ctx.font = '700 26px Inter, sans-serif';
      ctx.fillText(`Wave ${g.wave}`, rules.k_width / 2, 240);
    }
    ctx.restore();
  });

  const g = game.current;
  const stats = [
    <StatBox key="s" label="Score" value={g.score} accent />,
    <StatBox key="b" label="Best" value={best} />,
    <StatBox key="w" label="Wave" value={g.wave} />,
    <StatBox key="l" label="Lives" value={'♥'.repeat(Math.max(0, g.lives))} />,
  ];
  return (
    <GameFrame title="Invaders" stats={stats} hint="Move the mouse or ← → · click or hold Space to fire · hide behind the bunkers · P to pause">
      <Board
        aspect={480 / 380}
        maxWidth={600}
        data-phase={phase}
        onPointerMove={(e) => (input.current.target = fieldX(e, rules.k_width))}
        onClick={() => phaseRef.current === 'play' && rules.fire(game.current)}
      >
        <canvas ref={canvas} />
        {phase === 'ready' ? <GameOverlay title="Invaders" subtitle="Stop them before they reach the ground. Hit the saucer for bonus points." buttons={[{ label: 'Play', onClick: start }]} /> : null}
        {phase === 'paused' ? <GameOverlay title="Paused" buttons={[{ label: 'Resume', onClick: start }]} /> : null}
        {phase === 'over' ? (
          <GameOverlay title={newBest ? 'New best!' : 'Game over'} subtitle={`Score ${g.score} · wave ${g.wave}`} buttons={[{ label: 'Play again', onClick: start }]} />
        ) : null}
      </Board>
    </GameFrame>
  );
}
