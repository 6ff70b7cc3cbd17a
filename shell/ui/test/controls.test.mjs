import assert from 'node:assert/strict';
import { afterEach, describe, test } from 'node:test';
import { parseHTML } from 'linkedom';
import { h, render } from 'preact';
import { act } from 'preact/test-utils';
import { chooseFolder, closeWindow, fileUrl, hideWindow, minimiseWindow, onFocusChanged, setBridge, startDragging } from '../src/lib/bridge.js';
import { Icon, iconNames } from '../src/lib/icons.js';
import { CountUp, motionStill, pillStyle, replayEntrance, staggerStyle, countValue, countRuns } from '../src/lib/motion.js';
import { ColorField, ConfirmDialog, Section, SectionFilter, Toggle, colourFromText, sectionId } from '../src/lib/ui.js';
import { fakeBridge } from './fakes.mjs';

const { document, window } = parseHTML('<!doctype html><html><head></head><body><div id="root"></div></body></html>');
globalThis.document = document;
const mount = document.getElementById('root');

afterEach(async () => {
  await act(() => render(null, mount));
});

function type(input, text) {
  input.value = text;
  input.dispatchEvent(new window.Event('input', { bubbles: true }));
}

describe('ui', () => {
  test('sectionId slugs the title', () => {
    for (const [title, id] of [
      ['Bar & dock', 'sec-bar-dock'],
      ['  Sound — Volume!! ', 'sec-sound-volume'],
      ['Wi-Fi 6E', 'sec-wi-fi-6e'],
      ['Émoji', 'sec-moji'],
      ['', 'sec-'],
    ]) {
      assert.equal(sectionId(title), id, title);
    }
  });

  test('ColorField reports picker changes and only whole hex texts', async () => {
    for (const [text, reported] of [
      ['#ABCDEF', '#abcdef'],
      ['#abc', null],
      ['abcdef', null],
      ['#abcdeg', null],
      ['#abcdef0', null],
      [' #12AB9f ', '#12ab9f'],
    ]) {
      assert.equal(colourFromText(text), reported, text);
    }
    const seen = [];
    await act(() => render(h(ColorField, { value: '#112233', onChange: (v) => seen.push(v) }), mount));
    const [picker, field] = mount.querySelectorAll('input');
    await act(() => type(field, '#ABCDEF'));
    await act(() => type(field, '#abc'));
    await act(() => type(picker, '#00ff00'));
    assert.deepEqual(seen, ['#abcdef', '#00ff00']);
  });

  test('a section filter hides the sections it does not list; titles stay text', async () => {
    const page = (filter) =>
      h(
        SectionFilter.Provider,
        { value: filter },
        h(Section, { title: 'Bar & dock', desc: '<b>desc</b>' }, 'a'),
        h(Section, { title: 'Sounds' }, 'b'),
      );
    await act(() => render(page(null), mount));
    assert.deepEqual([...mount.querySelectorAll('section')].map((s) => s.id), ['sec-bar-dock', 'sec-sounds']);
    assert.equal(mount.querySelector('section p').textContent, '<b>desc</b>');
    assert.equal(mount.querySelector('b'), null);
    await act(() => render(page(['Sounds']), mount));
    assert.deepEqual([...mount.querySelectorAll('section')].map((s) => s.getAttribute('data-title')), ['Sounds']);
  });

  test('Toggle announces its state and reports the inverse', async () => {
    const seen = [];
    await act(() => render(h(Toggle, { value: true, onChange: (v) => seen.push(v) }), mount));
    const button = mount.querySelector('[role="switch"]');
    assert.equal(button.getAttribute('aria-checked'), 'true');
    await act(() => button.dispatchEvent(new window.Event('click', { bubbles: true })));
    assert.deepEqual(seen, [false]);
  });

  test('ConfirmDialog: the backdrop and Cancel say no, busy disables both', async () => {
    const said = [];
    const dialog = (busy) =>
      h(ConfirmDialog, { title: 'Restart?', yes: 'Restart', danger: true, busy, onYes: () => said.push('yes'), onNo: () => said.push('no') });
    await act(() => render(dialog(false), mount));
    // linkedom runs a nested button's handler twice on a bubbling click, so
    // only the click inside the modal bubbles: it must not reach onNo.
    const click = (el, bubbles = false) => el.dispatchEvent(new window.Event('click', { bubbles }));
    const [cancel, confirm] = mount.querySelectorAll('button');
    await act(() => click(mount.querySelector('.modal-backdrop')));
    await act(() => click(mount.querySelector('.modal-body'), true));
    await act(() => click(cancel));
    await act(() => click(confirm));
    assert.deepEqual(said, ['no', 'no', 'yes']);
    assert.match(confirm.className, /danger/);
    await act(() => render(dialog(true), mount));
    const buttons = [...mount.querySelectorAll('button')];
    assert.deepEqual(buttons.map((b) => b.disabled), [true, true]);
    assert.equal(buttons[1].textContent, 'Working…');
  });
});

