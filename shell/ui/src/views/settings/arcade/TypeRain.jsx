// Type Rain: words falling on a canvas, typed off by the keyboard.

import { useRef } from 'preact/hooks';
import * as rules from './rules/typerain.js';
import { Board, GameFrame, GameOverlay, StatBox, useBestScore, useCanvasDraw, useFrameLoop, useGameKeys, useRedrawOn, useRound, beginField } from './shared.js';
import { rainWords } from './words.js';

export default function TypeRain() {
  const [best, offer] = useBestScore('vyre.arcade.typerain');
  const { phase, setPhase, phaseRef, game, newBest, setNewBest, start } = useRound(() => rules.newGame());
  const redrawOn = useRedrawOn();
  const canvas = useRef(null);

  const refresh = () => {
    const g = game.current;
    const line = `${g.score}/${rules.wordsPerMinute(g)}/${g.lives}/${g.typed}`;
    redrawOn(line);
  };

  useFrameLoop(phase === 'play', (dt) => {
    const g = game.current;
    rules.step(g, Math.min(dt, 0.05), rainWords, Math.random);
    if (g.over) {
      setNewBest(offer(g.score));
      setPhase('over');
    }
    refresh();
  });

  useGameKeys((e) => {
    const p = phaseRef.current;
    if (p !== 'play') {
      if (e.key === 'Enter' || e.key === ' ') {
        if (!e.repeat) start();
        return true;
      }
      return false;
    }
    const g = game.current;
    if (/^[a-zA-Z]$/.test(e.key)) rules.typeLetter(g, e.key.toLowerCase());
    else if (e.key === 'Backspace') rules.backspace(g);
    else if (e.key !== ' ' && e.key !== 'Enter' && e.key !== 'Escape') return false;
    refresh();
    return true;
  });

  useCanvasDraw(canvas, (ctx, width) => {
    const g = game.current;
    const accent = getComputedStyle(canvas.current).getPropertyValue('--accent') || '#1793d1';
    beginField(ctx, width, rules.k_width, rules.k_height, ['#0b1024', '#18223f']);
    ctx.fillStyle = g.flash > 0 ? '#ff6b6b' : 'rgba(255,255,255,.3)';
    ctx.fillRect(0, rules.k_ground, rules.k_width, 2);
    ctx.font = "15px 'JetBrains Mono', monospace";
    ctx.textBaseline = 'middle';
    ctx.textAlign = 'left';
    for (const w of g.words) {
      const pw = rules.pillWidth(w.text);
      const left = w.x - pw / 2;
      ctx.fillStyle = w === g.locked ? 'rgba(255,255,255,.16)' : 'rgba(255,255,255,.08)';
      ctx.beginPath();
      ctx.roundRect(left, w.y - 12, pw, 24, 12);
      ctx.fill();
      const done = w === g.locked ? g.typed.length : 0;
      ctx.fillStyle = accent;
      ctx.fillText(w.text.slice(0, done), left + 10, w.y + 1);
      ctx.fillStyle = '#e6e8ee';
      ctx.fillText(w.text.slice(done), left + 10 + 9 * done, w.y + 1);
    }
    ctx.textAlign = 'center';
    ctx.font = '700 14px Inter, sans-serif';
    for (const gain of g.gains) {
      ctx.globalAlpha = Math.max(0, gain.t / 0.8);
      ctx.fillStyle = '#ffd166';
      ctx.fillText(gain.text, gain.x, gain.y);
    }
    ctx.globalAlpha = 1;
    ctx.font = "15px 'JetBrains Mono', monospace";
    const dx = g.shake > 0 ? Math.sin(g.shake * 80) * 4 : 0;
    ctx.fillStyle = g.shake > 0 ? '#ff6b6b' : g.typed ? '#fff' : 'rgba(255,255,255,.45)';
    if (phaseRef.current === 'play') ctx.fillText(g.typed || 'start typing…', rules.k_width / 2 + dx, 350);
    const m = rules.multiplier(g.inRow);
    if (g.inRow >= 5) {
      ctx.textAlign = 'right';
      ctx.fillStyle = '#ffd166';
      ctx.fillText(`Combo ×${m}`, rules.k_width - 10, 350);
    }
    ctx.restore();
  });

  const g = game.current;
  const stats = [
    <StatBox key="s" label="Score" value={g.score} accent />,
    <StatBox key="b" label="Best" value={best} />,
    <StatBox key="w" label="WPM" value={rules.wordsPerMinute(g)} />,
    <StatBox key="l" label="Lives" value={'♥'.repeat(g.lives)} />,
  ];
  return (
    <GameFrame title="Type Rain" stats={stats} hint="Just type: the lowest matching word locks on · Backspace to fix a typo · every 5 words in a row raises your multiplier">
      <Board aspect={520 / 360} maxWidth={680} data-phase={phase}>
        <canvas ref={canvas} />
        {phase === 'ready' ? <GameOverlay title="Type Rain" subtitle="Type the falling words before they reach the ground." buttons={[{ label: 'Play', onClick: start }]} /> : null}
        {phase === 'paused' ? <GameOverlay title="Paused" buttons={[{ label: 'Resume', onClick: start }]} /> : null}
        {phase === 'over' ? (
          <GameOverlay title={newBest ? 'New best!' : 'Washed out'} subtitle={`Score ${g.score} · ${rules.wordsPerMinute(g)} words a minute`} buttons={[{ label: 'Play again', onClick: start }]} />
        ) : null}
      </Board>
    </GameFrame>
  );
}
