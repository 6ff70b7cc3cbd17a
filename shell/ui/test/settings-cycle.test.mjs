// The settings window's load-edit-save cycle on a manual clock: bursts give one save, the status
// path, and a record stored elsewhere while edits wait is kept under them, not reverted.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { createEditCycle, editSteps, replay, sameValue } from '../src/views/settings/cycle.js';

function manualClock() {
  let now = 0;
  let next = 1;
  const timers = new Map();
  return {
    setTimeout(fn, ms) {
      const id = next++;
      timers.set(id, { at: now + ms, fn });
      return id;
    },
    clearTimeout(id) {
      timers.delete(id);
    },
    advance(ms) {
      const end = now + ms;
      for (;;) {
        const due = [...timers.entries()].filter(([, t]) => t.at <= end).sort((a, b) => a[1].at - b[1].at)[0];
        if (!due) break;
        timers.delete(due[0]);
        now = due[1].at;
        due[1].fn();
      }
      now = end;
    },
  };
}

const flush = () => new Promise((r) => setTimeout(r, 0));

/* A fake native side: get_settings answers the stored record, save_settings stores what it is
   sent and answers it, each save held until release() when `hold` is set. Like the real one it
   numbers each stored record with its count of writes, the member "revision". Events wait in
   `held` while `holdEvents` is set. */
function fakeNative(initial) {
  const native = {
    stored: structuredClone(initial), revision: 0, saves: [], holds: [], hold: false, fail: null,
    listeners: new Map(), holdEvents: false, held: [],
  };
  const numbered = () => ({ ...structuredClone(native.stored), revision: native.revision });
  native.invoke = (name, args) => {
    if (name === 'get_settings') return Promise.resolve(numbered());
    if (name === 'save_settings') {
      native.saves.push(structuredClone(args.settings));
      const run = () => {
        if (native.fail) return Promise.reject(native.fail);
        native.stored = structuredClone(args.settings);
        native.revision += 1;
        native.emit(numbered());
        return Promise.resolve(numbered());
      };
      if (!native.hold) return run();
      return new Promise((resolve, reject) => native.holds.push(() => run().then(resolve, reject)));
    }
    return Promise.reject(`unexpected ${name}`);
  };
  native.subscribe = (name, cb) => {
    native.listeners.set(name, cb);
    return () => native.listeners.delete(name);
  };
  native.emit = (record) => {
    if (native.holdEvents) native.held.push(record);
    else native.listeners.get('settings://changed')?.(record);
  };
  // Another writer stores a record and announces it.
  native.storeElsewhere = (change) => {
    change(native.stored);
    native.revision += 1;
    native.emit(numbered());
  };
  // The held events arrive, in the order of the indexes given.
  native.deliver = (order) => {
    const held = native.held;
    native.held = [];
    native.holdEvents = false;
    for (const k of order) native.emit(held[k]);
  };
  native.release = () => native.holds.shift()?.();
  return native;
}

const base = { theme: { accent: '#111111', radius: 8 }, bar: { height: 32, enabled: true }, rgbLast: 'Rainbow' };

async function started(initial = base) {
  const native = fakeNative(initial);
  const clock = manualClock();
  const states = [];
  const looks = [];
  const cycle = createEditCycle({
    invoke: native.invoke,
    subscribe: native.subscribe,
    clock,
    onState: (s) => states.push(s.status),
    applyLook: (r) => looks.push(r.theme.accent),
  });
  cycle.start();
  await flush();
  return { native, clock, cycle, states, looks };
}

test('three quick edits give one save 300 ms after the last, with all three', async () => {
  const { native, clock, cycle, looks } = await started();
  cycle.update([[['bar', 'height'], 40]]);
  clock.advance(100);
  cycle.update([[['theme', 'accent'], '#222222']]);
  clock.advance(100);
  cycle.update([[['bar', 'enabled'], false]]);
  clock.advance(299);
  assert.equal(native.saves.length, 0);
  assert.equal(looks.at(-1), '#222222', 'the theme is applied at once');
  clock.advance(1);
  await flush();
  assert.equal(native.saves.length, 1);
  assert.deepEqual(native.saves[0].bar, { height: 40, enabled: false });
  assert.equal(native.saves[0].theme.accent, '#222222');
  assert.equal(cycle.status, 'saved');
});

