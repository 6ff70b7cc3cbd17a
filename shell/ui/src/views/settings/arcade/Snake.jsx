// Snake: the board drawn on a canvas, stepped by the clock.

import { useRef, useState } from 'preact/hooks';
import { readStore, writeStore } from '../storage.js';
import * as rules from './rules/snake.js';
import { Board, GameFrame, GameOverlay, StatBox, releaseButtonFocus, useBestScore, useCanvasDraw, useFrameLoop, useGameKeys, usePauseOnLeave, playOrPause } from './shared.js';

const k_speedKey = 'vyre.arcade.snake.speed';
const k_keys = { ArrowUp: 'up', ArrowDown: 'down', ArrowLeft: 'left', ArrowRight: 'right', w: 'up', s: 'down', a: 'left', d: 'right' };

export default function Snake() {
  const [best, offer] = useBestScore('vyre.arcade.snake');
  const [speed, setSpeed] = useState(() => rules.speedOf(readStore(k_speedKey)));
  const [phase, setPhase] = useState('ready');
  const [score, setScore] = useState(0);
  const [newBest, setNewBest] = useState(false);
  const game = useRef(rules.newSnake());
  const fx = useRef({ particles: [], dyingMs: 0, clock: 0 });
  const canvas = useRef(null);
  const phaseRef = useRef(phase);
  phaseRef.current = phase;

  const start = () => {
    releaseButtonFocus();
    if (phaseRef.current === 'paused') {
      setPhase('play');
      return;
    }
    game.current = rules.newSnake();
    fx.current.particles = [];
    setScore(0);
    setNewBest(false);
    setPhase('play');
  };
  const pause = () => phaseRef.current === 'play' && setPhase('paused');
  usePauseOnLeave(pause);

  const crash = () => {
    setNewBest(offer(game.current.score));
    fx.current.dyingMs = rules.k_dyingMs;
    setPhase('dying');
  };

  useFrameLoop(phase === 'play' || phase === 'dying', (dt) => {
    const ms = Math.min(0.05, dt) * 1000;
    fx.current.clock += ms;
    if (phaseRef.current === 'dying') {
      fx.current.dyingMs -= ms;
      if (fx.current.dyingMs <= 0) setPhase('over');
      return;
    }
    const g = game.current;
    rules.advance(g, ms, speed, Math.random, (what) => {
      if (what === 'eat') {
        setScore(g.score);
        const [hx, hy] = g.body[0];
        for (let i = 0; i < 9; i += 1) {
          const a = (i / 9) * Math.PI * 2;
          fx.current.particles.push({ x: hx + 0.5, y: hy + 0.5, vx: Math.cos(a) * 4, vy: Math.sin(a) * 4, life: 0.5 });
        }
      }
      if (what === 'crash') crash();
    });
    for (const p of fx.current.particles) {
      p.x += p.vx * (ms / 1000);
      p.y += p.vy * (ms / 1000);
      p.life -= ms / 1000;
    }
    fx.current.particles = fx.current.particles.filter((p) => p.life > 0);
  });

  useGameKeys((e) => {
    const p = phaseRef.current;
    if (p === 'dying') return ['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', ' ', 'p', 'P'].includes(e.key);
    const dir = k_keys[e.key] ?? k_keys[e.key.toLowerCase?.()];
    if (dir) {
      if (p !== 'play') start();
      rules.queueTurn(game.current, dir);
      return true;
    }
    if (e.key === ' ' || e.key === 'p' || e.key === 'P') return e.repeat || playOrPause(phaseRef, start, pause);
    return false;
  });

  useCanvasDraw(canvas, (ctx, width, height) => {
    const cell = width / rules.k_cols;
    const shake = phaseRef.current === 'dying' ? Math.sin(fx.current.clock / 20) * 4 * (fx.current.dyingMs / rules.k_dyingMs) : 0;
    ctx.save();
    ctx.translate(shake, 0);
    for (let y = 0; y < rules.k_rows; y += 1) {
      for (let x = 0; x < rules.k_cols; x += 1) {
        ctx.fillStyle = (x + y) % 2 ? '#a2d149' : '#aad751';
        ctx.fillRect(x * cell, y * cell, cell + 0.5, cell + 0.5);
      }
    }
    const g = game.current;
    const [ax, ay] = g.apple;
    ctx.fillStyle = '#e7471d';
    ctx.beginPath();
    ctx.arc((ax + 0.5) * cell, (ay + 0.55) * cell, cell * 0.38, 0, Math.PI * 2);
    ctx.fill();
    ctx.strokeStyle = '#7a4a1e';
    ctx.lineWidth = Math.max(1, cell * 0.08);
    ctx.beginPath();
    ctx.moveTo((ax + 0.5) * cell, (ay + 0.2) * cell);
    ctx.lineTo((ax + 0.52) * cell, (ay + 0.05) * cell);
    ctx.stroke();
    ctx.fillStyle = '#4a9a2c';
    ctx.beginPath();
    ctx.ellipse((ax + 0.68) * cell, (ay + 0.12) * cell, cell * 0.14, cell * 0.07, -0.5, 0, Math.PI * 2);
    ctx.fill();
    ctx.fillStyle = '#4e7cf6';
    g.body.forEach(([x, y], i) => {
      const inset = i === 0 ? 0.06 : 0.12;
      ctx.beginPath();
      ctx.roundRect((x + inset) * cell, (y + inset) * cell, cell * (1 - 2 * inset), cell * (1 - 2 * inset), cell * 0.3);
      ctx.fill();
    });
    const [hx, hy] = g.body[0];
    const blink = fx.current.clock % 3600 < 130;
    const dir = { up: [0, -1], down: [0, 1], left: [-1, 0], right: [1, 0] }[g.dir];
    const side = [-dir[1], dir[0]];
    for (const k of [-1, 1]) {
      const ex = (hx + 0.5 + dir[0] * 0.18 + side[0] * 0.2 * k) * cell;
      const ey = (hy + 0.5 + dir[1] * 0.18 + side[1] * 0.2 * k) * cell;
      if (blink) {
        ctx.fillStyle = '#3c63d6';
        ctx.fillRect(ex - cell * 0.1, ey - cell * 0.03, cell * 0.2, cell * 0.06);
      } else {
        ctx.fillStyle = '#fff';
        ctx.beginPath();
        ctx.arc(ex, ey, cell * 0.11, 0, Math.PI * 2);
        ctx.fill();
        ctx.fillStyle = '#1b2a55';
        ctx.beginPath();
        ctx.arc(ex + dir[0] * cell * 0.04, ey + dir[1] * cell * 0.04, cell * 0.055, 0, Math.PI * 2);
        ctx.fill();
      }
    }
    for (const p of fx.current.particles) {
      ctx.globalAlpha = Math.max(0, p.life / 0.5);
      ctx.fillStyle = '#e7471d';
      ctx.fillRect(p.x * cell - 2, p.y * cell - 2, 4, 4);
    }
    ctx.globalAlpha = 1;
    ctx.restore();
  });

  const chooseSpeed = (value) => {
    writeStore(k_speedKey, value);
    setSpeed(value);
  };
  const actions = [
    { label: 'Slow', on: speed === 'slow', onClick: () => chooseSpeed('slow') },
    { label: 'Normal', on: speed === 'normal', onClick: () => chooseSpeed('normal') },
    { label: 'Fast', on: speed === 'fast', onClick: () => chooseSpeed('fast') },
  ];
  const stats = [
    <StatBox key="a" label="Apples" value={score} accent />,
    <StatBox key="b" label="🏆" value={Math.max(best, score)} />,
  ];
  return (
    <GameFrame title="Snake" stats={stats} actions={actions} hint="← ↑ ↓ → or W A S D to steer · Space to pause">
      <Board aspect={17 / 15} maxWidth={560} data-phase={phase}>
        <canvas ref={canvas} />
        {phase === 'ready' ? (
          <GameOverlay title="Snake" subtitle="Eat apples and grow. Don't hit the walls or yourself." buttons={[{ label: 'Play', onClick: start }]} />
        ) : null}
        {phase === 'paused' ? <GameOverlay title="Paused" buttons={[{ label: 'Resume', onClick: start }]} /> : null}
        {phase === 'over' ? (
          <GameOverlay
            title={newBest ? 'New best!' : 'Game over'}
            subtitle={`Score ${score} · best ${Math.max(best, score)}`}
            buttons={[{ label: 'Play again', onClick: start }]}
          />
        ) : null}
      </Board>
    </GameFrame>
  );
}
