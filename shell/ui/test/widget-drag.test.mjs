import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { keepOnScreen, startTouchDrag, touchRect } from '../src/lib/widgetDrag.js';

describe('touch rectangles', () => {
  test('a move keeps the size, a resize the position and never goes below 120 x 80', () => {
    const start = { x: 100, y: 50, width: 300, height: 200 };
    for (const [mode, dx, dy, ratio, want] of [
      ['move', 30, -20, 1, { x: 130, y: 30, width: 300, height: 200 }],
      ['move', 12.6, 0.4, 1.5, { x: 113, y: 50, width: 300, height: 200 }],
      ['size', 40, 10, 1, { x: 100, y: 50, width: 340, height: 210 }],
      ['size', -500, -500, 1, { x: 100, y: 50, width: 120, height: 80 }],
      ['size', -500, -500, 1.5, { x: 100, y: 50, width: 180, height: 120 }],
    ]) {
      assert.deepEqual(touchRect(mode, start, dx, dy, ratio), want, `${mode} ${dx},${dy} at ${ratio}`);
    }
  });

  test('after a move 48 logical pixels of the widget stay on the screen', () => {
    const area = { left: 0, top: 0, right: 1920, bottom: 1040 };
    for (const [rect, ratio, x, y] of [
      [{ x: 1900, y: 100, width: 300, height: 200 }, 1, 1872, 100],
      [{ x: -290, y: 100, width: 300, height: 200 }, 1, -252, 100],
      [{ x: 400, y: -30, width: 300, height: 200 }, 1, 400, 0],
      [{ x: 400, y: 1030, width: 300, height: 200 }, 1, 400, 992],
      [{ x: 1900, y: 1030, width: 300, height: 200 }, 1.5, 1848, 968],
      [{ x: 400, y: 300, width: 300, height: 200 }, 1, 400, 300],
    ]) {
      const kept = keepOnScreen(rect, area, ratio);
      assert.deepEqual([kept.x, kept.y], [x, y], JSON.stringify(rect));
    }
  });
});

/* A drag driven by hand: timers and animation frames run only when the test says, and each
   widget_touch call waits until the test answers it. */
function harness({ outer = { x: 100, y: 100, width: 300, height: 200 }, area = { left: 0, top: 0, right: 1920, bottom: 1040 } } = {}) {
  const log = [];
  const touches = [];
  const timers = new Map();
  let nextTimer = 1;
  let frames = [];
  const ops = {
    touch: (phase, rect, resize) =>
      new Promise((resolve, reject) => {
        touches.push({ phase, rect, resize, resolve, reject });
        log.push(['touch', phase, rect && { ...rect }, resize]);
      }),
    outer: () => Promise.resolve(outer),
    setPosition: (x, y) => log.push(['position', x, y]),
    setSize: (w, h) => log.push(['size', w, h]),
    editOn: () => log.push(['edit']),
    place: () => log.push(['place']),
    area: () => area,
    setDragging: (on) => log.push(['dragging', on]),
    setTimeout: (fn, ms) => {
      timers.set(nextTimer, { fn, ms });
      return nextTimer++;
    },
    clearTimeout: (id) => timers.delete(id),
    frame: (fn) => frames.push(fn),
  };
  const flush = async () => {
    for (let i = 0; i < 20; i += 1) await Promise.resolve();
  };
  return {
    ops,
    log,
    touches,
    runTimers: (ms) => {
      for (const [id, t] of [...timers]) {
        if (t.ms === ms) {
          timers.delete(id);
          t.fn();
        }
      }
    },
    runFrame: async () => {
      const due = frames;
      frames = [];
      for (const fn of due) fn();
      await flush();
    },
    // Answers the oldest unanswered widget_touch call.
    answer: async (value, fail = false) => {
      await flush();
      const call = touches.find((c) => !c.done);
      call.done = true;
      if (fail) call.reject('no drag');
      else call.resolve(value);
      await flush();
    },
    flush,
    pending: () => touches.filter((c) => !c.done).map((c) => c.phase),
  };
}