test('before loading an edit is ignored; the status never goes back to idle', async () => {
  const native = fakeNative(base);
  const clock = manualClock();
  const cycle = createEditCycle({ invoke: native.invoke, subscribe: native.subscribe, clock });
  cycle.update([[['bar', 'height'], 40]]);
  assert.equal(cycle.record, null);
  assert.equal(cycle.status, 'idle');
  cycle.start();
  await flush();
  clock.advance(1000);
  assert.equal(native.saves.length, 0);
  assert.equal(cycle.record.bar.height, 32);

  cycle.update([[['bar', 'height'], 40]]);
  assert.equal(cycle.status, 'saving');
  clock.advance(300);
  await flush();
  assert.equal(cycle.status, 'saved');
  native.emit({ ...base, bar: { height: 44, enabled: true } });
  assert.equal(cycle.status, 'saved');
  assert.equal(cycle.record.bar.height, 44, 'with nothing pending an event is taken as it is');
});

test('a failed save shows its text, keeps the edit and sends it again with the next edit', async () => {
  const { native, clock, cycle } = await started();
  native.fail = 'The disk is full.';
  cycle.update([[['bar', 'height'], 40]]);
  clock.advance(300);
  await flush();
  assert.equal(cycle.status, 'error: The disk is full.');
  assert.equal(cycle.record.bar.height, 40, 'the change stays visible');
  native.fail = null;
  cycle.update([[['theme', 'radius'], 12]]);
  assert.equal(cycle.status, 'saving');
  clock.advance(300);
  await flush();
  assert.equal(native.stored.bar.height, 40);
  assert.equal(native.stored.theme.radius, 12);
});

test('a record stored elsewhere while an edit waits is kept under the edit', async () => {
  const { native, clock, cycle } = await started();
  cycle.update([[['bar', 'height'], 40]]);
  clock.advance(100);
  native.storeElsewhere((r) => (r.rgbLast = 'Solid Color'));
  assert.equal(cycle.record.bar.height, 40, 'the waiting edit stays');
  assert.equal(cycle.record.rgbLast, 'Solid Color');
  clock.advance(199);
  assert.equal(native.saves.length, 0, 'the timer runs on');
  clock.advance(1);
  await flush();
  assert.equal(native.stored.rgbLast, 'Solid Color', 'the other writer is not reverted');
  assert.equal(native.stored.bar.height, 40);
});

test('a switch edit replays its value, not a flip', async () => {
  const { native, clock, cycle } = await started();
  cycle.update([[['bar', 'enabled'], false]]);
  native.storeElsewhere((r) => (r.bar.enabled = false));
  clock.advance(300);
  await flush();
  assert.equal(native.stored.bar.enabled, false);
});

test('a record stored elsewhere during a save is rebased and saved once more', async (t) => {
  const cases = [
    { name: 'the other store lands first and ours goes over it', otherFirst: true },
    { name: 'ours goes over the other store, whose event comes after ours', otherFirst: true, late: true },
    { name: 'a stale copy lands over ours before its answer', otherFirst: false },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const { native, clock, cycle } = await started();
      native.hold = true;
      cycle.update([[['bar', 'height'], 40]]);
      clock.advance(300);
      assert.equal(native.saves.length, 1);
      const other = (r) => (r.theme.radius = 20);
      if (c.otherFirst) {
        // The other writer stores; then ours, built on the old record, lands over it. An event
        // that comes late is older than ours and not shown, but it still tells of the store.
        native.holdEvents = !!c.late;
        native.storeElsewhere(other);
        native.release();
        if (c.late) native.deliver([1, 0]);
      } else {
        // Ours is stored and announced; before its answer is in, another window stores its own
        // stale copy over it.
        native.holds.shift()();
        native.storeElsewhere((r) => {
          r.bar.height = 32;
          other(r);
        });
      }
      native.hold = false;
      await flush();
      await flush();
      assert.equal(native.saves.length, 2, 'saved once more');
      assert.equal(native.stored.theme.radius, 20);
      assert.equal(native.stored.bar.height, 40);
      assert.equal(cycle.status, 'saved');
      await flush();
      assert.equal(native.saves.length, 2, 'and no more');
    });
  }
});

