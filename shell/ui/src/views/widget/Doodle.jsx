// The desk toys: timetable, pixel pet, doodle pad, pocket games and decider. Each keeps its own
// value in the page's local storage and calls no native command.

import { useEffect, useRef, useState } from 'preact/hooks';
import {
  addLesson,
  cleanTimetable,
  computerMove,
  copiedNote,
  diceText,
  flipCoin,
  k_idle,
  k_store,
  k_week,
  k_week_short,
  lessonMarks,
  lightsStatus,
  loadDecide,
  loadGames,
  loadPet,
  loadTimetable,
  newGame2048,
  newLights,
  petAction,
  petAge,
  petMood,
  play2048,
  pressLight,
  agePet,
  readStored,
  readText,
  rollDice,
  savedOptions,
  shownDays,
  spinAngle,
  status2048,
  stepDay,
  tileMix,
  timetableStatus,
  weekIndex,
  writeStored,
  writeText,
  xoResult,
  xoStatus,
  xoScore,
} from '../../lib/toys.js';
import { mixHex } from '../../lib/useSettings.js';
import { motionReduced, useMinuteClock, useVisible } from './hooks.js';

const storage = () => globalThis.localStorage;

function useStored(key, load) {
  const [value, setValue] = useState(() => load(readStored(storage(), key)));
  const save = (next) => {
    setValue(next);
    writeStored(storage(), key, next);
  };
  return [value, save];
}

/* ---------- Timetable ---------- */

function TimetableEditor({ tt, startDay, onSave, onCancel }) {
  const [draft, setDraft] = useState(() => ({ days: tt.days.map((d) => d.map((l) => ({ ...l }))), weekend: tt.weekend }));
  const [day, setDay] = useState(startDay);
  const [copying, setCopying] = useState(null);
  const [note, setNote] = useState('');
  useEffect(() => {
    if (!note) return undefined;
    const t = setTimeout(() => setNote(''), 2500);
    return () => clearTimeout(t);
  }, [note]);
  const lessons = draft.days[day];
  const setLessons = (next) => setDraft((d) => ({ ...d, days: d.days.map((l, i) => (i === day ? next : l)) }));
  const edit = (i, key, value) => setLessons(lessons.map((l, j) => (j === i ? { ...l, [key]: value } : l)));
  const toggleWeekend = () =>
    setDraft((d) => {
      if (d.weekend && day >= 5) setDay(0);
      return { ...d, weekend: !d.weekend };
    });
  const copy = () => {
    const targets = [...copying];
    setDraft((d) => ({ ...d, days: d.days.map((l, i) => (targets.includes(i) ? lessons.map((x) => ({ ...x })) : l)) }));
    setNote(copiedNote(targets));
    setCopying(null);
  };
  return (
    <div class="tt-editor" data-no-drag="">
      <div class="tt-tabs">
        {shownDays(draft).map((d) => (
          <button type="button" key={d} class={d === day ? 'on' : ''} onClick={() => setDay(d)}>
            {k_week_short[d]} <small>{draft.days[d].length}</small>
          </button>
        ))}
      </div>
      <div class="tt-rows">
        {lessons.map((l, i) => (
          <div class="tt-row" key={i}>
            <input class="tt-subject" maxLength={40} placeholder="Subject" value={l.subject} onInput={(e) => edit(i, 'subject', e.currentTarget.value)} />
            <input class="tt-room" maxLength={20} placeholder="Room" value={l.room} onInput={(e) => edit(i, 'room', e.currentTarget.value)} />
            <input type="time" value={l.start} onInput={(e) => edit(i, 'start', e.currentTarget.value)} />
            <input type="time" value={l.end} onInput={(e) => edit(i, 'end', e.currentTarget.value)} />
            <button type="button" title="Remove" onClick={() => setLessons(lessons.filter((_, j) => j !== i))}>
              ✕
            </button>
          </div>
        ))}
      </div>
      <div class="tt-actions">
        <button type="button" class="btn" disabled={lessons.length >= 14} onClick={() => setLessons(addLesson(lessons))}>
          Add lesson
        </button>
        <button type="button" class="btn" onClick={() => setCopying(copying ? null : new Set())}>
          Copy this day to…
        </button>
        <button type="button" class="btn" onClick={toggleWeekend}>
          {draft.weekend ? 'Hide Saturday and Sunday' : 'Add Saturday and Sunday'}
        </button>
      </div>
      {copying && (
        <div class="tt-copy">
          {shownDays(draft)
            .filter((d) => d !== day)
            .map((d) => (
              <label key={d}>
                <input
                  type="checkbox"
                  checked={copying.has(d)}
                  onChange={() => {
                    const next = new Set(copying);
                    if (next.has(d)) next.delete(d);
                    else next.add(d);
                    setCopying(next);
                  }}
                />
                {k_week_short[d]}
              </label>
            ))}
          <button type="button" class="btn" disabled={!copying.size} onClick={copy}>
            Copy
          </button>
        </div>
      )}
      {note && <div class="tt-note">{note}</div>}
      <div class="tt-actions">
        <button type="button" class="btn" onClick={onCancel}>
          Cancel
        </button>
        <button type="button" class="btn primary" onClick={() => onSave(cleanTimetable(draft))}>
          Save
        </button>
      </div>
    </div>
  );
}

