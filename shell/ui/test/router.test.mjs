import assert from 'node:assert/strict';
import { test } from 'node:test';
import { dataViewFor, routedViews, viewForLabel } from '../src/lib/router.js';

test('labels choose their views; widgets share one and everything else is Settings', () => {
  for (const [label, view, dataView] of [
    ['bar', 'Bar', 'bar'],
    ['optimiser', 'OptimiserApp', 'optimiser'],
    ['control', 'ControlCentre', 'control'],
    ['start', 'StartMenu', 'start'],
    ['wgrid', 'Grid', 'wgrid'],
    ['widget-visualiser', 'Widget', 'widget'],
    ['widget-', 'Widget', 'widget'],
    ['settings', 'Settings', 'settings'],
    ['no-such-window', 'Settings', 'no-such-window'],
    ['', 'Settings', ''],
    ['toString', 'Settings', 'toString'],
    ['widgets', 'Settings', 'widgets'],
  ]) {
    assert.equal(viewForLabel(label), view, label);
    assert.equal(dataViewFor(label), dataView, label);
  }
});

test('the router knows every view it can choose', () => {
  assert.equal(routedViews.length, 19);
  assert.ok(routedViews.includes('Widget'));
  assert.ok(routedViews.includes('Settings'));
});
