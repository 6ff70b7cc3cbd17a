// Echo: four pads as buttons, lit by the show's clock and by presses.

import { useRef, useState } from 'preact/hooks';
import * as rules from './rules/echo.js';
import { GameFrame, GameOverlay, StatBox, releaseButtonFocus, useBestScore, useFrameLoop, useGameKeys, usePauseOnLeave, usePhase } from './shared.js';

export default function Echo() {
  const [best, offer] = useBestScore('vyre.arcade.echo');
  const [phase, setPhase, phaseRef] = usePhase();
  const [, redraw] = useState(0);
  const [newBest, setNewBest] = useState(false);
  const game = useRef(rules.newGame(Math.random));
  const pressed = useRef({ pad: -1, until: 0 });

  const start = () => {
    releaseButtonFocus();
    if (phaseRef.current === 'paused') {
      rules.replay(game.current);
      setPhase('play');
      return;
    }
    game.current = rules.newGame(Math.random);
    setNewBest(false);
    setPhase('play');
  };
  usePauseOnLeave(() => {
    const s = game.current.state;
    if (phaseRef.current === 'play' && (s === 'showing' || s === 'waiting')) setPhase('paused');
  });

  useFrameLoop(phase === 'play', (dt) => {
    const g = game.current;
    rules.advance(g, Math.min(dt, 0.05) * 1000, Math.random);
    if (g.state === 'over') setPhase('over');
    redraw((n) => n + 1);
  });

  const hit = (pad) => {
    const g = game.current;
    if (phaseRef.current !== 'play' || g.state !== 'input') return;
    pressed.current = { pad, until: performance.now() + rules.k_pressMs };
    if (rules.press(g, pad) === 'round') setNewBest(offer(g.rounds) || newBest);
    redraw((n) => n + 1);
  };
  useGameKeys((e) => {
    if (/^[1-4]$/.test(e.key)) {
      if (!e.repeat) hit(Number(e.key) - 1);
      return true;
    }
    if (e.key === ' ' || e.key === 'Enter') {
      if (!e.repeat && phaseRef.current !== 'play') start();
      return true;
    }
    return false;
  });

  const g = game.current;
  const lit = rules.litPad(g);
  const held = pressed.current.until > performance.now() ? pressed.current.pad : -1;
  const right = g.state === 'lost' || g.state === 'over' ? g.seq[g.at] : -1;
  const rounds = g.rounds;
  const stats = [<StatBox key="r" label="Round" value={g.seq.length} accent />, <StatBox key="b" label="Best" value={Math.max(best, rounds)} />];
  return (
    <GameFrame title="Echo" stats={stats} hint="Watch the pads, then tap them in the same order · or press 1 2 3 4">
      <p class="arcade-status" role="status">
        {phase === 'play' || phase === 'over' ? rules.statusText(g) : ''}
      </p>
      <div class="echo-board">
        {rules.k_pads.map((pad, i) => (
          <button
            type="button"
            key={pad.name}
            aria-label={`${pad.name} pad (${i + 1})`}
            class={`echo-pad${lit === i || held === i ? ' lit' : ''}${g.wrong === i && right >= 0 ? ' wrong' : ''}${right === i ? ' right' : ''}`}
            style={{ '--pad': pad.colour ?? 'var(--accent)' }}
            onPointerDown={() => hit(i)}
          />
        ))}
        {phase === 'ready' ? <GameOverlay title="Echo" subtitle="Watch the lights, then play them back. One more every round." buttons={[{ label: 'Start', onClick: start }]} /> : null}
        {phase === 'paused' ? <GameOverlay title="Paused" buttons={[{ label: 'Replay the sequence', onClick: start }]} /> : null}
        {phase === 'over' ? (
          <GameOverlay
            title={newBest ? 'New best!' : 'Game over'}
            subtitle={`${rounds} ${rounds === 1 ? 'round' : 'rounds'} · best ${Math.max(best, rounds)}`}
            buttons={[{ label: 'Play again', onClick: start }]}
          />
        ) : null}
      </div>
    </GameFrame>
  );
}
