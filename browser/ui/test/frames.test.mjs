import test from 'node:test';
import assert from 'node:assert/strict';
import { afterNextFrame, nextTask } from '../src/lib/frames.js';

// A frame source that fires only when told to, and a task queue run by hand.
function fakes(visibilityState) {
  const frames = [];
  const tasks = [];
  return {
    options: { doc: { visibilityState }, raf: (fn) => frames.push(fn), task: (fn) => tasks.push(fn), fallbackMs: 10_000 },
    frame: () => frames.splice(0).forEach((fn) => fn()),
    runTasks: () => tasks.splice(0).forEach((fn) => fn()),
    get frames() {
      return frames.length;
    },
  };
}

test('nextTask runs after the work queued before it, as a task of its own', { timeout: 5000 }, async () => {
  const order = [];
  const ran = new Promise((resolve) => nextTask(() => resolve(order.push('task'))));
  Promise.resolve().then(() => order.push('microtask'));
  order.push('now');
  await ran;
  assert.deepEqual(order, ['now', 'microtask', 'task']);
});

test('afterNextFrame: a hidden page runs the work as the next task, asking for no frame', () => {
  const f = fakes('hidden');
  let runs = 0;
  afterNextFrame(() => runs++, f.options);
  assert.equal(f.frames, 0);
  f.runTasks();
  assert.equal(runs, 1);
});

test('afterNextFrame: a shown page waits for its frame, then runs once', () => {
  const f = fakes('visible');
  let runs = 0;
  afterNextFrame(() => runs++, f.options);
  f.runTasks();
  assert.equal(runs, 0, 'nothing before the frame');
  f.frame();
  f.runTasks();
  assert.equal(runs, 1);
});

test('afterNextFrame: a frame that does not come is stood in for by the fallback, and a late one runs nothing more', { timeout: 5000 }, async () => {
  const f = fakes('visible');
  let runs = 0;
  await new Promise((resolve) => {
    afterNextFrame(() => resolve(++runs), { ...f.options, task: (fn) => fn(), fallbackMs: 5 });
  });
  f.frame();
  assert.equal(runs, 1);
});
