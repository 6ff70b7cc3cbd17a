// The focus timer on a fake clock and the to-do panel on a recording bridge.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { h, render } from 'preact';
import { act } from 'preact/test-utils';
import { fakeBridge, settle } from './fakes.mjs';
import {
  adjust, advance, caption, choose, clockText, initialTimer, leftText, pause, reset, start, tick,
} from '../src/lib/focusModel.js';
import { bundleViews, installDom, src } from './dom.mjs';

const { document, window, mount } = installDom();
const { TodoPanel, FocusTimer, setBridge } = await bundleViews(`export * from ${src('lib/todos.js')}; export { setBridge } from ${src('lib/bridge.js')};`);
const flush = () => act(async () => { for (let i = 0; i < 6; i += 1) await settle(); });

test('a running timer at one second reaches the break on the next tick', async () => {
  setBridge(fakeBridge({ answer: () => null }));
  let now = 0;
  const ticks = [];
  await act(() => render(h(FocusTimer, { now: () => now, every: (fn) => (ticks.push(fn), ticks.length), stop: () => {} }), mount));
  // Start, then jump to one second before the end.
  await act(() => mount.querySelector('.focus-main').dispatchEvent(new window.Event('click')));
  now = 1499_000;
  await act(() => ticks.at(-1)());
  assert.equal(mount.querySelector('.focus-clock').textContent, '00:01');
  now = 1500_000;
  await act(() => ticks.at(-1)());
  assert.equal(mount.querySelector('.focus-clock').textContent, '05:00');
  assert.equal(mount.querySelector('.focus-tab.on').textContent, 'Break');
  assert.equal(mount.querySelectorAll('.focus-dot.on').length, 1);
  assert.equal(mount.querySelector('.focus-main').getAttribute('title'), 'Start');
  await act(() => render(null, mount));
});

test('the panel edits the list and saves the whole list each time', async () => {
  // The bridge keeps what was saved, as the native store does.
  let stored = [{ id: 1, text: '<b>first</b>', done: false }];
  const bridge = fakeBridge({
    answer: (name, args) => (name === 'todo_list' ? stored : name === 'todo_save' ? (stored = args.items) : null),
  });
  setBridge(bridge);
  await act(() => render(h(TodoPanel, {}), mount));
  await flush();
  assert.equal(mount.querySelector('.todo-text').textContent, '<b>first</b>');
  assert.equal(mount.querySelector('.todo-text b'), null);
  assert.equal(mount.querySelector('.todo-left').textContent, '1 left');
  const input = mount.querySelector('.todo-input');
  input.value = '  second  ';
  await act(() => input.dispatchEvent(new window.Event('input')));
  await act(() => mount.querySelector('.todo-plus').dispatchEvent(new window.Event('click')));
  await flush();
  const saves = () => bridge.calls.filter((c) => c.name === 'todo_save').map((c) => c.args.items);
  assert.deepEqual(saves().at(-1).map((t) => t.text), ['<b>first</b>', 'second']);
  await act(() => mount.querySelector('.todo-tick').dispatchEvent(new window.Event('click')));
  await flush();
  assert.equal(saves().at(-1)[0].done, true);
  await act(() => mount.querySelector('.todo-clear').dispatchEvent(new window.Event('click')));
  await flush();
  assert.deepEqual(saves().at(-1).map((t) => t.text), ['second']);
  bridge.emit('todo://changed', []);
  await flush();
  assert.equal(mount.querySelector('.todo-empty').textContent, 'Nothing to do. Add a task below.');
  await act(() => render(null, mount));
});

test('a change event of an earlier save does not undo a later edit', async () => {
  let stored = [];
  const held = [];
  const bridge = fakeBridge({
    answer: (name, args) => {
      if (name === 'todo_list') return stored;
      if (name !== 'todo_save') return null;
      stored = args.items;
      return new Promise((resolve) => held.push(() => resolve(args.items)));
    },
  });
  setBridge(bridge);
  await act(() => render(h(TodoPanel, {}), mount));
  await flush();
  const add = async (text) => {
    const input = mount.querySelector('.todo-input');
    input.value = text;
    await act(() => input.dispatchEvent(new window.Event('input')));
    await act(() => mount.querySelector('.todo-plus').dispatchEvent(new window.Event('click')));
  };
  await add('one');
  await add('two');
  const texts = () => [...mount.querySelectorAll('.todo-text')].map((e) => e.textContent);
  // The first save's event comes in while the second save is still out.
  bridge.emit('todo://changed', [{ id: 1, text: 'one', done: false }]);
  await flush();
  assert.deepEqual(texts(), ['one', 'two']);
  for (const release of held.splice(0)) release();
  await flush();
  assert.deepEqual(texts(), ['one', 'two'], 'the stored list, read once the saves are back');
  await act(() => render(null, mount));
});

test('the timer counts against its end time and advances through the parts', () => {
  let t = initialTimer();
  assert.equal(clockText(t.remaining), '25:00');
  assert.equal(caption(t), 'ready when you are');
  t = start(t, 1000);
  assert.equal(caption(t), 'stay with it');
  assert.equal(tick(t, 1000 + 59_400).remaining, 1441, 'rounded to the nearest second');
  assert.equal(tick(t, 1000 + 59_600).remaining, 1440);
  assert.equal(tick(t, 10_000_000).remaining, 0, 'never below 0');
  t = pause(tick(t, 61_000));
  assert.equal(t.remaining, 1440);
  t = start(t, 100_000);
  assert.equal(t.endsAt, 100_000 + 1_440_000);
  // + and - keep 5..120; while running only the length changes.
  assert.equal(adjust(t, 5).remaining, 1440);
  assert.equal(adjust(t, 5).minutes.focus, 30);
  let stopped = reset(t);
  for (let i = 0; i < 30; i += 1) stopped = adjust(stopped, 5);
  assert.equal(stopped.minutes.focus, 120);
  assert.equal(stopped.remaining, 7200);
  for (let i = 0; i < 30; i += 1) stopped = adjust(stopped, -5);
  assert.equal(stopped.minutes.focus, 5);
  // Four finished focus parts light four dots; the fifth wraps to none.
  let c = initialTimer();
  for (let i = 1; i <= 5; i += 1) {
    c = advance(c);
    assert.equal(c.part, 'break');
    assert.equal(c.remaining, 300);
    assert.equal(c.done, i % 5);
    assert.equal(caption(c), 'take a breather');
    c = advance(c);
    assert.equal(c.part, 'focus');
  }
  assert.equal(choose(start(initialTimer(), 0), 'break').endsAt, null);
  assert.equal(clockText(125 * 60 + 7), '125:07');
  assert.equal(leftText([{ done: true }, { done: false }]), '1 left');
  assert.equal(leftText([{ done: true }]), 'all done');
});