export function Timetable() {
  const [tt, setTt] = useStored(k_store.timetable, loadTimetable);
  const now = useMinuteClock();
  const today = weekIndex(now);
  const [day, setDay] = useState(today);
  const [editing, setEditing] = useState(false);
  const list = useRef(null);
  useEffect(() => setDay(today), [today]);
  const minutes = now.getHours() * 60 + now.getMinutes();
  const lessons = tt.days[day];
  const marks = day === today ? lessonMarks(lessons, minutes) : lessons.map(() => ({ mark: '', fill: 0 }));
  useEffect(() => {
    const at = marks.findIndex((m) => m.mark === 'now' || m.mark === 'next');
    list.current?.children[at]?.scrollIntoView?.({ block: 'start' });
  }, [day, minutes, editing]);
  if (editing) {
    return (
      <TimetableEditor
        tt={tt}
        startDay={shownDays(tt).includes(day) ? day : 0}
        onCancel={() => setEditing(false)}
        onSave={(next) => {
          setTt(next);
          setEditing(false);
        }}
      />
    );
  }
  if (tt.days.every((d) => !d.length)) {
    return (
      <div class="tt-empty">
        <strong>Your timetable</strong>
        <span>Add your lessons once and see what's next at a glance.</span>
        <button type="button" class="btn primary" onClick={() => setEditing(true)}>
          {' '}
          Set it up
        </button>
      </div>
    );
  }
  const status = timetableStatus(tt, day, today, minutes);
  return (
    <div class="timetable">
      <div class="tt-head">
        <button type="button" aria-label="Previous day" onClick={() => setDay(stepDay(tt, day, -1))}>
          ‹
        </button>
        <button type="button" class="tt-day" onClick={() => setDay(today)}>
          {k_week[day]}
        </button>
        <button type="button" aria-label="Next day" onClick={() => setDay(stepDay(tt, day, 1))}>
          ›
        </button>
        <button type="button" class="tt-gear" title="Edit the timetable" onClick={() => setEditing(true)}>
          ⚙
        </button>
      </div>
      <div class="tt-status">
        <strong>{status.first}</strong>
        {status.second && <span>{status.second}</span>}
      </div>
      <div class="tt-list" ref={list}>
        {lessons.length === 0 && <div class="tt-none">Nothing on {k_week[day]}.</div>}
        {lessons.map((l, i) => (
          <div class={`tt-lesson ${marks[i].mark}`} key={i}>
            <span class="tt-times">
              {l.start}–{l.end}
            </span>
            <span class="tt-subject">{l.subject || 'Lesson'}</span>
            <span class="tt-room">{l.room}</span>
            {marks[i].mark === 'now' && (
              <span class="tt-bar">
                <span style={{ width: `${marks[i].fill * 100}%` }} />
              </span>
            )}
          </div>
        ))}
      </div>
    </div>
  );
}

/* ---------- Pixel pet ---------- */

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

/* ---------- Doodle pad ---------- */

// The pad's inks, from the look's colours.
function inkColours(theme) {
  const t = theme ?? {};
  const accent = t.accent || '#1793d1';
  const fg = t.foreground || '#222222';
  return [
    ['Ink', fg],
    ['Accent', accent],
    ['Grey', t.muted || '#7f8796'],
    ['Second accent', mixHex(accent, fg, 0.45)],
    ['Third accent', mixHex(accent, t.background || '#ffffff', 0.45)],
  ];
}

