// Moles: the burrows as buttons and a shrinking time bar.

import { useRef, useState } from 'preact/hooks';
import * as rules from './rules/moles.js';
import { GameFrame, GameOverlay, StatBox, useBestScore, useFrameLoop, useGameKeys, useRound } from './shared.js';

const k_keys = { 7: 0, 8: 1, 9: 2, 4: 3, 5: 4, 6: 5, 1: 6, 2: 7, 3: 8, q: 0, w: 1, e: 2, a: 3, s: 4, d: 5, z: 6, x: 7, c: 8 };
const k_faces = { mole: '🐹', gold: '🌟', bomb: '💣' };

export default function Moles() {
  const [best, offer] = useBestScore('vyre.arcade.moles');
  const { phase, setPhase, phaseRef, game, newBest, setNewBest, start, pause } = useRound(() => rules.newGame());
  const [, redraw] = useState(0);
  const skipped = useRef(0);

  useFrameLoop(phase === 'play', (dt) => {
    // Frames closer than 15 ms to the last one add their time to the next.
    skipped.current += dt;
    if (skipped.current < 0.015 && dt > 0) return;
    const g = game.current;
    rules.step(g, Math.min(skipped.current, 0.05), Math.random);
    skipped.current = 0;
    if (g.over) {
      setNewBest(offer(g.score));
      setPhase('over');
    }
    redraw((n) => n + 1);
  });

  const hit = (i) => {
    if (phaseRef.current !== 'play') return;
    rules.whack(game.current, i);
    redraw((n) => n + 1);
  };
  useGameKeys((e) => {
    const k = e.key.toLowerCase();
    if (Object.hasOwn(k_keys, k)) {
      if (!e.repeat) hit(k_keys[k]);
      return true;
    }
    if (k === 'p') {
      if (!e.repeat) phaseRef.current === 'play' ? pause() : phaseRef.current === 'paused' && start();
      return true;
    }
    if (k === ' ' || k === 'enter') {
      if (!e.repeat && phaseRef.current !== 'play') start();
      return true;
    }
    return false;
  });

  const g = game.current;
  const left = Math.ceil(rules.k_round - g.clock);
  const stats = [
    <StatBox key="t" label="Time" value={`${left}s`} />,
    <StatBox key="s" label="Score" value={g.score} accent />,
    <StatBox key="b" label="Best" value={best} />,
  ];
  return (
    <GameFrame title="Moles" stats={stats} hint="Tap the critters, skip the bombs · gold ones are worth 3 · keys 7–3 on the number pad or Q…C · P to pause">
      <div class="tycoon-bar" style={{ width: 'min(100%, 420px)' }}>
        <span style={{ width: `${(1 - g.clock / rules.k_round) * 100}%` }} />
      </div>
      <div class={`moles-board${g.shake > 0 ? ' shake' : ''}`}>
        {g.burrows.map((b, i) => (
          <button type="button" key={i} class="moles-burrow" aria-label={`Burrow ${i + 1}`} onPointerDown={() => hit(i)}>
            {b ? <span class={`moles-critter ${b.state} ${b.kind}`}>{k_faces[b.kind]}</span> : null}
            {g.notes
              .filter((n) => n.at === i)
              .map((n, k) => (
                <span key={k} class="moles-note">
                  {n.text}
                </span>
              ))}
          </button>
        ))}
        {phase === 'ready' ? <GameOverlay title="Moles" subtitle="Thirty seconds. Tap the critters as they pop up, but leave the bombs alone." buttons={[{ label: 'Start', onClick: start }]} /> : null}
        {phase === 'paused' ? <GameOverlay title="Paused" buttons={[{ label: 'Resume', onClick: start }]} /> : null}
        {phase === 'over' ? (
          <GameOverlay title={newBest ? 'New best!' : "Time's up"} subtitle={`Score ${g.score} · best ${Math.max(best, g.score)}`} buttons={[{ label: 'Play again', onClick: start }]} />
        ) : null}
      </div>
    </GameFrame>
  );
}