describe('icons', () => {
  test('62 named icons, each drawn; an unknown name draws nothing', async () => {
    assert.equal(iconNames.length, 62);
    for (const name of iconNames) {
      await act(() => render(h(Icon, { name }), mount));
      assert.ok(mount.querySelector('svg').children.length > 0, name);
    }
    await act(() => render(h(Icon, { name: 'no-such', size: 20, stroke: 2 }), mount));
    const svg = mount.querySelector('svg');
    assert.equal(svg.children.length, 0);
    assert.deepEqual(
      ['width', 'viewBox', 'fill', 'stroke', 'stroke-width', 'aria-hidden'].map((a) => svg.getAttribute(a)),
      ['20', '0 0 24 24', 'none', 'currentColor', '2', 'true'],
    );
  });
});

describe('motion', () => {
  test('motionStill follows the reduce flag and a zero animation time', () => {
    const root = document.documentElement;
    for (const [reduce, anim, still] of [
      [false, '160ms', false],
      [true, '160ms', true],
      [false, '0ms', true],
      [false, '-5ms', true],
      [false, '', false],
    ]) {
      if (reduce) root.setAttribute('data-reduce-motion', '');
      else root.removeAttribute('data-reduce-motion');
      root.style.setProperty('--anim', anim);
      assert.equal(motionStill(root), still, `${reduce} ${anim}`);
    }
    root.removeAttribute('data-reduce-motion');
  });

  test('replayEntrance flips a then b, and ignores no element', () => {
    const el = document.createElement('div');
    replayEntrance(el);
    assert.equal(el.getAttribute('data-reopen'), 'a');
    replayEntrance(el);
    replayEntrance(el);
    assert.equal(el.getAttribute('data-reopen'), 'a');
    assert.doesNotThrow(() => replayEntrance(null));
    assert.deepEqual(staggerStyle(3), { '--i': 3 });
  });

  test('the pill follows its element along either axis and keeps an unchanged style', () => {
    const el = { offsetLeft: 40, offsetWidth: 60, offsetTop: 8, offsetHeight: 30 };
    const x = pillStyle(el, 'x', null);
    assert.deepEqual(x, { transform: 'translateX(40px)', width: '60px', opacity: 1 });
    assert.equal(pillStyle(el, 'x', x), x, 'same object when nothing moved');
    assert.deepEqual(pillStyle(el, 'y', x), { transform: 'translateY(8px)', height: '30px', opacity: 1 });
    assert.deepEqual(pillStyle(null, 'x', x), { opacity: 0 });
  });

  test('a count eases out and lands on the value', () => {
    assert.equal(countValue(0, 100, 0, 450), 0);
    assert.equal(countValue(0, 100, 225, 450), 87.5);
    assert.equal(countValue(0, 100, 900, 450), 100);
    assert.equal(countValue(10, 20, 5, 0), 20);
  });

  test('a count runs only when its text changes by at least its step', () => {
    const pct = (v) => `${Math.round(v)}%`;
    const cases = [
      [3, 3.2, 0, false, 'same text'],
      [3, 4, 0, true, 'any change without a step'],
      [3, 7, 10, false, 'idle wander under the step'],
      [3, 13, 10, true, 'a step a user sees'],
      [60, 12, 10, true, 'downwards too'],
    ];
    for (const [from, to, step, runs, why] of cases) assert.equal(countRuns(from, to, pct, step), runs, why);
  });

  test('a figure under its step shows its new text at once and schedules nothing; a step counts in a few renders to its end', async () => {
    const waits = [];
    const later = (fn) => waits.push(fn);
    const frames = [];
    globalThis.requestAnimationFrame = (fn) => frames.push(fn);
    try {
      const pct = (v) => `${Math.round(v)}%`;
      const counter = (value) => h(CountUp, { value, step: 10, format: pct, later, cancel: () => {} });
      const show = (value) => act(() => render(counter(value), mount));
      await show(3);
      render(counter(7), mount);
      assert.equal(mount.textContent, '7%', 'the new text in the same render');
      await act(() => {});
      assert.equal(waits.length, 0, 'a wander under the step schedules nothing');
      render(counter(40), mount);
      assert.ok(waits.length > 0, 'a count is timed as its render is committed, not after a display frame');
      await act(() => {});
      assert.equal(mount.textContent, '7%', 'a step counts from where it was');
      const seen = [];
      for (let renders = 0; waits.length > 0; renders++) {
        assert.ok(renders < 6, 'a count takes a few renders, not one per frame');
        await act(() => waits.splice(0).forEach((fn) => fn()));
        seen.push(mount.textContent);
      }
      assert.ok(seen.length > 1 && !['7%', '40%'].includes(seen[0]), `mid-count at ${seen[0]}`);
      assert.equal(mount.textContent, '40%');
      assert.equal(frames.length, 0, 'no display frame asked for');
    } finally {
      delete globalThis.requestAnimationFrame;
    }
  });

  test('with a rest, a count starts at most once in it and a step meanwhile takes its text', async () => {
    const waits = [];
    let clock = 0;
    const pct = (v) => `${Math.round(v)}%`;
    const show = (value) =>
      act(() => render(h(CountUp, { value, step: 10, rest: 30000, format: pct, now: () => clock, later: (fn) => waits.push(fn), cancel: () => {} }), mount));
    const land = () => act(() => { while (waits.length) waits.splice(0).forEach((fn) => fn()); });
    await show(5);
    const cases = [
      [1000, 40, true, 'the first step counts'],
      [20000, 80, false, 'a step inside the rest'],
      [31000, 20, true, 'a step once the rest is over'],
      [40000, 60, false, 'inside the next rest'],
    ];
    for (const [at, value, counts, why] of cases) {
      clock = at;
      const before = mount.textContent;
      await show(value);
      assert.equal(waits.length > 0, counts, why);
      assert.equal(mount.textContent, counts ? before : pct(value), why);
      await land();
      assert.equal(mount.textContent, pct(value), why);
    }
  });
});