export function Doodle({ settings }) {
  const inks = inkColours(settings.theme);
  const paper = useRef(null);
  const canvas = useRef(null);
  const [ink, setInk] = useState(0);
  const [eraser, setEraser] = useState(false);
  const [empty, setEmpty] = useState(() => !String(readText(storage(), k_store.doodle) ?? '').startsWith('data:image/'));
  const [asking, setAsking] = useState(false);
  const saveTimer = useRef(null);
  const pending = useRef(false);
  const last = useRef(null);

  const store = () => {
    clearTimeout(saveTimer.current);
    pending.current = false;
    const el = canvas.current;
    if (el) writeText(storage(), k_store.doodle, el.toDataURL('image/png'));
  };

  useEffect(() => {
    const el = canvas.current;
    const box = paper.current;
    if (!el || !box) return undefined;
    let loaded = false;
    const grow = (w, h) => {
      if (w <= el.width && h <= el.height) return;
      const keep = document.createElement('canvas');
      keep.width = el.width;
      keep.height = el.height;
      if (el.width && el.height) keep.getContext('2d').drawImage(el, 0, 0);
      el.width = Math.max(el.width, w);
      el.height = Math.max(el.height, h);
      el.getContext('2d').drawImage(keep, 0, 0);
    };
    const size = () => {
      const ratio = globalThis.devicePixelRatio || 1;
      grow(Math.round(box.clientWidth * ratio), Math.round(box.clientHeight * ratio));
      if (!loaded) {
        loaded = true;
        const stored = readText(storage(), k_store.doodle);
        if (typeof stored === 'string' && stored.startsWith('data:image/')) {
          const img = new Image();
          img.onload = () => {
            grow(img.width, img.height);
            el.getContext('2d').drawImage(img, 0, 0);
          };
          img.src = stored;
        }
      }
    };
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(size);
    observer?.observe(box);
    size();
    const flush = () => {
      if (pending.current) store();
    };
    globalThis.addEventListener?.('pagehide', flush);
    globalThis.addEventListener?.('beforeunload', flush);
    return () => {
      observer?.disconnect();
      globalThis.removeEventListener?.('pagehide', flush);
      globalThis.removeEventListener?.('beforeunload', flush);
      flush();
    };
  }, []);

  useEffect(() => {
    if (!asking) return undefined;
    const t = setTimeout(() => setAsking(false), 3000);
    return () => clearTimeout(t);
  }, [asking]);

  const pointOf = (e) => {
    const el = canvas.current;
    const r = el.getBoundingClientRect();
    const scale = (globalThis.devicePixelRatio || 1);
    return { x: (e.clientX - r.left) * scale, y: (e.clientY - r.top) * scale, scale };
  };
  const widthFor = (e, erasing, scale) => {
    const base = erasing ? 16 : 3;
    let factor = 1;
    if (e.pointerType === 'pen') factor = 0.35 + (e.pressure > 0 ? e.pressure : 0.5) * 1.3;
    else if (e.pointerType === 'touch') factor = 1.3;
    return base * factor * scale;
  };
  const drawTo = (e) => {
    const ctx = canvas.current.getContext('2d');
    const erasing = eraser || (e.buttons & 32) !== 0;
    ctx.globalCompositeOperation = erasing ? 'destination-out' : 'source-over';
    ctx.strokeStyle = inks[ink][1];
    ctx.fillStyle = ctx.strokeStyle;
    ctx.lineCap = 'round';
    ctx.lineJoin = 'round';
    const events = typeof e.getCoalescedEvents === 'function' ? e.getCoalescedEvents() : [];
    for (const ev of events.length ? events : [e]) {
      const p = pointOf(ev);
      ctx.lineWidth = widthFor(ev, erasing, p.scale);
      ctx.beginPath();
      ctx.moveTo(last.current.x, last.current.y);
      ctx.lineTo(p.x, p.y);
      ctx.stroke();
      last.current = p;
    }
  };
  const down = (e) => {
    if (e.button !== 0 && e.button !== 5) return;
    e.stopPropagation();
    e.currentTarget?.setPointerCapture?.(e.pointerId);
    clearTimeout(saveTimer.current);
    const p = pointOf(e);
    last.current = p;
    const ctx = canvas.current.getContext('2d');
    const erasing = eraser || e.button === 5;
    ctx.globalCompositeOperation = erasing ? 'destination-out' : 'source-over';
    ctx.fillStyle = inks[ink][1];
    ctx.beginPath();
    ctx.arc(p.x, p.y, widthFor(e, erasing, p.scale) / 2, 0, Math.PI * 2);
    ctx.fill();
    setEmpty(false);
  };
  const move = (e) => {
    if (!last.current) return;
    e.stopPropagation();
    drawTo(e);
  };
  const up = () => {
    if (!last.current) return;
    last.current = null;
    pending.current = true;
    clearTimeout(saveTimer.current);
    saveTimer.current = setTimeout(store, 900);
  };
  const clear = () => {
    if (!asking) {
      setAsking(true);
      return;
    }
    setAsking(false);
    const el = canvas.current;
    el.getContext('2d').clearRect(0, 0, el.width, el.height);
    clearTimeout(saveTimer.current);
    pending.current = false;
    try {
      storage()?.removeItem(k_store.doodle);
    } catch {
      // The drawing is gone from the pad all the same.
    }
    setEmpty(true);
  };
  return (
    <div class="doodle">
      <div class="doodle-paper" ref={paper} data-no-drag="">
        <canvas ref={canvas} class="doodle-canvas" onPointerDown={down} onPointerMove={move} onPointerUp={up} onPointerCancel={up} />
        {empty && <span class="doodle-hint"> Draw here</span>}
      </div>
      <div class="doodle-tools">
        {inks.map(([name, colour], i) => (
          <button
            type="button"
            key={name}
            title={name}
            class={`doodle-ink ${!eraser && ink === i ? 'on' : ''}`}
            style={{ background: colour }}
            onClick={() => {
              setInk(i);
              setEraser(false);
            }}
          />
        ))}
        <button type="button" class={`doodle-eraser ${eraser ? 'on' : ''}`} title="Eraser" onClick={() => setEraser(true)}>
          ⌫
        </button>
        <button type="button" class="doodle-clear" title={asking ? 'Tap again to clear' : 'Clear'} onClick={clear}>
          {asking ? 'Clear?' : 'Clear'}
        </button>
      </div>
    </div>
  );
}

