// Work that waits for the next frame, in a page whose window may not be shown yet.
//
// The browser's window stays hidden until its page has the tabs in place. A hidden page gets no
// animation frames, and the engine holds its timers back to about one wake-up a second, so
// anything that waits for a frame with a timer behind it (the hooks' effects, the ready mark)
// would lose up to a second each time while the window is hidden. There is no paint to wait for
// then: such work runs as the next task instead, which the engine does not hold back.

// Runs `fn` as a task of its own, after the work queued before it (a render included).
export function nextTask(fn, channel = new MessageChannel()) {
  channel.port1.onmessage = () => {
    channel.port1.close();
    fn();
  };
  channel.port2.postMessage(null);
}

// Runs `fn` once after the next frame, or as the next task while the page is hidden; a frame that
// does not come within `fallbackMs` (a window hidden meanwhile) runs it anyway.
export function afterNextFrame(fn, { doc = globalThis.document, raf = globalThis.requestAnimationFrame, task = nextTask, fallbackMs = 35 } = {}) {
  if (!doc || doc.visibilityState === 'hidden' || typeof raf !== 'function') {
    task(fn);
    return;
  }
  let done = false;
  const once = () => {
    if (done) return;
    done = true;
    clearTimeout(timer);
    task(fn);
  };
  const timer = setTimeout(once, fallbackMs);
  raf(once);
}