describe('window functions', () => {
  test('each reaches its framework built-in', async () => {
    const bridge = fakeBridge({ answer: (name) => (name === 'dialog:open' ? ['/home/me/Pictures'] : null) });
    setBridge(bridge);
    await closeWindow();
    await minimiseWindow();
    await hideWindow();
    await startDragging();
    assert.equal(await chooseFolder({ title: 'Pick', defaultPath: '/home/me' }), '/home/me/Pictures');
    assert.deepEqual(bridge.calls, [
      { name: 'window:close', args: {} },
      { name: 'window:minimize', args: {} },
      { name: 'window:hide', args: {} },
      { name: 'window:start_dragging', args: {} },
      { name: 'dialog:open', args: { directory: true, title: 'Pick', defaultPath: '/home/me' } },
    ]);
    setBridge(fakeBridge({ answer: () => null }));
    assert.equal(await chooseFolder(), null, 'a cancelled dialog');
    setBridge(null);
    await assert.rejects(hideWindow(), /not available/);
  });

  test('the local-file address encodes the whole path as one segment', () => {
    for (const [path, url] of [
      ['/home/me/a b.jpg', 'asset://localhost/%2Fhome%2Fme%2Fa%20b.jpg'],
      ['/tmp/#1?x=%.png', 'asset://localhost/%2Ftmp%2F%231%3Fx%3D%25.png'],
      ['C:\\Users\\me\\p.png', 'asset://localhost/C%3A%5CUsers%5Cme%5Cp.png'],
    ]) {
      assert.equal(fileUrl(path), url, path);
    }
  });

  test('focus changes come from the window until stopped', () => {
    const target = new window.EventTarget();
    const seen = [];
    const stop = onFocusChanged((focused) => seen.push(focused), target);
    target.dispatchEvent(new window.Event('blur'));
    target.dispatchEvent(new window.Event('focus'));
    stop();
    target.dispatchEvent(new window.Event('blur'));
    assert.deepEqual(seen, [false, true]);
  });
});
