// The to-do panel and the focus timer: the control centre's Tasks page and the desktop widgets
// "todo" and "focus".

import { h } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { api } from './api.js';
import {
  adjust, advance, caption, choose, cleanText, clockText, fraction, initialTimer, leftText, pause, reset, running,
  start, tick,
} from './focusModel.js';
import { Icon } from './icons.js';
import { staggerStyle } from './motion.js';
import { playSound } from './sounds.js';
import { CookieRing, subscribe, useExpressive } from './useSettings.js';

const ignore = () => {};

export function TodoPanel({ compact = false }) {
  const [items, setItems] = useState([]);
  const [draft, setDraft] = useState('');

  // Saves of ours still in flight. Their change events can arrive after a later edit, so while any
  // is out the list on screen is the newest, and once the last is back the stored list is read again.
  const saving = useRef(0);
  const edited = useRef(false);
  const reload = (live = () => true) =>
    api.todos().then((list) => live() && saving.current === 0 && Array.isArray(list) && setItems(list), ignore);

  useEffect(() => {
    let live = true;
    reload(() => live && !edited.current);
    const stop = subscribe('todo://changed', (list) => saving.current === 0 && Array.isArray(list) && setItems(list));
    return () => {
      live = false;
      stop();
    };
  }, []);

  const edit = (next) => {
    edited.current = true;
    saving.current += 1;
    setItems(next);
    api
      .todosSave(next)
      .catch(ignore)
      .finally(() => {
        saving.current -= 1;
        if (saving.current === 0) reload();
      });
  };
  const add = () => {
    const text = cleanText(draft);
    if (!text) return;
    edit([...items, { id: Date.now(), text, done: false }]);
    setDraft('');
  };
  const anyDone = items.some((t) => t.done);

  return h(
    'div',
    { class: compact ? 'todo compact' : 'todo' },
    h(
      'div',
      { class: 'todo-head' },
      h(Icon, { name: 'check', size: 15 }),
      h('span', { class: 'todo-title' }, 'To-do'),
      items.length > 0 && h('small', { class: 'muted todo-left' }, leftText(items)),
      anyDone && h('button', { type: 'button', class: 'todo-clear', onClick: () => edit(items.filter((t) => !t.done)) }, 'Clear done'),
    ),
    h(
      'div',
      { class: 'todo-list', onPointerDown: (e) => e.stopPropagation() },
      items.length === 0
        ? h('p', { class: 'muted todo-empty' }, 'Nothing to do. Add a task below.')
        : items.map((t, i) =>
            h(
              'div',
              { key: `${t.id}#${i}`, class: t.done ? 'todo-row done' : 'todo-row', style: staggerStyle(i) },
              h(
                'button',
                {
                  type: 'button',
                  class: 'todo-tick',
                  title: t.done ? 'Mark as not done' : 'Mark as done',
                  onClick: () => edit(items.map((x, j) => (j === i ? { ...x, done: !x.done } : x))),
                },
                t.done && h(Icon, { name: 'check', size: 12 }),
              ),
              h('span', { class: 'todo-text' }, t.text),
              h(
                'button',
                { type: 'button', class: 'todo-delete', title: 'Delete', onClick: () => edit(items.filter((_, j) => j !== i)) },
                h(Icon, { name: 'close', size: 12 }),
              ),
            ),
          ),
    ),
    h(
      'div',
      { class: 'todo-add' },
      h('input', {
        class: 'todo-input',
        placeholder: 'Add a task…',
        maxLength: 200,
        value: draft,
        onInput: (e) => setDraft(e.currentTarget.value),
        onKeyDown: (e) => e.key === 'Enter' && add(),
      }),
      h('button', { type: 'button', class: 'todo-plus', disabled: !cleanText(draft), onClick: add }, h(Icon, { name: 'plus', size: 14 })),
    ),
  );
}

export function FocusTimer({ now = () => Date.now(), every = (fn, ms) => setInterval(fn, ms), stop = (id) => clearInterval(id) }) {
  const [timer, setTimer] = useState(initialTimer);
  const expressive = useExpressive();
  const timerRef = useRef(timer);
  timerRef.current = timer;

  useEffect(() => {
    if (!running(timer)) return undefined;
    const step = () => {
      const next = tick(timerRef.current, now());
      if (next.remaining === 0) {
        playSound('timer').catch(ignore);
        setTimer(advance(next));
      } else {
        setTimer(next);
      }
    };
    step();
    const id = every(step, 1000);
    return () => stop(id);
  }, [timer.endsAt]);

  const on = running(timer);
  const shown = fraction(timer);
  const ring = expressive
    ? h(CookieRing, { value: shown, className: 'focus-ring' })
    : h(
        'svg',
        { class: 'focus-ring', viewBox: '0 0 120 120', 'aria-hidden': 'true' },
        h('circle', { class: 'focus-track', cx: 60, cy: 60, r: 54, fill: 'none' }),
        h('circle', {
          class: 'focus-bar',
          cx: 60,
          cy: 60,
          r: 54,
          fill: 'none',
          'stroke-dasharray': `${2 * Math.PI * 54 * shown} ${2 * Math.PI * 54}`,
          transform: 'rotate(-90 60 60)',
        }),
      );
  return h(
    'div',
    { class: 'focus' },
    h(
      'div',
      { class: 'focus-tabs' },
      ['focus', 'break'].map((part) =>
        h(
          'button',
          { key: part, type: 'button', class: timer.part === part ? 'focus-tab on' : 'focus-tab', onClick: () => setTimer(choose(timer, part)) },
          part === 'focus' ? 'Focus' : 'Break',
        ),
      ),
    ),
    h('div', { class: 'focus-dial' }, ring, h('div', { class: 'focus-time' }, h('b', { class: 'focus-clock' }, clockText(timer.remaining)), h('small', { class: 'muted focus-caption' }, caption(timer)))),
    h(
      'div',
      { class: 'focus-buttons' },
      h('button', { type: 'button', class: 'focus-reset', title: 'Reset', onClick: () => setTimer(reset(timer)) }, h(Icon, { name: 'refresh', size: 14 })),
      h(
        'button',
        { type: 'button', class: 'focus-main', title: on ? 'Pause' : 'Start', onClick: () => setTimer(on ? pause(timer) : start(timer, now())) },
        h(Icon, { name: on ? 'pause' : 'play', size: 16 }),
      ),
      h('button', { type: 'button', class: 'focus-skip', title: 'Skip to the next part', onClick: () => setTimer(advance(timer)) }, h(Icon, { name: 'skip', size: 14 })),
    ),
    h(
      'div',
      { class: 'focus-foot' },
      h('span', { class: 'focus-dots' }, [0, 1, 2, 3].map((i) => h('span', { key: i, class: i < timer.done ? 'focus-dot on' : 'focus-dot' }))),
      h('button', { type: 'button', class: 'focus-less', title: '5 minutes less', onClick: () => setTimer(adjust(timer, -5)) }, '−'),
      h('span', { class: 'focus-len' }, `${timer.minutes[timer.part]} min`),
      h('button', { type: 'button', class: 'focus-more', title: '5 minutes more', onClick: () => setTimer(adjust(timer, 5)) }, '+'),
    ),
  );
}

// The control centre's Tasks page: the list and the timer together.
export function TodoList() {
  return h('div', { class: 'tasks' }, h(TodoPanel, {}), h(FocusTimer, {}));
}
