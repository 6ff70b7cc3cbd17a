// Which view a window shows, by the label the native side gave the window.
// Every label maps to a view name here whether or not that view is built yet;
// the build adds a chunk per view file it finds, nothing else changes.

export const viewByLabel = Object.freeze({
  bar: 'Bar',
  launcher: 'Launcher',
  dock: 'Dock',
  livewall: 'LiveWall',
  login: 'Login',
  looks: 'Looks',
  optimiser: 'OptimiserApp',
  fade: 'Fade',
  control: 'ControlCentre',
  player: 'Player',
  osd: 'Osd',
  start: 'StartMenu',
  whatsnew: 'WhatsNew',
  presets: 'Presets',
  tutorial: 'Tutorial',
  peek: 'Peek',
  wgrid: 'Grid',
});

export function isWidgetLabel(label) {
  return typeof label === 'string' && label.startsWith('widget-');
}

export function viewForLabel(label) {
  if (isWidgetLabel(label)) return 'Widget';
  return Object.hasOwn(viewByLabel, label) ? viewByLabel[label] : 'Settings';
}

// The per-view style rules select on this.
export function dataViewFor(label) {
  return isWidgetLabel(label) ? 'widget' : label;
}

// Every view the router can choose, for the build to look up.
export const routedViews = Object.freeze([...new Set([...Object.values(viewByLabel), 'Widget', 'Settings'])]);
