// What every arcade game shares: best scores, pausing when the window is left, the canvas set-up,
// key filtering, the frame loop and the frame, stat, overlay and key-cap elements.

import { createContext, h } from 'preact';
import { useCallback, useContext, useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { Icon } from '../../../lib/icons.js';
import { readStore, writeStore } from '../storage.js';
import { beatsBest, storedNumber } from './numbers.js';
import { ensureArcadeStyle } from './style.js';

export { clamp, formatAmount, randomBetween } from './numbers.js';

// The home's way back, given to every game's frame.
export const ArcadeBack = createContext(null);

// The stored best of `key` and the offer operation: true (and stored) only for a new best.
export function useBestScore(key, lowerIsBetter = false) {
  const [best, setBest] = useState(() => storedNumber(readStore(key)));
  const offer = useCallback(
    (n) => {
      const stored = storedNumber(readStore(key));
      if (!beatsBest(stored, n, lowerIsBetter)) return false;
      writeStore(key, String(n));
      setBest(n);
      return true;
    },
    [key, lowerIsBetter],
  );
  useEffect(() => setBest(storedNumber(readStore(key))), [key]);
  return [best, offer];
}

// Calls `pause` when the page is hidden or the window loses the focus.
export function usePauseOnLeave(pause) {
  const latest = useRef(pause);
  latest.current = pause;
  useLayoutEffect(() => {
    const doc = globalThis.document;
    const onVisibility = () => {
      if (doc.visibilityState === 'hidden' || doc.hidden) latest.current?.();
    };
    const onBlur = () => latest.current?.();
    doc?.addEventListener('visibilitychange', onVisibility);
    globalThis.addEventListener?.('blur', onBlur);
    return () => {
      doc?.removeEventListener('visibilitychange', onVisibility);
      globalThis.removeEventListener?.('blur', onBlur);
    };
  }, []);
}

// Sizes the canvas's pixels to its displayed size at the device pixel ratio; drawing then works
// in display pixels.
export function fitCanvas(canvas) {
  const rect = canvas.getBoundingClientRect();
  const ratio = globalThis.devicePixelRatio || 1;
  const width = Math.max(1, rect.width);
  const height = Math.max(1, rect.height);
  const pw = Math.round(width * ratio);
  const ph = Math.round(height * ratio);
  if (canvas.width !== pw) canvas.width = pw;
  if (canvas.height !== ph) canvas.height = ph;
  const ctx = canvas.getContext('2d');
  ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
  return { ctx, width, height };
}

const k_textInputs = new Set(['text', 'search', 'email', 'password', 'number', 'url', 'tel', '']);

export function typingInField() {
  const el = globalThis.document?.activeElement;
  if (!el || !el.tagName) return false;
  const tag = el.tagName.toUpperCase();
  if (tag === 'TEXTAREA' || tag === 'SELECT') return true;
  if (tag === 'INPUT') return k_textInputs.has(String(el.getAttribute('type') ?? '').toLowerCase());
  return el.isContentEditable === true;
}

// Space must not press again the button that started or resumed the game.
export function releaseButtonFocus() {
  const el = globalThis.document?.activeElement;
  if (el && el.tagName?.toUpperCase() === 'BUTTON') el.blur();
}

// Key presses for a game: ignored while typing or with Ctrl, Meta or Alt held; `handle` answers
// true for a key it used, whose default action is then prevented. Key-up goes to `release`.
// The listeners are in place as soon as the game is drawn, so no early key is lost.
export function useGameKeys(handle, release) {
  const latest = useRef({ handle, release });
  latest.current = { handle, release };
  useLayoutEffect(() => {
    const down = (e) => {
      if (typingInField() || e.ctrlKey || e.metaKey || e.altKey) return;
      if (latest.current.handle?.(e)) e.preventDefault();
    };
    const up = (e) => {
      if (typingInField()) return;
      if (latest.current.release?.(e)) e.preventDefault();
    };
    globalThis.addEventListener('keydown', down);
    globalThis.addEventListener('keyup', up);
    return () => {
      globalThis.removeEventListener('keydown', down);
      globalThis.removeEventListener('keyup', up);
    };
  }, []);
}

// Calls `frame(seconds since the last frame)` on every animation frame while `running`; the
// first frame after a start counts 0, so a pause never turns into a jump.
export function useFrameLoop(running, frame) {
  const latest = useRef(frame);
  latest.current = frame;
  useEffect(() => {
    if (!running) return undefined;
    let last = null;
    let id = 0;
    const tick = (now) => {
      const dt = last == null ? 0 : (now - last) / 1000;
      last = now;
      latest.current(dt);
      id = globalThis.requestAnimationFrame(tick);
    };
    id = globalThis.requestAnimationFrame(tick);
    return () => globalThis.cancelAnimationFrame(id);
  }, [running]);
}

// Draws `draw(ctx, width, height)` on every animation frame while the component lives.
export function useCanvasDraw(canvasRef, draw) {
  const latest = useRef(draw);
  latest.current = draw;
  useEffect(() => {
    let id = 0;
    const tick = () => {
      const canvas = canvasRef.current;
      if (canvas) {
        const { ctx, width, height } = fitCanvas(canvas);
        ctx.clearRect(0, 0, width, height);
        latest.current(ctx, width, height);
      }
      id = globalThis.requestAnimationFrame(tick);
    };
    id = globalThis.requestAnimationFrame(tick);
    return () => globalThis.cancelAnimationFrame(id);
  }, []);
}

export function KeyCap({ children }) {
  return h('kbd', { class: 'arcade-key' }, children);
}

const k_keyToken = /(←|↑|↓|→|⌫|\b(?:Space|Enter|Shift|Backspace|Ctrl|Esc)\b|\b[A-Z0-9]\b)/;

// A hint text with its key names drawn as key caps.
export function Hint({ text }) {
  const parts = String(text).split(k_keyToken);
  return h(
    'p',
    { class: 'arcade-hint' },
    parts.map((part, i) => (i % 2 === 1 ? h(KeyCap, { key: i }, part) : part)),
  );
}

export function StatBox({ label, value, accent }) {
  return h(
    'div',
    { class: 'arcade-stat' },
    h('span', { class: 'arcade-stat-label' }, label),
    h('b', { class: accent ? 'arcade-stat-value accent' : 'arcade-stat-value' }, value),
  );
}

// `buttons`: [{ label, onClick }]; the first is the main one.
export function GameOverlay({ title, subtitle, buttons = [] }) {
  return h(
    'div',
    { class: 'arcade-overlay' },
    h(
      'div',
      { class: 'arcade-overlay-card', role: 'dialog', 'aria-label': title },
      h('h3', null, title),
      subtitle ? h('p', null, subtitle) : null,
      buttons.length
        ? h(
            'div',
            { class: 'arcade-overlay-buttons' },
            buttons.map((b, i) =>
              h('button', { key: b.label, type: 'button', class: i === 0 ? 'btn primary' : 'btn', onClick: b.onClick }, b.label),
            ),
          )
        : null,
    ),
  );
}

// `actions`: [{ label, on, onClick, title, disabled }] shown as chips in the header.
export function GameFrame({ title, stats, actions, hint, children }) {
  ensureArcadeStyle();
  const back = useContext(ArcadeBack);
  return h(
    'div',
    { class: 'arcade-game' },
    h(
      'header',
      { class: 'arcade-game-head' },
      h(
        'button',
        { type: 'button', class: 'btn arcade-back', title: 'Back to all games', onClick: () => back?.() },
        h(Icon, { name: 'chevronUp', size: 14 }),
        'Arcade',
      ),
      h('h2', { class: 'arcade-title' }, title),
      h('div', { class: 'arcade-stats' }, stats),
      actions && actions.length
        ? h(
            'div',
            { class: 'arcade-actions' },
            actions.map((a) =>
              h(
                'button',
                {
                  key: a.label,
                  type: 'button',
                  class: a.on ? 'chip on' : 'chip',
                  title: a.title,
                  'aria-pressed': a.on === undefined ? undefined : a.on ? 'true' : 'false',
                  disabled: !!a.disabled,
                  onClick: a.onClick,
                },
                a.label,
              ),
            ),
          )
        : null,
    ),
    h('div', { class: 'arcade-stage' }, children),
    hint ? h(Hint, { text: hint }) : null,
  );
}

// A board of a fixed aspect (width ÷ height) as large as the window allows, up to `maxWidth`.
export function Board({ aspect, maxWidth, children, ...rest }) {
  const style = {
    width: `min(100%, ${maxWidth}px, calc((100vh - 250px) * ${aspect}))`,
    aspectRatio: String(aspect),
  };
  return h('div', { class: 'arcade-board', style, ...rest }, children);
}

// The phase of a real-time game (ready, play, paused, over, ...) with a ref that handlers and
// frame callbacks read without waiting for a render.
export function usePhase(initial = 'ready') {
  const [phase, setPhaseState] = useState(initial);
  const ref = useRef(initial);
  const setPhase = useCallback((next) => {
    ref.current = next;
    setPhaseState(next);
  }, []);
  return [phase, setPhase, ref];
}

// One round of a real-time game: its phase, the game state in a ref, Start (which also resumes)
// and pause, which also runs when the page is left. `newGame()` makes a fresh state;
// `onNewGame` resets what the view keeps beside it.
export function useRound(newGame, onNewGame) {
  const [phase, setPhase, phaseRef] = usePhase();
  const [newBest, setNewBest] = useState(false);
  const game = useRef(null);
  if (game.current === null) game.current = newGame();
  const start = () => {
    releaseButtonFocus();
    if (phaseRef.current === 'paused') return setPhase('play');
    game.current = newGame();
    setNewBest(false);
    onNewGame?.();
    setPhase('play');
  };
  const pause = () => phaseRef.current === 'play' && setPhase('paused');
  usePauseOnLeave(pause);
  return { phase, setPhase, phaseRef, game, newBest, setNewBest, start, pause };
}

// Renders the view again when `line`, the text that sums up what it shows, changes, and only
// then: the frame loop calls it on every frame.
export function useRedrawOn() {
  const shown = useRef('');
  const [, redraw] = useState(0);
  return (line) => {
    if (line === shown.current) return;
    shown.current = line;
    redraw((n) => n + 1);
  };
}

// A key event's key, letters in lower case whatever the Shift or Caps Lock state.
export function keyOf(e) {
  return e.key.length === 1 ? e.key.toLowerCase() : e.key;
}

// The press half of left/right steering with the arrows or A and D: whether the key was one.
export function pressSteer(input, e) {
  const k = keyOf(e);
  if (k === 'ArrowLeft' || k === 'a') return (input.current.left = true);
  if (k === 'ArrowRight' || k === 'd') return (input.current.right = true);
  return false;
}

// The pause key's turn: a game in play pauses, any other starts or resumes; the key was used.
export function playOrPause(phaseRef, start, pause) {
  if (phaseRef.current === 'play') pause();
  else start();
  return true;
}

// Scales the drawing so that a field `fieldW` by `fieldH` units fills `width` pixels, and paints
// its ground: a colour, or [top, bottom] for a gradient from top to bottom; none leaves it to
// the game. Answers the scale; the game restores the context when done.
export function beginField(ctx, width, fieldW, fieldH, ground) {
  const s = width / fieldW;
  ctx.save();
  ctx.scale(s, s);
  if (ground == null) return s;
  if (Array.isArray(ground)) {
    const fill = ctx.createLinearGradient(0, 0, 0, fieldH);
    fill.addColorStop(0, ground[0]);
    fill.addColorStop(1, ground[1]);
    ctx.fillStyle = fill;
  } else {
    ctx.fillStyle = ground;
  }
  ctx.fillRect(0, 0, fieldW, fieldH);
  return s;
}

// The steering of a frame from the left/right keys held: -1, 0 or 1.
export function steerOf(held) {
  return (held.right ? 1 : 0) - (held.left ? 1 : 0);
}

// The release half of left/right steering with the arrows or A and D: whether the key was one.
export function releaseSteer(input, e) {
  const k = keyOf(e);
  if (k === 'ArrowLeft' || k === 'a') return !(input.current.left = false);
  if (k === 'ArrowRight' || k === 'd') return !(input.current.right = false);
  return false;
}

// The field position of a pointer event on a board `fieldWidth` units wide.
export function fieldX(e, fieldWidth) {
  const rect = e.currentTarget.getBoundingClientRect();
  return ((e.clientX - rect.left) / Math.max(1, rect.width)) * fieldWidth;
}
