// Timing hooks the widget kinds share: redraws on the minute, polling that rests while the page
// is hidden or saving battery, and the page's own flags for reduced motion.

import { useEffect, useRef, useState } from 'preact/hooks';
import { batteryAware } from '../../lib/live.js';
import { untilNextMinute } from '../../lib/widgetTime.js';

const root = () => globalThis.document?.documentElement;

export function pageHidden() {
  return !!globalThis.document?.hidden;
}

export function batterySaver() {
  return !!root()?.hasAttribute('data-saver');
}

// Reduced motion: the page's own marks, the widgets entry of the motion-off list or the system's
// preference.
export function motionReduced() {
  const r = root();
  if (!r) return false;
  if (r.hasAttribute('data-reduce-motion') || r.hasAttribute('data-saver')) return true;
  const off = (r.getAttribute('data-motion-off') || '').split(/\s+/);
  if (off.includes('widgets')) return true;
  return !!globalThis.matchMedia?.('(prefers-reduced-motion: reduce)')?.matches;
}

// Follows the page's visibility.
export function useVisible() {
  const [visible, setVisible] = useState(() => !pageHidden());
  useEffect(() => {
    const doc = globalThis.document;
    const read = () => setVisible(!pageHidden());
    doc?.addEventListener('visibilitychange', read);
    return () => doc?.removeEventListener('visibilitychange', read);
  }, []);
  return visible;
}

// The time, redrawn one minute after each full minute (plus 50 ms) and when the page shows again.
export function useMinuteClock() {
  const [now, setNow] = useState(() => new Date());
  const visible = useVisible();
  useEffect(() => {
    if (!visible) return undefined;
    setNow(new Date());
    let timer;
    const next = () => {
      timer = setTimeout(() => {
        setNow(new Date());
        next();
      }, untilNextMinute(new Date()));
    };
    next();
    return () => clearTimeout(timer);
  }, [visible]);
  return now;
}

// The time, redrawn every `ms` while the page is visible.
export function useTicker(ms) {
  const [now, setNow] = useState(() => new Date());
  const visible = useVisible();
  useEffect(() => {
    if (!visible) return undefined;
    setNow(new Date());
    const id = setInterval(() => setNow(new Date()), ms);
    return () => clearInterval(id);
  }, [visible, ms]);
  return now;
}

/* Calls `ask` at once and then every `ms` (doubled on battery) while the page is visible and
   `active` holds; its answer is kept, a failure keeps the previous one. */
export function usePoll(ask, ms, { active = true, saver = false } = {}) {
  const [value, setValue] = useState(undefined);
  const visible = useVisible();
  const askRef = useRef(ask);
  askRef.current = ask;
  const running = active && visible && !(saver && batterySaver());
  useEffect(() => {
    if (!running) return undefined;
    let live = true;
    let timer;
    const round = () => {
      Promise.resolve()
        .then(() => askRef.current())
        .then(
          (v) => live && setValue(v),
          () => {},
        )
        .finally(() => {
          if (live) timer = setTimeout(round, batteryAware(ms));
        });
    };
    round();
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [running, ms]);
  return value;
}

export function useOnce(ask) {
  const [value, setValue] = useState(undefined);
  useEffect(() => {
    let live = true;
    Promise.resolve()
      .then(ask)
      .then(
        (v) => live && setValue(v),
        () => {},
      );
    return () => {
      live = false;
    };
  }, []);
  return value;
}