test('an older stored record than one already seen is not shown, nor sent back', async () => {
  const { native, clock, cycle } = await started();
  const at = (revision, height) => ({ ...structuredClone(base), bar: { height, enabled: true }, revision });
  native.emit(at(3, 50));
  assert.equal(cycle.record.bar.height, 50);
  assert.equal(Object.hasOwn(cycle.record, 'revision'), false, 'the revision is no member of the record');
  native.emit(at(2, 44));
  assert.equal(cycle.record.bar.height, 50, 'an event older than one seen');
  await cycle.refresh();
  assert.equal(cycle.record.bar.height, 50, 'an answer older than an event seen');
  native.emit(at(3, 50));
  native.emit(at(4, 60));
  assert.equal(cycle.record.bar.height, 60, 'the same and newer ones are');
  cycle.update([[['theme', 'radius'], 12]]);
  native.emit(at(1, 33));
  assert.equal(cycle.record.bar.height, 60, 'also under a waiting edit');
  clock.advance(300);
  await flush();
  assert.equal(native.saves.length, 1);
  assert.equal(native.saves[0].bar.height, 60);
  assert.equal(Object.hasOwn(native.saves[0], 'revision'), false);
  assert.equal(cycle.status, 'saved');
});

test('the first answer older than an event that came before it is not shown', async () => {
  const native = fakeNative(base);
  let answer;
  const invoke = (name, args) => (name === 'get_settings' ? new Promise((r) => (answer = r)) : native.invoke(name, args));
  const cycle = createEditCycle({ invoke, subscribe: native.subscribe, clock: manualClock() });
  cycle.start();
  native.emit({ ...structuredClone(base), rgbLast: 'Solid Color', revision: 6 });
  answer({ ...structuredClone(base), revision: 5 });
  await flush();
  assert.equal(cycle.record.rgbLast, 'Solid Color');
});

test('Saved shows only once no save is on its way or waiting to go', async () => {
  const { native, clock, cycle, states } = await started();
  native.hold = true;
  const from = states.length;
  // A second edit waits while the first save is on its way, then goes while nothing else does.
  cycle.update([[['bar', 'height'], 40]]);
  clock.advance(300);
  cycle.update([[['bar', 'height'], 41]]);
  native.release();
  await flush();
  assert.equal(cycle.status, 'saving', 'the second edit waits for its save');
  clock.advance(300);
  assert.equal(native.saves.length, 2);
  assert.equal(cycle.status, 'saving', 'the second save is on its way');
  // A third edit's save comes due while the second is on its way, and goes after it.
  cycle.update([[['bar', 'height'], 42]]);
  clock.advance(300);
  native.release();
  await flush();
  assert.equal(native.saves.length, 3);
  assert.equal(cycle.status, 'saving', 'the third save is on its way');
  native.release();
  await flush();
  assert.equal(cycle.status, 'saved');
  assert.equal(native.stored.bar.height, 42);
  assert.deepEqual(states.slice(from), [...states.slice(from, -1).map(() => 'saving'), 'saved'],
    'nothing said Saved before the end');
});

test('refresh after a storing command takes the stored record under waiting edits', async () => {
  const { native, clock, cycle } = await started();
  cycle.update([[['bar', 'height'], 40]]);
  native.stored.rgbLast = 'Solid Color';
  await cycle.refresh();
  assert.equal(cycle.record.rgbLast, 'Solid Color');
  clock.advance(300);
  await flush();
  assert.equal(native.stored.rgbLast, 'Solid Color');
  assert.equal(native.stored.bar.height, 40);
});

test('edit steps, replay and comparison', () => {
  assert.deepEqual(editSteps('nope'), []);
  assert.equal(editSteps([[['a'], 1], 'x', [[], 2]]).length, 2);
  const record = { a: { b: 1 }, list: [1, 2] };
  const out = replay([[['a', 'c', 'd'], 5], [['list'], [3]], (r) => (r.f = true)], record);
  assert.deepEqual(out, { a: { b: 1, c: { d: 5 } }, list: [3], f: true });
  assert.deepEqual(record, { a: { b: 1 }, list: [1, 2] }, 'the base is not changed');
  assert.ok(sameValue({ a: 1, b: [1, { c: 2 }] }, { b: [1, { c: 2 }], a: 1 }));
  assert.ok(!sameValue({ a: 1 }, { a: 1, b: undefined }));
  assert.ok(!sameValue([1], { 0: 1 }));
});
