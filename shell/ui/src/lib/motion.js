// Small motion helpers the views share. Every one of them gives way to the
// reduced-motion setting.

import { h } from 'preact';
import { useLayoutEffect, useRef, useState } from 'preact/hooks';

const rootElement = () => globalThis.document?.documentElement ?? null;

export function motionStill(root = rootElement()) {
  if (!root) return false;
  if (root.hasAttribute('data-reduce-motion')) return true;
  const computed = typeof globalThis.getComputedStyle === 'function' ? globalThis.getComputedStyle(root) : null;
  const text = (computed?.getPropertyValue('--anim') || root.style?.getPropertyValue('--anim') || '').trim();
  const ms = parseFloat(text);
  return Number.isFinite(ms) && ms <= 0;
}

export function staggerStyle(index) {
  return { '--i': index };
}

// Flipping the attribute restarts the style sheet's settle animation.
export function replayEntrance(element) {
  if (!element) return;
  element.setAttribute('data-reopen', element.getAttribute('data-reopen') === 'a' ? 'b' : 'a');
}

export const easeOut = (u) => 1 - (1 - u) ** 3;

// The value a count shows at `elapsed` ms of a count from `from` to `to`.
export function countValue(from, to, elapsed, ms) {
  const u = ms > 0 ? Math.min(1, Math.max(0, elapsed / ms)) : 1;
  return from + (to - from) * easeOut(u);
}

// Whether a count from `from` to `to` runs at all: only when its text changes, and with a `step`
// only when it moves by at least that much. A sampled figure that wanders by a point at idle
// just takes its new text, so the page paints one change and no frames in between.
export function countRuns(from, to, format, step = 0) {
  return format(from) !== format(to) && Math.abs(to - from) >= step;
}

const roundedText = (v) => String(Math.round(v));

// A count a user sees takes a few renders, not one per display frame: it moves in k_count_steps
// equal steps of its value, each at the moment the ease-out curve reaches it (quick at first,
// landing slowly), on a timer, so the page paints those few frames and nothing in between.
const k_count_steps = 4;
const stepAt = (n, ms) => ms * (1 - (1 - n / k_count_steps) ** (1 / 3));

// A figure that does not count takes its new text in the same render and schedules nothing: no
// effect after the paint, no timer of its own. With a `rest`, a count starts at most once in that
// many ms (the engine keeps drawing for the whole of a count, however few its steps), and a step
// meanwhile just takes its text. `now`, `later` and `cancel` are the page's clock and timers.
export function CountUp({
  value,
  format = roundedText,
  ms = 450,
  step = 0,
  rest = 0,
  now = () => Date.now(),
  later = (fn, wait) => setTimeout(fn, wait),
  cancel = (id) => clearTimeout(id),
}) {
  const target = Number(value) || 0;
  const shownRef = useRef(target);
  // The value a count in flight heads for: it runs to its end whatever its step.
  const headingRef = useRef(null);
  const startedRef = useRef(-Infinity);
  const [, redraw] = useState(0);
  const rested = () => rest <= 0 || now() - startedRef.current >= rest;
  const runs =
    headingRef.current === target || (!!ms && countRuns(shownRef.current, target, format, step) && !motionStill() && rested());
  if (!runs) shownRef.current = target;
  const from = shownRef.current;
  // Started as the render is committed: an effect after the paint would ask the engine for a
  // display frame of its own at every sample, and again when the count ends.
  useLayoutEffect(() => {
    if (!runs) return undefined;
    if (headingRef.current !== target) startedRef.current = now();
    headingRef.current = target;
    let n = 0;
    let timer = null;
    const tick = () => {
      n += 1;
      const done = n >= k_count_steps;
      shownRef.current = done ? target : countValue(from, target, stepAt(n, ms), ms);
      if (done) headingRef.current = null;
      else timer = later(tick, stepAt(n + 1, ms) - stepAt(n, ms));
      redraw((x) => x + 1);
    };
    timer = later(tick, stepAt(1, ms));
    return () => {
      headingRef.current = null;
      cancel(timer);
    };
  }, [runs ? target : null, ms, step]);
  return h('span', { class: 'count-up' }, format(shownRef.current));
}

// The highlight's style for the element it sits under; the previous style
// object when nothing moved, so a view does not re-render for nothing.
export function pillStyle(element, axis, previous) {
  let next;
  if (!element) next = { opacity: 0 };
  else if (axis === 'y') {
    next = { transform: `translateY(${element.offsetTop}px)`, height: `${element.offsetHeight}px`, opacity: 1 };
  } else {
    next = { transform: `translateX(${element.offsetLeft}px)`, width: `${element.offsetWidth}px`, opacity: 1 };
  }
  if (previous) {
    const keys = Object.keys(next);
    if (keys.length === Object.keys(previous).length && keys.every((k) => previous[k] === next[k])) return previous;
  }
  return next;
}

export function useSlidePill(container, selector, deps = [], axis = 'x') {
  const [style, setStyle] = useState({ opacity: 0 });
  useLayoutEffect(() => {
    const box = container?.current ?? null;
    const element = box ? box.querySelector(selector) : null;
    setStyle((previous) => pillStyle(element, axis, previous));
  }, [selector, axis, ...deps]);
  return style;
}
