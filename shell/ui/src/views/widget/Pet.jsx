// The pixel pet: it ages, gets hungry, bored and tired, and answers being fed, played with, put to
// bed and patted.

import { useEffect, useState } from 'preact/hooks';
import { agePet, k_idle, k_store, loadPet, petAction, petAge, petMood } from '../../lib/toys.js';
import { motionReduced, useMinuteClock, useVisible } from './hooks.js';
import { useStored } from './toyStorage.js';

// The sprite: 16 x 15 cells, '#' body, 'o' eyes, 'm' mouth drawn by mood.
const k_sprite = [
  '....##....##....',
  '...#..#..#..#...',
  '...#..####..#...',
  '..#..........#..',
  '.#............#.',
  '.#..oo....oo..#.',
  '#...oo....oo...#',
  '#..............#',
  '#......mm......#',
  '#..............#',
  '.#............#.',
  '.#............#.',
  '..##........##..',
  '...##########...',
  '...#.#....#.#...',
];

function PetSprite({ mood, blink, bob }) {
  const cells = [];
  k_sprite.forEach((row, y) =>
    [...row].forEach((c, x) => {
      if (c === '.') return;
      let cls = 'px-body';
      if (c === 'o') {
        // Closed eyes keep only their lower row.
        if ((blink || mood === 'sleeping') && y === 5) return;
        cls = 'px-eye';
      }
      if (c === 'm') cls = mood === 'happy' ? 'px-mouth happy' : mood === 'sad' || mood === 'hungry' ? 'px-mouth sad' : 'px-mouth';
      cells.push(<rect key={`${x}-${y}`} x={x} y={y} width="1" height="1" class={cls} />);
    }),
  );
  return (
    <svg class={`pet-sprite mood-${mood}`} viewBox="0 0 16 15" style={{ transform: bob ? 'translateY(-3%)' : undefined }} aria-hidden="true">
      {cells}
    </svg>
  );
}

export function Pet() {
  const [stored, setStored] = useStored(k_store.pet, (raw) => loadPet(raw, Date.now()));
  const now = useMinuteClock();
  const visible = useVisible();
  const pet = agePet(stored, Math.max(stored.t, now.getTime()));
  const [answer, setAnswer] = useState(null);
  const [hop, setHop] = useState(false);
  const [frame, setFrame] = useState(0);
  const still = motionReduced() || !visible;
  useEffect(() => {
    if (still) return undefined;
    const id = setInterval(() => setFrame((f) => f + 1), 500);
    return () => clearInterval(id);
  }, [still]);
  useEffect(() => {
    if (!answer) return undefined;
    const t = setTimeout(() => setAnswer(null), 2600);
    return () => clearTimeout(t);
  }, [answer]);
  useEffect(() => {
    if (!hop) return undefined;
    const t = setTimeout(() => setHop(false), 400);
    return () => clearTimeout(t);
  }, [hop]);
  const act = (action) => {
    const out = petAction(stored, action, Date.now());
    if (!out) return;
    setStored(out.pet);
    setAnswer({ text: out.say, key: Date.now() });
    if (!motionReduced()) setHop(true);
  };
  const mood = petMood(pet);
  const bar = (label, value) => (
    <div class={`pet-bar ${value < 25 ? 'low' : ''}`}>
      <span>{label}</span>
      <span class="meter-bar">
        <span style={{ width: `${value}%` }} />
      </span>
    </div>
  );
  return (
    <div class={`pet ${hop ? 'hop' : ''}`}>
      <div class="pet-head">
        <strong>{pet.name}</strong>
        <span>{petAge(pet, Date.now())}</span>
      </div>
      <button type="button" class="pet-stage" title={`Pat ${pet.name}`} onClick={() => act('pat')}>
        <PetSprite mood={mood} blink={!still && frame % 9 === 0} bob={!still && frame % 2 === 1} />
        {pet.asleep && <span class="pet-z">z</span>}
      </button>
      <div class="pet-say">{answer ? answer.text : k_idle[mood]}</div>
      {bar('Food', pet.full)}
      {bar('Fun', pet.fun)}
      {bar('Energy', pet.energy)}
      <div class="pet-buttons">
        <button type="button" class="btn" disabled={pet.asleep} onClick={() => act('feed')}>
          Feed
        </button>
        <button type="button" class="btn" disabled={pet.asleep} onClick={() => act('play')}>
          Play
        </button>
        <button type="button" class="btn" onClick={() => act('sleep')}>
          {pet.asleep ? 'Wake' : 'Sleep'}
        </button>
      </div>
    </div>
  );
}
