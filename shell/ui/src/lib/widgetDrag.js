// Dragging and resizing a widget window with a finger or a pen. The mouse hands the whole drag to
// the native move loop; touch cannot, so the page follows the pointer itself and lets the shell
// snap every rectangle it sends.

export const k_long_press_ms = 600;
export const k_drag_slop = 8;
export const k_min_width = 120;
export const k_min_height = 80;
export const k_keep_visible = 48;
export const k_place_after_ms = 120;

export function isRect(value) {
  return !!value && typeof value === 'object' && ['x', 'y', 'width', 'height'].every((k) => Number.isFinite(value[k]));
}

// The rectangle (physical pixels) for a pointer travel of dx, dy physical pixels from the start.
export function touchRect(mode, start, dx, dy, ratio) {
  if (mode === 'size') {
    return {
      x: start.x,
      y: start.y,
      width: Math.max(Math.round(k_min_width * ratio), Math.round(start.width + dx)),
      height: Math.max(Math.round(k_min_height * ratio), Math.round(start.height + dy)),
    };
  }
  return { x: Math.round(start.x + dx), y: Math.round(start.y + dy), width: start.width, height: start.height };
}

// Keeps at least 48 logical pixels of the widget on the available area (physical pixels).
export function keepOnScreen(rect, area, ratio) {
  const keep = Math.round(k_keep_visible * ratio);
  const x = Math.min(Math.max(rect.x, area.left + keep - rect.width), area.right - keep);
  const y = Math.min(Math.max(rect.y, area.top), area.bottom - keep);
  return { ...rect, x, y };
}

/* One pointer drag. `ops` reaches the window and the shell: touch(phase, rect, resize) calls
   widget_touch, outer() reads the window's outer rectangle, setPosition/setSize move it locally,
   editOn() enters edit mode, place() stores the place, area() gives the screen's available area,
   setDragging(on) marks the frame; setTimeout/clearTimeout/frame are the page's timers. Pointer
   points are screen coordinates in page pixels. */
export function startTouchDrag({ mode, x, y, ratio, ops }) {
  let start = null;
  let moved = false;
  let ended = false;
  let point = { x, y };
  let frameDue = false;
  let latest = null;
  let inFlight = null;
  let shown = null;
  const resize = mode === 'size';
  const startKnown = Promise.resolve(ops.outer()).then(
    (r) => {
      if (isRect(r)) {
        start = r;
        shown = r;
      }
    },
    () => {},
  );
  const timer = ops.setTimeout(() => {
    if (!moved && !ended) ops.editOn();
  }, k_long_press_ms);

  const apply = (rect) => {
    shown = rect;
    const done = resize ? ops.setSize(rect.width, rect.height) : ops.setPosition(rect.x, rect.y);
    return Promise.resolve(done).catch(() => {});
  };

  const send = (rect) =>
    Promise.resolve()
      .then(() => ops.touch('move', rect, resize))
      .then(
        (answer) => (isRect(answer) ? (shown = answer) : apply(rect)),
        () => apply(rect),
      );

  // One call at a time: what is computed meanwhile waits, and only the newest goes next.
  const pump = () => {
    if (inFlight || !latest) return;
    const rect = latest;
    latest = null;
    inFlight = send(rect).finally(() => {
      inFlight = null;
      pump();
    });
  };

  const current = () => (start ? touchRect(mode, start, (point.x - x) * ratio, (point.y - y) * ratio, ratio) : null);

  const onFrame = () => {
    frameDue = false;
    if (ended) return;
    const rect = current();
    if (!rect) return;
    latest = rect;
    pump();
  };

  const settle = async () => {
    while (inFlight) await inFlight;
  };

  return {
    get dragging() {
      return moved && mode !== 'hold';
    },
    move(px, py) {
      if (ended) return;
      point = { x: px, y: py };
      if (!moved) {
        if (Math.hypot(px - x, py - y) <= k_drag_slop) return;
        moved = true;
        ops.clearTimeout(timer);
        if (mode === 'hold') return;
        ops.setDragging(true);
        Promise.resolve()
          .then(() => ops.touch('start', null, resize))
          .catch(() => {});
      }
      if (mode === 'hold' || frameDue) return;
      frameDue = true;
      ops.frame(onFrame);
    },
    async release() {
      if (ended) return;
      ended = true;
      ops.clearTimeout(timer);
      if (!moved || mode === 'hold') return;
      await startKnown;
      await settle();
      const last = current();
      if (last) {
        latest = null;
        await send(last);
      }
      await Promise.resolve()
        .then(() => ops.touch('end', null, resize))
        .catch(() => {});
      if (mode === 'move' && shown) {
        const area = await Promise.resolve(ops.area()).catch(() => null);
        if (area) {
          const kept = keepOnScreen(shown, area, ratio);
          if (kept.x !== shown.x || kept.y !== shown.y) await apply(kept);
        }
      }
      ops.setDragging(false);
      ops.setTimeout(() => ops.place(), k_place_after_ms);
    },
    async cancel() {
      if (ended) return;
      ended = true;
      ops.clearTimeout(timer);
      if (!moved || mode === 'hold') return;
      await startKnown;
      await settle();
      await Promise.resolve()
        .then(() => ops.touch('end', null, resize))
        .catch(() => {});
      if (start) await apply(start);
      ops.setDragging(false);
    },
  };
}

// The shell takes and answers rectangles as [x, y, width, height].
export const rectArray = (rect) => (rect ? [rect.x, rect.y, rect.width, rect.height] : null);

export function rectFromAnswer(answer) {
  if (!Array.isArray(answer) || answer.length !== 4 || !answer.every(Number.isFinite)) return null;
  const [x, y, width, height] = answer;
  return { x, y, width, height };
}
