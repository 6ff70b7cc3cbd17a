import { test } from 'node:test';
import assert from 'node:assert/strict';
import * as flow from '../src/flow.js';

test('the main button and the lede follow the mode', () => {
  const cases = [
    [{ mode: 'install', version: '0.3.20' }, 'Install Vyreshell', flow.k_first_lede],
    [{ mode: 'update', version: '0.3.20' }, 'Update to 0.3.20', flow.k_first_lede],
    [{ mode: 'reinstall', version: '0.3.20' }, 'Repair Vyreshell',
      'Vyreshell 0.3.20 is already installed. Repair puts its files back without touching your settings.'],
    [{ mode: 'older', version: '0.3.20', installed: '0.4.0' }, 'Install 0.3.20',
      'You have a newer version (0.4.0). This puts 0.3.20 back instead.'],
    [null, 'Install Vyreshell', flow.k_first_lede],
  ];
  for (const [info, label, lede] of cases) {
    assert.equal(flow.mainLabel(info), label);
    assert.equal(flow.lede(info), lede);
  }
});

test('the fine print changes only for a running shell outside a fresh install', () => {
  assert.equal(flow.finePrint({ mode: 'install', running: true }), flow.k_first_fine);
  assert.equal(flow.finePrint({ mode: 'update', running: false }), flow.k_first_fine);
  assert.equal(flow.finePrint({ mode: 'update', running: true }), 'Vyreshell will close for a moment and open again afterwards.');
});

test('done texts per run, the updater run first', () => {
  assert.deepEqual(flow.doneTexts({ update: true, mode: 'reinstall', version: '0.3.20' }),
    { title: 'Updated to 0.3.20', text: 'Vyreshell is opening again with everything as you left it.' });
  assert.equal(flow.doneTexts({ mode: 'reinstall' }).title, 'Vyreshell is repaired');
  assert.deepEqual(flow.doneTexts({ mode: 'install' }), { title: 'Vyreshell is ready', text: null });
  assert.equal(flow.doneTexts(null).title, 'Vyreshell is ready');
  assert.equal(flow.workTitle({ update: true }), 'Updating Vyreshell…');
  assert.equal(flow.workTitle(null), 'Installing Vyreshell…');
});

test('a step event clamps the ring, rounds the figure and marks the steps', () => {
  const start = { pct: 0, place: -1, title: 'Installing Vyreshell…' };
  const cases = [
    [{ step: 'copy', pct: -5, text: 'Unpacking…' }, 0, '0%', ['done', 'current', 'todo'], 'Unpacking…'],
    [{ step: 'copy', pct: 137, text: '' }, 100, '100%', ['done', 'current', 'todo'], start.title],
    [{ step: 'finish', pct: 37.6, text: 'Finishing up…' }, 37.6, '38%', ['done', 'done', 'current'], 'Finishing up…'],
    [{ step: 'done', pct: 100, text: 'Done' }, 100, '100%', ['done', 'done', 'done'], start.title],
    [{ step: 'mystery', pct: 50, text: 'x' }, 50, '50%', ['todo', 'todo', 'todo'], 'x'],
  ];
  for (const [payload, pct, text, marks, title] of cases) {
    const s = flow.applyStep(start, payload);
    assert.equal(s.pct, pct);
    assert.equal(flow.pctText(s.pct), text);
    assert.deepEqual(flow.stepMarks(s.place), marks);
    assert.equal(s.title, title);
  }
  assert.equal(flow.ringOffset(0), flow.k_ring_length);
  assert.equal(flow.ringOffset(100), 0);
});