describe('the touch drag', () => {
  test('a 600 ms hold without moving enters edit mode; moving 9 pixels first starts a drag instead', async () => {
    const held = harness();
    startTouchDrag({ mode: 'move', x: 500, y: 500, ratio: 1, ops: held.ops });
    await held.flush();
    held.runTimers(600);
    assert.deepEqual(held.log, [['edit']]);

    const moved = harness();
    const drag = startTouchDrag({ mode: 'move', x: 500, y: 500, ratio: 1, ops: moved.ops });
    await moved.flush();
    drag.move(506, 505);
    assert.deepEqual(moved.log, [], 'within 8 pixels nothing starts');
    drag.move(509, 500);
    moved.runTimers(600);
    await moved.flush();
    assert.deepEqual(moved.log, [['dragging', true], ['touch', 'start', null, false]]);
  });

  test('in hold mode the press only serves the long press', async () => {
    const h = harness();
    const drag = startTouchDrag({ mode: 'hold', x: 0, y: 0, ratio: 1, ops: h.ops });
    await h.flush();
    drag.move(40, 0);
    await h.runFrame();
    await drag.release();
    h.runTimers(600);
    h.runTimers(120);
    assert.deepEqual(h.log, []);
  });

  test('one call in flight: rectangles computed meanwhile wait and only the newest is sent', async () => {
    const h = harness();
    const drag = startTouchDrag({ mode: 'move', x: 500, y: 500, ratio: 2, ops: h.ops });
    await h.flush();
    drag.move(510, 500);
    await h.answer(null);
    await h.runFrame();
    assert.deepEqual(h.pending(), ['move']);
    drag.move(520, 500);
    await h.runFrame();
    drag.move(530, 510);
    await h.runFrame();
    assert.deepEqual(h.pending(), ['move'], 'nothing more while one call is out');
    // The shell snapped and placed the window itself: no local move.
    await h.answer({ x: 112, y: 100, width: 300, height: 200 });
    assert.deepEqual(h.pending(), ['move']);
    assert.deepEqual(h.touches.at(-1).rect, { x: 160, y: 120, width: 300, height: 200 });
    // A null answer, or a failed call, moves the window locally.
    await h.answer(null);
    drag.move(540, 510);
    await h.runFrame();
    await h.answer(null, true);
    const moves = h.log.filter((e) => e[0] === 'position');
    assert.deepEqual(moves, [['position', 160, 120], ['position', 180, 120]]);
  });

  test('release sends a last move, ends, keeps 48 pixels on screen and places 120 ms later', async () => {
    const h = harness({ outer: { x: 1500, y: 100, width: 300, height: 200 } });
    const drag = startTouchDrag({ mode: 'move', x: 500, y: 500, ratio: 1, ops: h.ops });
    await h.flush();
    drag.move(900, 500);
    await h.answer(null);
    const released = drag.release();
    await h.flush();
    assert.deepEqual(h.pending(), ['move']);
    await h.answer(null);
    assert.deepEqual(h.pending(), ['end']);
    await h.answer(null);
    await released;
    const positions = h.log.filter((e) => e[0] === 'position');
    assert.deepEqual(positions, [['position', 1900, 100], ['position', 1872, 100]]);
    assert.deepEqual(h.log.at(-1), ['dragging', false]);
    assert.ok(!h.log.some((e) => e[0] === 'place'));
    h.runTimers(120);
    assert.deepEqual(h.log.at(-1), ['place']);
  });

  test('a resize by touch sends resize and sets the size when the shell does not', async () => {
    const h = harness();
    const drag = startTouchDrag({ mode: 'size', x: 0, y: 0, ratio: 1, ops: h.ops });
    await h.flush();
    drag.move(-400, -400);
    await h.answer(null);
    await h.runFrame();
    const call = h.touches.at(-1);
    assert.deepEqual([call.phase, call.rect, call.resize], ['move', { x: 100, y: 100, width: 120, height: 80 }, true]);
    await h.answer(null);
    assert.deepEqual(h.log.filter((e) => e[0] === 'size'), [['size', 120, 80]]);
  });

  test('cancel ends the drag and puts the window back where it started', async () => {
    const h = harness();
    const drag = startTouchDrag({ mode: 'move', x: 0, y: 0, ratio: 1, ops: h.ops });
    await h.flush();
    drag.move(50, 50);
    await h.answer(null);
    await h.runFrame();
    const cancelled = drag.cancel();
    await h.answer(null);
    assert.deepEqual(h.pending(), ['end']);
    await h.answer(null, true);
    await cancelled;
    assert.deepEqual(h.log.slice(-2), [['position', 100, 100], ['dragging', false]]);
    h.runTimers(120);
    assert.ok(!h.log.some((e) => e[0] === 'place'));
  });
});

test('rectangles cross to the shell as arrays; anything else it answers is no rectangle', async () => {
  const { rectArray, rectFromAnswer } = await import('../src/lib/widgetDrag.js');
  assert.deepEqual(rectArray({ x: 1, y: 2, width: 3, height: 4 }), [1, 2, 3, 4]);
  assert.equal(rectArray(null), null);
  assert.deepEqual(rectFromAnswer([5, 6, 7, 8]), { x: 5, y: 6, width: 7, height: 8 });
  for (const answer of [null, [1, 2, 3], [1, 2, 3, '4'], { x: 1, y: 2, width: 3, height: 4 }, [1, 2, 3, NaN]]) {
    assert.equal(rectFromAnswer(answer), null, JSON.stringify(answer));
  }
});
