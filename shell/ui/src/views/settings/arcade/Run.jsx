// Night Run: the rooftops on a canvas, with Duck and Jump pads under the board.

import { useRef, useState } from 'preact/hooks';
import * as rules from './rules/run.js';
import { advanceFrame } from './stepper.js';
import { Board, GameFrame, GameOverlay, StatBox, keyOf, releaseButtonFocus, useBestScore, useCanvasDraw, useFrameLoop, useGameKeys, usePauseOnLeave, usePhase, beginField } from './shared.js';

const k_aspect = 16 / 9;
const k_width = rules.k_height * k_aspect;

export default function Run() {
  const [best, offer] = useBestScore('vyre.arcade.run');
  const [phase, setPhase, phaseRef] = usePhase();
  const [shownMetres, setShownMetres] = useState(0);
  const [newBest, setNewBest] = useState(false);
  const game = useRef(rules.newRun(k_width));
  const endedAt = useRef(-Infinity);
  const lastShown = useRef(0);
  const lastFrame = useRef(0);
  const canvas = useRef(null);

  const start = () => {
    releaseButtonFocus();
    const p = phaseRef.current;
    if (p === 'paused') return setPhase('play');
    if (p === 'over' && performance.now() - endedAt.current < rules.k_restartMs) return;
    if (p === 'play' || p === 'falling') return;
    game.current = rules.newRun(k_width);
    setShownMetres(0);
    setNewBest(false);
    setPhase('play');
  };
  const pause = () => phaseRef.current === 'play' && setPhase('paused');
  usePauseOnLeave(pause);

  useFrameLoop(phase === 'play' || phase === 'falling', (dt) => {
    const now = performance.now();
    // At most 60 frames a second: a faster display's extra frames add their time to the next.
    if (now - lastFrame.current < 1000 / 61 && dt > 0) return;
    const elapsed = lastFrame.current ? (now - lastFrame.current) / 1000 : dt;
    lastFrame.current = now;
    const g = game.current;
    advanceFrame(elapsed, (h) => {
      if (g.state === 'over') return;
      const what = rules.step(g, h, Math.random);
      if (what === 'hit' || (g.state === 'fall' && phaseRef.current === 'play')) {
        setNewBest(offer(rules.metres(g.distance)));
        setPhase('falling');
      }
      if (what === 'over') {
        if (phaseRef.current === 'play') setNewBest(offer(rules.metres(g.distance)));
        endedAt.current = performance.now();
        setPhase('over');
      }
    });
    if (now - lastShown.current >= 120) {
      lastShown.current = now;
      setShownMetres(rules.metres(g.distance));
    }
  });

  const jumpDown = () => {
    if (phaseRef.current !== 'play') start();
    else rules.pressJump(game.current);
  };
  const jumpUp = () => rules.releaseJump(game.current);
  useGameKeys(
    (e) => {
      const k = keyOf(e);
      if (k === ' ' || k === 'ArrowUp' || k === 'w') {
        if (!e.repeat) jumpDown();
        return true;
      }
      if (k === 'ArrowDown' || k === 's') {
        game.current.ducking = true;
        return true;
      }
      if (k === 'Enter') {
        if (!e.repeat && phaseRef.current !== 'play') start();
        return true;
      }
      if (k === 'p') {
        if (!e.repeat) phaseRef.current === 'play' ? pause() : phaseRef.current === 'paused' && start();
        return true;
      }
      return false;
    },
    (e) => {
      const k = keyOf(e);
      if (k === ' ' || k === 'ArrowUp' || k === 'w') {
        jumpUp();
        return true;
      }
      if (k === 'ArrowDown' || k === 's') {
        game.current.ducking = false;
        return true;
      }
      return false;
    },
  );

  useCanvasDraw(canvas, (ctx, width) => {
    const g = game.current;
    const accent = getComputedStyle(canvas.current).getPropertyValue('--accent') || '#1793d1';
    beginField(ctx, width, k_width, rules.k_height, ['#070a1c', '#23264a']);
    for (const [rate, colour, base] of [[0.1, '#151936', 150], [0.32, '#1d2146', 190]]) {
      ctx.fillStyle = colour;
      const shift = (g.distance * rate) % 80;
      for (let x = -shift - 80; x < k_width + 80; x += 80) {
        const hgt = 40 + ((Math.floor((x + g.distance * rate) / 80) * 37) % 60 + 60) % 60;
        ctx.fillRect(x, base - hgt, 60, rules.k_height);
      }
    }
    ctx.fillStyle = '#2b2f55';
    const gaps = g.obstacles.filter((o) => o.kind === 'gap').map((o) => [o.x - g.distance, o.x + o.w - g.distance]);
    let x = 0;
    for (const [a, b] of gaps.sort((p, q) => p[0] - q[0])) {
      if (a > x) ctx.fillRect(x, rules.k_roof, a - x, rules.k_height);
      x = Math.max(x, b);
    }
    if (x < k_width) ctx.fillRect(x, rules.k_roof, k_width - x, rules.k_height);
    for (const o of g.obstacles) {
      if (o.kind === 'vent') {
        ctx.fillStyle = '#5a6088';
        ctx.fillRect(o.x - g.distance, o.top, o.w, o.bottom - o.top);
      } else if (o.kind === 'drone') {
        ctx.fillStyle = '#ff6b6b';
        ctx.fillRect(o.x - g.distance, o.top, o.w, o.bottom - o.top);
        ctx.fillRect(o.x - g.distance - 4, o.top - 3, o.w + 8, 2);
      }
    }
    const hgt = rules.runnerHeight(g);
    ctx.fillStyle = accent;
    ctx.beginPath();
    ctx.roundRect(rules.k_runnerX, g.y - hgt, rules.k_runnerW, hgt, 5);
    ctx.fill();
    ctx.fillStyle = '#fff';
    ctx.fillRect(rules.k_runnerX + 8, g.y - hgt + 5, 3, 3);
    ctx.restore();
  });

  const pad = (label, down, up) => (
    <button
      type="button"
      class="btn run-pad"
      onPointerDown={(e) => {
        e.currentTarget.setPointerCapture?.(e.pointerId);
        down();
      }}
      onPointerUp={up}
      onPointerCancel={up}
    >
      {label}
    </button>
  );
  const stats = [<StatBox key="d" label="Distance" value={`${shownMetres} m`} accent />, <StatBox key="b" label="Best" value={`${best} m`} />];
  return (
    <GameFrame title="Night Run" stats={stats} hint="Tap or Space to jump, hold for higher · ↓ to duck · P to pause">
      <Board aspect={k_aspect} maxWidth={720} data-phase={phase} onPointerDown={jumpDown} onPointerUp={jumpUp}>
        <canvas ref={canvas} />
        {phase === 'ready' ? <GameOverlay title="Night Run" subtitle="Run the rooftops. Jump the vents and the gaps, duck under the drones." buttons={[{ label: 'Run', onClick: start }]} /> : null}
        {phase === 'paused' ? <GameOverlay title="Paused" buttons={[{ label: 'Resume', onClick: start }]} /> : null}
        {phase === 'over' ? (
          <GameOverlay
            title={newBest ? 'New best!' : 'Game over'}
            subtitle={`${rules.metres(game.current.distance)} m · best ${Math.max(best, rules.metres(game.current.distance))} m`}
            buttons={[{ label: 'Run again', onClick: start }]}
          />
        ) : null}
      </Board>
      <div class="arcade-actions">
        {pad('Duck', () => (game.current.ducking = true), () => (game.current.ducking = false))}
        {pad('Jump', jumpDown, jumpUp)}
      </div>
    </GameFrame>
  );
}
