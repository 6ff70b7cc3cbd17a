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

export function CountUp({ value, format = roundedText, ms = 450, step = 0 }) {
  const target = Number(value) || 0;
  const [shown, setShown] = useState(target);
  const shownRef = useRef(target);
  useEffect(() => {
    const from = shownRef.current;
    const show = (v) => {
      shownRef.current = v;
      setShown(v);
    };
    const raf = globalThis.requestAnimationFrame;
    if (!ms || motionStill() || !countRuns(from, target, format, step) || typeof raf !== 'function') {
      show(target);
      return undefined;
    }
    let frame = 0;
    let startedAt = null;
    const tick = (t) => {
      if (startedAt === null) startedAt = t;
      const elapsed = t - startedAt;
      show(elapsed >= ms ? target : countValue(from, target, elapsed, ms));
      if (elapsed < ms) frame = raf(tick);
    };
    frame = raf(tick);
    return () => globalThis.cancelAnimationFrame?.(frame);
  }, [target, ms, step]);
  return h('span', { class: 'count-up' }, format(shown));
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
