// The widget kinds as the widget view knows them, from the one catalogue: the label the edit
// overlay shows, the default size in logical pixels and the styles the kind knows (the empty text
// is a style of its own). A style the kind does not know draws its first one.

import { k_catalogue } from './widgetCatalogue.js';

// The edit overlay names the visualiser shorter than the Widgets tab does.
const k_overlay_labels = Object.freeze({ visualiser: 'Visualiser' });

export const k_widget_kinds = Object.freeze(Object.fromEntries(k_catalogue.map((e) => [e.kind, Object.freeze({
  label: k_overlay_labels[e.kind] ?? e.name,
  size: Object.freeze([e.w, e.h]),
  styles: Object.freeze(e.styles.length ? e.styles.map(([id]) => id) : ['']),
})])));

export const kindOfLabel = (label) => (typeof label === 'string' && label.startsWith('widget-') ? label.slice(7) : '');

// The style a record draws with.
export function drawnStyle(kindName, style) {
  const styles = Object.hasOwn(k_widget_kinds, kindName) ? k_widget_kinds[kindName].styles : [''];
  return styles.includes(style) ? style : styles[0];
}

// The frame's classes for a kind, its style and the view's state.
export function frameClasses(kindName, style, { editing, locked, dragging, extra = [] }) {
  return [
    'widget',
    `widget-${kindName}`,
    style ? `wstyle-${style}` : '',
    editing ? 'editing' : '',
    locked && !editing ? 'locked' : '',
    dragging ? 'dragging' : '',
    ...extra,
  ]
    .filter(Boolean)
    .join(' ');
}

// The widget's record in the settings, or null when the settings hold none of this kind.
export function widgetRecord(settings, kindName) {
  const list = Array.isArray(settings?.widgets) ? settings.widgets : [];
  return list.find((w) => w && w.kind === kindName) ?? null;
}

// Presses the frame leaves to the element under the pointer.
export const k_no_drag = 'button, input, textarea, select, a, [data-no-drag]';
