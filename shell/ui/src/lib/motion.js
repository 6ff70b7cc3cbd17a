// Small motion helpers the views share. Every one of them gives way to the
// reduced-motion setting.

import { h } from 'preact';
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';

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

// A figure that does not count takes its new text in the same render and schedules nothing: no
// effect after the paint, no frame of its own. Only a count a user sees asks for frames.
export function CountUp({ value, format = roundedText, ms = 450, step = 0 }) {
  const target = Number(value) || 0;
  const shownRef = useRef(target);
  // The value a count in flight heads for: it runs to its end whatever its step.
  const headingRef = useRef(null);
  const [, redraw] = useState(0);
  const raf = globalThis.requestAnimationFrame;
  const runs =
    headingRef.current === target ||
    (!!ms && typeof raf === 'function' && countRuns(shownRef.current, target, format, step) && !motionStill());
  if (!runs) shownRef.current = target;
  const from = shownRef.current;
  useEffect(() => {
    if (!runs) return undefined;
    headingRef.current = target;
    let frame = 0;
    let startedAt = null;
    const tick = (t) => {
      if (startedAt === null) startedAt = t;
      const elapsed = t - startedAt;
      const done = elapsed >= ms;
      shownRef.current = done ? target : countValue(from, target, elapsed, ms);
      if (done) headingRef.current = null;
      else frame = raf(tick);
      redraw((n) => n + 1);
    };
    frame = raf(tick);
    return () => {
      headingRef.current = null;
      globalThis.cancelAnimationFrame?.(frame);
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
