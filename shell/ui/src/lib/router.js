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

const k_widget_prefix = 'widget-';
const k_widget_view = 'Widget';
// Every other label is a settings window.
const k_other_view = 'Settings';

export function isWidgetLabel(label) {
  return typeof label === 'string' && label.startsWith(k_widget_prefix);
}

export function viewForLabel(label) {
  if (isWidgetLabel(label)) return k_widget_view;
  return Object.hasOwn(viewByLabel, label) ? viewByLabel[label] : k_other_view;
}

// The per-view style rules select on this.
export function dataViewFor(label) {
  return isWidgetLabel(label) ? 'widget' : label;
}

// Every view the router can choose, for the build to look up.
export const routedViews = Object.freeze([...new Set([...Object.values(viewByLabel), k_widget_view, k_other_view])]);

// The routing and the views a build holds, as the build writes them beside the page: the native
// side reads it before opening a window, so a window whose view is missing is never opened.
export function viewTable(built) {
  return {
    views: [...built].sort(),
    labels: { ...viewByLabel },
    prefixes: { [k_widget_prefix]: k_widget_view },
    otherwise: k_other_view,
  };
}
