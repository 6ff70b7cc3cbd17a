// Word Guess: the grid of tries and the on-screen keyboard.

import { useEffect, useRef, useState } from 'preact/hooks';
import { readStore, writeStore } from '../storage.js';
import * as rules from './rules/wordguess.js';
import { GameFrame, GameOverlay, StatBox, typingInField, useGameKeys } from './shared.js';
import { guessWords } from './words.js';

const k_key = 'vyre.arcade.words';
const k_rows = ['qwertyuiop', 'asdfghjkl', 'zxcvbnm'];
const k_turnMs = 300;

const fresh = () => ({ answer: rules.pickAnswer(guessWords, Math.random), rows: [], typed: '', done: false, won: false });

export default function WordGuess() {
  const [record, setRecord] = useState(() => rules.parseRecord(readStore(k_key)));
  const [game, setGame] = useState(fresh);
  const [note, setNote] = useState('');
  const [shake, setShake] = useState(0);
  const [keys, setKeys] = useState({});
  const [ended, setEnded] = useState(false);
  const timers = useRef([]);

  const later = (ms, fn) => timers.current.push(setTimeout(fn, ms));
  useEffect(() => {
    if (typingInField()) globalThis.document.activeElement.blur();
    return () => timers.current.forEach(clearTimeout);
  }, []);
  useEffect(() => {
    if (!note) return undefined;
    const id = setTimeout(() => setNote(''), 1400);
    return () => clearTimeout(id);
  }, [note, shake]);

  const next = () => {
    timers.current.forEach(clearTimeout);
    timers.current = [];
    setGame(fresh());
    setKeys({});
    setEnded(false);
    setNote('');
  };
  const submit = () => {
    if (game.done) return;
    const why = rules.refusal(game.typed);
    if (why) {
      setNote(why);
      setShake((n) => n + 1);
      return;
    }
    const row = { guess: game.typed, marks: rules.markGuess(game.typed, game.answer) };
    const rows = [...game.rows, row];
    const won = game.typed === game.answer;
    const done = won || rows.length >= rules.k_tries;
    setGame({ ...game, rows, typed: '', done, won });
    later(1550, () => setKeys(rules.keyMarks(rows)));
    if (done) {
      const updated = rules.finish(rules.parseRecord(readStore(k_key)), won);
      writeStore(k_key, JSON.stringify(updated));
      setRecord(updated);
      later(5 * k_turnMs + 200, () => setEnded(true));
    }
  };
  const type = (ch) => {
    if (game.done || game.typed.length >= 5) return;
    setGame({ ...game, typed: game.typed + ch });
  };
  const erase = () => !game.done && setGame({ ...game, typed: game.typed.slice(0, -1) });

  useGameKeys((e) => {
    if (e.key === 'Enter') {
      if (!e.repeat) {
        if (ended) next();
        else submit();
      }
      return true;
    }
    if (e.key === 'Backspace') {
      erase();
      return true;
    }
    if (/^[a-zA-Z]$/.test(e.key)) {
      type(e.key.toLowerCase());
      return true;
    }
    return false;
  });

  const grid = [];
  for (let r = 0; r < rules.k_tries; r += 1) {
    const row = game.rows[r];
    const letters = row ? row.guess : r === game.rows.length ? game.typed : '';
    grid.push(
      <div key={`${r}-${r === game.rows.length ? shake : 0}`} class={`wg-row${r === game.rows.length && shake && note ? ' shake' : ''}`}>
        {Array.from({ length: 5 }, (_, i) => (
          <span key={i} class={`wg-tile${row ? ` turned ${row.marks[i]}` : letters[i] ? ' filled' : ''}`} style={row ? { animationDelay: `${i * k_turnMs}ms` } : null}>
            {(letters[i] ?? '').toUpperCase()}
          </span>
        ))}
      </div>,
    );
  }
  const stats = [
    <StatBox key="p" label="Played" value={record.played} />,
    <StatBox key="w" label="Win %" value={rules.winPercent(record)} accent />,
    <StatBox key="s" label="Streak" value={record.streak} />,
    <StatBox key="b" label="Best streak" value={record.best} />,
  ];
  return (
    <GameFrame
      title="Word Guess"
      stats={stats}
      actions={[{ label: 'New word', onClick: next }]}
      hint="Type letters and press Enter · Backspace to delete · green right spot, yellow wrong spot, grey not in the word"
    >
      <p class="arcade-status" role="status">
        {note}
      </p>
      <div class="wg-grid" style={{ position: 'relative' }}>
        {grid}
        {ended ? (
          <GameOverlay title={rules.endTitle(game.won, game.rows.length)} subtitle={`The word was ${game.answer.toUpperCase()}`} buttons={[{ label: 'Next word', onClick: next }]} />
        ) : null}
      </div>
      <div class="wg-keys">
        {k_rows.map((line, r) => (
          <div key={line} class="wg-keyrow">
            {r === 2 ? (
              <button type="button" class="wg-key wide" onClick={submit}>
                Enter
              </button>
            ) : null}
            {[...line].map((ch) => (
              <button type="button" key={ch} class={`wg-key ${keys[ch] ?? ''}`} onClick={() => type(ch)}>
                {ch.toUpperCase()}
              </button>
            ))}
            {r === 2 ? (
              <button type="button" class="wg-key wide" aria-label="Delete" onClick={erase}>
                ⌫
              </button>
            ) : null}
          </div>
        ))}
      </div>
    </GameFrame>
  );
}
