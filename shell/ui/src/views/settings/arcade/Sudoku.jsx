// Sudoku: the board, the number pad and the clock; the game is saved on every change.

import { useEffect, useRef, useState } from 'preact/hooks';
import { readStore, writeStore } from '../storage.js';
import { longClockText } from './numbers.js';
import * as rules from './rules/sudoku.js';
import { GameFrame, GameOverlay, StatBox, releaseButtonFocus, typingInField, useBestScore } from './shared.js';

const k_saveKey = 'vyre.arcade.sudoku.save';
const k_keyDigit = /^Digit([1-9])$|^Numpad([1-9])$/;

export default function Sudoku() {
  const [game] = useState(() => ({ current: rules.parseSave(readStore(k_saveKey)) ?? rules.newGame('easy', Math.random) }));
  const g = game.current;
  const [, redraw] = useState(0);
  const [picked, setPicked] = useState(-1);
  const [notesMode, setNotesMode] = useState(false);
  const [paused, setPaused] = useState(false);
  const [asking, setAsking] = useState(null);
  const [result, setResult] = useState(null);
  const [best, offer] = useBestScore(`vyre.arcade.sudoku.${g.lvl}`, true);
  const lastTick = useRef(0);

  const save = () => writeStore(k_saveKey, rules.saveText(game.current));
  const changed = () => {
    save();
    redraw((n) => n + 1);
  };

  // The clock: whole seconds while not paused and not solved; leaving pauses it.
  useEffect(() => {
    lastTick.current = performance.now();
    const id = setInterval(() => {
      const now = performance.now();
      const hidden = globalThis.document?.visibilityState === 'hidden' || globalThis.document?.hasFocus?.() === false;
      if (hidden && !game.current.done) setPaused(true);
      if (!paused && !hidden && !game.current.done) game.current.secs += (now - lastTick.current) / 1000;
      lastTick.current = now;
      redraw((n) => n + 1);
    }, 500);
    return () => clearInterval(id);
  }, [paused]);
  useEffect(() => () => save(), []);

  const finishIfSolved = () => {
    const cur = game.current;
    if (!cur.done) return;
    const secs = Math.max(1, Math.floor(cur.secs));
    const before = best;
    const newBest = offer(secs);
    setResult({ secs, newBest, best: newBest ? secs : before });
  };
  const startLevel = (level) => {
    game.current = rules.newGame(level, Math.random);
    setResult(null);
    setPicked(-1);
    setAsking(null);
    changed();
  };
  const chooseLevel = (level) => {
    if (rules.hasEntries(g) && !g.done) setAsking(level);
    else startLevel(level);
  };
  const digit = (d, asNote) => {
    if (picked < 0 || paused) return;
    const ok = asNote || notesMode ? rules.toggleNote(g, picked, d) : rules.putDigit(g, picked, d);
    if (ok) {
      changed();
      finishIfSolved();
    }
  };
  const eraseCell = () => picked >= 0 && rules.erase(g, picked) && changed();
  const undoLast = () => rules.undo(g) && changed();
  const togglePause = () => {
    releaseButtonFocus();
    setPaused(!paused);
  };

  useEffect(() => {
    const down = (e) => {
      if (typingInField() || e.altKey) return;
      const k = e.key;
      if ((e.ctrlKey || e.metaKey) && (k === 'z' || k === 'Z')) {
        e.preventDefault();
        undoLast();
        return;
      }
      if (e.ctrlKey || e.metaKey) return;
      const arrows = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };
      let used = true;
      if (arrows[k]) {
        if (picked < 0) setPicked(40);
        else {
          const [dx, dy] = arrows[k];
          setPicked(((Math.floor(picked / 9) + dy + 9) % 9) * 9 + (((picked % 9) + dx + 9) % 9));
        }
      } else if (k_keyDigit.test(e.code ?? '') || /^[1-9]$/.test(k)) {
        const m = k_keyDigit.exec(e.code ?? '');
        digit(Number(m ? m[1] || m[2] : k), e.shiftKey);
      } else if (k === '0' || k === 'Backspace' || k === 'Delete') eraseCell();
      else if (k === 'n' || k === 'N') setNotesMode(!notesMode);
      else if (k === 'p' || k === 'P') togglePause();
      else used = false;
      if (used) e.preventDefault();
    };
    globalThis.addEventListener('keydown', down);
    return () => globalThis.removeEventListener('keydown', down);
  });

  const pickedValue = picked >= 0 ? rules.valueAt(g, picked) : 0;
  const peers = picked >= 0 ? new Set(rules.k_peers[picked]) : new Set();
  const levelName = rules.k_levels[g.lvl].name;
  const stats = [<StatBox key="t" label="Time" value={longClockText(g.secs)} accent />, <StatBox key="b" label="Best" value={best > 0 ? longClockText(best) : '–'} />];
  const actions = [
    ...Object.entries(rules.k_levels).map(([id, l]) => ({ label: l.name, on: g.lvl === id, onClick: () => chooseLevel(id) })),
    { label: paused ? 'Resume' : 'Pause', onClick: togglePause },
  ];
  return (
    <GameFrame title="Sudoku" stats={stats} actions={actions} hint="Pick a cell, then a number · 1–9 to fill, Shift + number or N for notes · ⌫ clears · Ctrl Z undoes">
      <div class="sudoku-board" role="grid" aria-label="Sudoku board">
        {g.puzzle.map((given, i) => {
          const v = rules.valueAt(g, i);
          const cls = [
            'sudoku-cell',
            given ? 'given' : '',
            i === picked ? 'picked' : peers.has(i) ? 'peer' : '',
            pickedValue && v === pickedValue ? 'same' : '',
            rules.clashes(g, i) ? (given ? 'clashing' : 'wrong') : '',
            i % 9 === 2 || i % 9 === 5 ? 'edge-r' : '',
            Math.floor(i / 9) === 2 || Math.floor(i / 9) === 5 ? 'edge-b' : '',
          ].join(' ');
          return (
            <button
              type="button"
              key={i}
              class={cls}
              aria-label={`Row ${Math.floor(i / 9) + 1}, column ${(i % 9) + 1}${v ? `: ${v}` : ''}`}
              onClick={() => setPicked(i)}
            >
              {v ? (
                v
              ) : g.notes[i] ? (
                <span class="sudoku-notes">
                  {[1, 2, 3, 4, 5, 6, 7, 8, 9].map((d) => (
                    <span key={d} class={pickedValue === d ? 'same' : ''}>
                      {g.notes[i] & (1 << d) ? d : ''}
                    </span>
                  ))}
                </span>
              ) : null}
            </button>
          );
        })}
        {asking ? (
          <GameOverlay
            title="Start a new puzzle?"
            subtitle="The one you're playing will be lost."
            buttons={[
              { label: `New ${asking} puzzle`, onClick: () => startLevel(asking) },
              { label: 'Keep playing', onClick: () => setAsking(null) },
            ]}
          />
        ) : null}
        {paused && !g.done && !asking ? <GameOverlay title="Paused" subtitle="The clock is stopped." buttons={[{ label: 'Resume', onClick: togglePause }]} /> : null}
        {result ? (
          <GameOverlay
            title={result.newBest ? 'New best!' : 'Solved!'}
            subtitle={`${levelName} in ${longClockText(result.secs)}${result.newBest ? '' : ` · best ${longClockText(result.best)}`}`}
            buttons={[{ label: 'Next puzzle', onClick: () => startLevel(g.lvl) }]}
          />
        ) : null}
      </div>
      <div class="sudoku-pad">
        {[1, 2, 3, 4, 5, 6, 7, 8, 9].map((d) => {
          const left = rules.leftToPlace(g, d);
          return (
            <button type="button" key={d} class={`chip${left === 0 ? ' done' : ''}`} onClick={() => digit(d, false)}>
              {d}
              <small>{left}</small>
            </button>
          );
        })}
      </div>
      <div class="arcade-actions">
        <button type="button" class={notesMode ? 'chip on' : 'chip'} onClick={() => setNotesMode(!notesMode)}>
          {notesMode ? 'Notes on' : 'Notes off'}
        </button>
        <button type="button" class="chip" onClick={eraseCell}>
          Erase
        </button>
        <button type="button" class="chip" onClick={undoLast}>
          Undo
        </button>
      </div>
    </GameFrame>
  );
}
