// The decider: a wheel of the user's options, a coin to flip and dice to roll.

import { useEffect, useRef, useState } from 'preact/hooks';
import {
  diceText,
  flipCoin,
  k_store,
  loadDecide,
  rollDice,
  savedOptions,
  spinAngle,
} from '../../lib/toys.js';
import { motionReduced } from './hooks.js';
import { useStored } from './toyStorage.js';

function useThrow() {
  const [shown, setShown] = useState({ busy: false, value: null });
  const timer = useRef(null);
  useEffect(() => () => clearTimeout(timer.current), []);
  const run = (value) => {
    clearTimeout(timer.current);
    if (motionReduced()) {
      setShown({ busy: false, value });
      return;
    }
    setShown((s) => ({ ...s, busy: true }));
    timer.current = setTimeout(() => setShown({ busy: false, value }), 560);
  };
  return [shown, run];
}

function Wheel({ options, onEdit }) {
  const [angle, setAngle] = useState(0);
  const [shown, run] = useThrow();
  const slice = 360 / options.length;
  const spin = () => {
    const index = Math.min(options.length - 1, Math.floor(Math.random() * options.length));
    setAngle((a) => spinAngle(a, options.length, index, Math.random, motionReduced()));
    run(options[index]);
  };
  const arc = (i) => {
    const a0 = ((i * slice - 90) * Math.PI) / 180;
    const a1 = (((i + 1) * slice - 90) * Math.PI) / 180;
    const large = slice > 180 ? 1 : 0;
    return `M50 50 L${50 + 46 * Math.cos(a0)} ${50 + 46 * Math.sin(a0)} A46 46 0 ${large} 1 ${50 + 46 * Math.cos(a1)} ${50 + 46 * Math.sin(a1)} Z`;
  };
  return (
    <div class="wheel">
      <button type="button" class="wheel-gear" title="Edit the options" onClick={onEdit}>
        ⚙
      </button>
      <button type="button" class="wheel-disc" onClick={spin} aria-label="Spin">
        <span class="wheel-pointer">▼</span>
        <svg viewBox="0 0 100 100" style={{ transform: `rotate(${angle}deg)` }} class={motionReduced() ? '' : 'turning'}>
          {options.map((o, i) => (
            <g key={i}>
              <path d={arc(i)} class={`wheel-slice s${i % 4}`} />
              <text x="50" y="20" transform={`rotate(${(i + 0.5) * slice} 50 50)`} class="wheel-label">
                {o.slice(0, 10)}
              </text>
            </g>
          ))}
        </svg>
      </button>
      <div class="decide-result">{shown.busy ? 'Spinning…' : shown.value ?? 'Tap the wheel to spin'}</div>
    </div>
  );
}

function OptionEditor({ options, onSave, onCancel }) {
  const [fields, setFields] = useState([...options]);
  const kept = savedOptions(fields);
  return (
    <div class="decide-editor">
      {fields.map((f, i) => (
        <div class="decide-field" key={i}>
          <input maxLength={24} placeholder={`Option ${i + 1}`} value={f} onInput={(e) => setFields(fields.map((x, j) => (j === i ? e.currentTarget.value : x)))} />
          <button type="button" title="Remove" disabled={fields.length <= 2} onClick={() => setFields(fields.filter((_, j) => j !== i))}>
            ✕
          </button>
        </div>
      ))}
      {fields.length < 8 && (
        <button type="button" class="btn" onClick={() => setFields([...fields, ''])}>
          Add option
        </button>
      )}
      <div class="decide-editor-buttons">
        <button type="button" class="btn" onClick={onCancel}>
          Cancel
        </button>
        <button type="button" class="btn primary" disabled={!kept} onClick={() => kept && onSave(kept)}>
          Save
        </button>
      </div>
    </div>
  );
}

export function Decide() {
  const [decide, setDecide] = useStored(k_store.decide, loadDecide);
  const [editing, setEditing] = useState(false);
  const [dice, throwDice] = useThrow();
  const [coin, throwCoin] = useThrow();
  const tabs = [
    ['dice', 'Dice'],
    ['coin', 'Coin'],
    ['wheel', 'Wheel'],
  ];
  const roll = () => throwDice(rollDice(decide.dice, Math.random));
  let body;
  if (decide.mode === 'dice') {
    body = (
      <div class="dice">
        <button type="button" class="dice-faces" onClick={roll} aria-label="Roll">
          {(dice.value ?? Array(decide.dice).fill(null)).map((v, i) => (
            <span class={`die ${dice.busy ? 'rolling' : ''}`} key={i}>
              {v ?? '?'}
            </span>
          ))}
        </button>
        <div class="decide-result">{dice.busy ? 'Rolling…' : dice.value ? diceText(dice.value) : ''}</div>
        <div class="decide-buttons">
          <button type="button" class="btn" onClick={() => setDecide({ ...decide, dice: decide.dice === 1 ? 2 : 1 })}>
            {decide.dice === 1 ? '1 die' : '2 dice'}
          </button>
          <button type="button" class="btn primary" onClick={roll}>
            Roll
          </button>
        </div>
      </div>
    );
  } else if (decide.mode === 'coin') {
    body = (
      <div class="coin">
        <span class={`coin-face ${coin.busy ? 'flipping' : ''}`}>{coin.value ? coin.value[0] : '?'}</span>
        <div class="decide-result">{coin.busy ? 'Flipping…' : coin.value ?? 'Heads or tails?'}</div>
        <button type="button" class="btn primary" onClick={() => throwCoin(flipCoin(Math.random))}>
          Flip
        </button>
      </div>
    );
  } else if (editing) {
    body = (
      <OptionEditor
        options={decide.options}
        onCancel={() => setEditing(false)}
        onSave={(options) => {
          setDecide({ ...decide, options });
          setEditing(false);
        }}
      />
    );
  } else {
    body = <Wheel options={decide.options} onEdit={() => setEditing(true)} />;
  }
  return (
    <div class="decide">
      <div class="toy-tabs" role="tablist">
        {tabs.map(([id, name]) => (
          <button type="button" role="tab" key={id} aria-selected={decide.mode === id} class={decide.mode === id ? 'on' : ''} onClick={() => setDecide({ ...decide, mode: id })}>
            {name}
          </button>
        ))}
      </div>
      {body}
    </div>
  );
}
