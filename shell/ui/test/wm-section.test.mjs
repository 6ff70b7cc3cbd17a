// The Window manager settings section with fake frame props: what each control
// records and what it shows.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, test } from 'node:test';
import { h, render } from 'preact';
import { act } from 'preact/test-utils';
import { floatRulesFromText, percent } from '../src/views/settings/wmModel.js';
import { bundleViews, installDom, src } from './dom.mjs';

const { document, window, mount } = installDom();

const { default: WindowManager } = await bundleViews(`export { default } from ${src('views/settings/sections/windowManager.jsx')};`);

test('float rules keep the trimmed, non-empty lines; ratios show as whole percentages', () => {
  assert.deepEqual(floatRulesFromText('  Calculator.exe \n\n\t\n#32770\r\n Picture in picture  '), [
    'Calculator.exe',
    '#32770',
    'Picture in picture',
  ]);
  assert.deepEqual(floatRulesFromText(''), []);
  for (const [ratio, text] of [[0.55, '55%'], [0.2, '20%'], [0.8, '80%'], [0.555, '56%']]) assert.equal(percent(ratio), text);
});

test('each control records its wm key', async (t) => {
  const edits = [];
  const settings = {
    wm: { workspaces: true, tiling: false, layout: 'master-stack', gapInner: 8, gapOuter: 10, masterRatio: 0.55,
      focusBorder: true, terminal: 'wt.exe', floatRules: ['Calculator'] },
  };
  const props = { settings, set: (path, value) => edits.push([path.join('.'), value]), setMany: () => {}, status: '', go: () => {} };
  t.after(() => act(() => render(null, mount)));
  act(() => render(h(WindowManager, props), mount));
  assert.deepEqual([...mount.querySelectorAll('.row-label > span')].map((s) => s.textContent), [
    'Workspaces (Win+1…9)', 'Tiling', 'Layout', 'Inner gaps', 'Outer gaps', 'Master size',
    'Accent border on focused window', 'Terminal (Win+Enter)', 'Always float',
  ]);
  assert.deepEqual([...mount.querySelectorAll('.slider-value')].map((s) => s.textContent), ['8px', '10px', '55%']);
  assert.equal(mount.querySelector('textarea').value, 'Calculator');

  const toggles = mount.querySelectorAll('button[role="switch"]');
  act(() => toggles[1].click());
  const area = mount.querySelector('textarea');
  area.value = ' Calculator.exe \n\n  Taskmgr.exe\n';
  act(() => area.dispatchEvent(new window.Event('input')));
  const select = mount.querySelector('select');
  Object.defineProperty(select, 'value', { configurable: true, get: () => 'grid' });
  act(() => select.dispatchEvent(new window.Event('change')));
  assert.deepEqual(edits, [
    ['wm.tiling', true],
    ['wm.floatRules', ['Calculator.exe', 'Taskmgr.exe']],
    ['wm.layout', 'grid'],
  ]);
  // What was typed stays, the line being started included.
  assert.equal(mount.querySelector('textarea').value, ' Calculator.exe \n\n  Taskmgr.exe\n');
});
