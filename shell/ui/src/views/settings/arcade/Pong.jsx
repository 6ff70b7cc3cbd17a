// Pong against the computer on a canvas.

import { useRef, useState } from 'preact/hooks';
import { readStore, writeStore } from '../storage.js';
import { storedNumber } from './numbers.js';
import * as rules from './rules/pong.js';
import { advanceFrame } from './stepper.js';
import { Board, GameFrame, GameOverlay, StatBox, keyOf, releaseButtonFocus, useCanvasDraw, useFrameLoop, useGameKeys, usePauseOnLeave, usePhase, beginField, playOrPause } from './shared.js';

const k_winsKey = 'vyre.arcade.pong.wins';
const k_levelKey = 'vyre.arcade.pong.level';

export default function Pong() {
  const [level, setLevel] = useState(() => rules.levelOf(readStore(k_levelKey)));
  const [wins, setWins] = useState(() => storedNumber(readStore(k_winsKey)));
  const [phase, setPhase, phaseRef] = usePhase();
  const [, redraw] = useState(0);
  const game = useRef(rules.newMatch(Math.random));
  const input = useRef({ up: false, down: false, pointer: null });
  const canvas = useRef(null);

  const start = () => {
    releaseButtonFocus();
    if (phaseRef.current === 'paused') return setPhase('play');
    if (phaseRef.current === 'over') game.current = rules.newMatch(Math.random);
    setPhase('play');
  };
  const pause = () => phaseRef.current === 'play' && setPhase('paused');
  usePauseOnLeave(pause);

  useFrameLoop(phase === 'play', (dt) => {
    const g = game.current;
    const i = input.current;
    advanceFrame(
      dt,
      (h) => {
        if (g.over) return;
        const what = rules.step(g, h, { move: (i.down ? 1 : 0) - (i.up ? 1 : 0), pointer: i.pointer }, level, Math.random);
        if (what === 'you' || what === 'cpu') redraw((n) => n + 1);
      },
      { subStep: rules.k_subStep },
    );
    if (g.over) {
      if (g.you >= 7) {
        const n = storedNumber(readStore(k_winsKey)) + 1;
        writeStore(k_winsKey, String(n));
        setWins(n);
      }
      setPhase('over');
    }
  });

  const chooseLevel = (value) => {
    writeStore(k_levelKey, value);
    setLevel(value);
    game.current = rules.newMatch(Math.random);
    setPhase('ready');
  };
  useGameKeys(
    (e) => {
      const k = keyOf(e);
      if (k === 'ArrowUp' || k === 'w' || k === 'ArrowDown' || k === 's') {
        if (k === 'ArrowUp' || k === 'w') input.current.up = true;
        else input.current.down = true;
        input.current.pointer = null;
        if (phaseRef.current === 'ready') start();
        return true;
      }
      if (k === ' ' || k === 'p') return e.repeat || playOrPause(phaseRef, start, pause);
      return false;
    },
    (e) => {
      const k = keyOf(e);
      if (k === 'ArrowUp' || k === 'w') return !(input.current.up = false);
      if (k === 'ArrowDown' || k === 's') return !(input.current.down = false);
      return false;
    },
  );

  useCanvasDraw(canvas, (ctx, width) => {
    const g = game.current;
    beginField(ctx, width, rules.k_width, rules.k_height, '#0b0f1c');
    ctx.strokeStyle = 'rgba(255,255,255,.15)';
    ctx.setLineDash([8, 10]);
    ctx.beginPath();
    ctx.moveTo(rules.k_width / 2, 0);
    ctx.lineTo(rules.k_width / 2, rules.k_height);
    ctx.stroke();
    ctx.setLineDash([]);
    ctx.fillStyle = 'rgba(255,255,255,.08)';
    ctx.font = '800 90px Inter, sans-serif';
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    ctx.fillText(String(g.you), rules.k_width / 4, rules.k_height / 2);
    ctx.fillText(String(g.cpu), (rules.k_width * 3) / 4, rules.k_height / 2);
    ctx.fillStyle = getComputedStyle(canvas.current).getPropertyValue('--accent') || '#1793d1';
    ctx.fillRect(18, g.player, 9, rules.k_paddleH);
    ctx.fillStyle = '#f78fb3';
    ctx.fillRect(453, g.computer, 9, rules.k_paddleH);
    ctx.fillStyle = '#fff';
    ctx.beginPath();
    ctx.arc(g.ball.x, g.ball.y, rules.k_radius, 0, Math.PI * 2);
    ctx.fill();
    if (g.serveIn > 0 && !g.over) {
      ctx.strokeStyle = 'rgba(255,255,255,.6)';
      ctx.lineWidth = 2;
      ctx.beginPath();
      ctx.arc(g.ball.x, g.ball.y, 14, -Math.PI / 2, -Math.PI / 2 + (g.serveIn / 0.9) * Math.PI * 2);
      ctx.stroke();
    }
    ctx.restore();
  });

  const g = game.current;
  const stats = [<StatBox key="y" label="You" value={g.you} accent />, <StatBox key="c" label="Computer" value={g.cpu} />, <StatBox key="w" label="Wins" value={wins} />];
  const actions = ['easy', 'normal', 'hard'].map((l) => ({ label: l[0].toUpperCase() + l.slice(1), on: level === l, onClick: () => chooseLevel(l) }));
  return (
    <GameFrame title="Pong" stats={stats} actions={actions} hint="Move the mouse over the court or use W S / ↑ ↓ · first to 7 wins · Space to pause">
      <Board
        aspect={3 / 2}
        maxWidth={620}
        data-phase={phase}
        onPointerMove={(e) => {
          const rect = e.currentTarget.getBoundingClientRect();
          input.current.pointer = ((e.clientY - rect.top) / Math.max(1, rect.height)) * rules.k_height;
        }}
      >
        <canvas ref={canvas} />
        {phase === 'ready' ? <GameOverlay title="Pong" subtitle="You're on the left. First to 7 points wins." buttons={[{ label: 'Play', onClick: start }]} /> : null}
        {phase === 'paused' ? <GameOverlay title="Paused" buttons={[{ label: 'Resume', onClick: start }]} /> : null}
        {phase === 'over' ? (
          <GameOverlay title={g.you >= 7 ? 'You win!' : 'The computer wins'} subtitle={`${g.you} – ${g.cpu}`} buttons={[{ label: 'Rematch', onClick: start }]} />
        ) : null}
      </Board>
    </GameFrame>
  );
}