/* ---------- Pocket games ---------- */

function NoughtsAndCrosses({ games, setGames }) {
  const [round, setRound] = useState(() => ({ board: Array(9).fill(null), first: 'X' }));
  const result = xoResult(round.board);
  const turn = round.board.filter(Boolean).length % 2 === 0 ? round.first : round.first === 'X' ? 'O' : 'X';
  useEffect(() => {
    if (result || turn !== 'O') return undefined;
    const t = setTimeout(() => {
      setRound((r) => {
        const at = computerMove(r.board, Math.random);
        if (at < 0) return r;
        const board = [...r.board];
        board[at] = 'O';
        return { ...r, board };
      });
    }, 380);
    return () => clearTimeout(t);
  }, [round.board, turn, result]);
  const counted = useRef(false);
  useEffect(() => {
    if (!result || counted.current) return;
    counted.current = true;
    const xo = [...games.xo];
    xo[result.winner === 'X' ? 0 : result.winner === 'O' ? 2 : 1] += 1;
    setGames({ ...games, xo });
  }, [result]);
  const again = () => {
    counted.current = false;
    setRound((r) => ({ board: Array(9).fill(null), first: r.first === 'X' ? 'O' : 'X' }));
  };
  const play = (i) => {
    if (result || turn !== 'X' || round.board[i]) return;
    const board = [...round.board];
    board[i] = 'X';
    setRound({ ...round, board });
  };
  return (
    <div class="xo">
      <div class="game-status">{xoStatus(result, turn)}</div>
      <div class="xo-board">
        {round.board.map((c, i) => (
          <button type="button" key={i} class={`xo-cell ${result?.line?.includes(i) ? 'win' : ''}`} onClick={() => play(i)}>
            {c ?? ''}
          </button>
        ))}
      </div>
      <div class="game-below">{xoScore(games.xo)}</div>
      <button type="button" class="btn" onClick={again}>
        {result ? 'Play again' : 'Restart'}
      </button>
    </div>
  );
}

function Game2048({ games, setGames, theme }) {
  const [game, setGame] = useState(() => newGame2048(Math.random));
  const start = useRef(null);
  const board = useRef(null);
  const move = (dir) =>
    setGame((g) => {
      const next = play2048(g, dir, Math.random);
      if (next.score > games.best) setGames({ ...games, best: next.score });
      return next;
    });
  useEffect(() => {
    const keys = { ArrowLeft: 'left', ArrowRight: 'right', ArrowUp: 'up', ArrowDown: 'down' };
    const onKey = (e) => {
      if (keys[e.key]) {
        e.preventDefault();
        move(keys[e.key]);
      }
    };
    globalThis.addEventListener?.('keydown', onKey);
    return () => globalThis.removeEventListener?.('keydown', onKey);
  }, [games]);
  const { status, below } = status2048(game, games.best);
  const onDown = (e) => {
    e.stopPropagation();
    start.current = { x: e.clientX, y: e.clientY };
  };
  const onUp = (e) => {
    const s = start.current;
    start.current = null;
    if (!s) return;
    const dx = e.clientX - s.x;
    const dy = e.clientY - s.y;
    if (Math.max(Math.abs(dx), Math.abs(dy)) < 24) return;
    if (Math.abs(dx) > Math.abs(dy)) move(dx > 0 ? 'right' : 'left');
    else move(dy > 0 ? 'down' : 'up');
  };
  return (
    <div class="g2048">
      <div class="game-status">{status}</div>
      <div class="g2048-board" ref={board} data-no-drag="" onPointerDown={onDown} onPointerUp={onUp}>
        {game.board.map((v, i) => (
          <span
            key={i}
            class={`g2048-tile ${v ? '' : 'empty'}`}
            style={v ? { background: mixHex(theme?.surface || '#181a20', theme?.accent || '#1793d1', tileMix(v) / 100) } : undefined}
          >
            {v || ''}
          </span>
        ))}
      </div>
      <div class="game-below">{below}</div>
      <div class="g2048-buttons">
        {[
          ['left', '←'],
          ['up', '↑'],
          ['down', '↓'],
          ['right', '→'],
        ].map(([dir, glyph]) => (
          <button type="button" key={dir} class="btn" aria-label={dir} onClick={() => move(dir)}>
            {glyph}
          </button>
        ))}
        <button type="button" class="btn" onClick={() => setGame(newGame2048(Math.random))}>
          New
        </button>
      </div>
    </div>
  );
}

function Lights() {
  const [state, setState] = useState(() => ({ board: newLights(Math.random), moves: 0 }));
  const press = (i) => {
    if (!state.board.some(Boolean)) return;
    setState((s) => ({ board: pressLight(s.board, i), moves: s.moves + 1 }));
  };
  return (
    <div class="lights">
      <div class="game-status">{lightsStatus(state.board, state.moves)}</div>
      <div class="lights-board">
        {state.board.map((on, i) => (
          <button type="button" key={i} class={`light ${on ? 'on' : ''}`} aria-pressed={on} onClick={() => press(i)} />
        ))}
      </div>
      <div class="game-below">Tap a light: it and its neighbours switch</div>
      <button type="button" class="btn" onClick={() => setState({ board: newLights(Math.random), moves: 0 })}>
        New puzzle
      </button>
    </div>
  );
}

export function Games({ settings }) {
  const [games, setGames] = useStored(k_store.games, loadGames);
  const tabs = [
    ['xo', 'X · O'],
    ['2048', '2048'],
    ['lights', 'Lights'],
  ];
  return (
    <div class="games">
      <div class="toy-tabs" role="tablist">
        {tabs.map(([id, name]) => (
          <button type="button" role="tab" key={id} aria-selected={games.game === id} class={games.game === id ? 'on' : ''} onClick={() => setGames({ ...games, game: id })}>
            {name}
          </button>
        ))}
      </div>
      {games.game === 'xo' && <NoughtsAndCrosses games={games} setGames={setGames} />}
      {games.game === '2048' && <Game2048 games={games} setGames={setGames} theme={settings.theme} />}
      {games.game === 'lights' && <Lights />}
    </div>
  );
}

/* ---------- Decider ---------- */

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

