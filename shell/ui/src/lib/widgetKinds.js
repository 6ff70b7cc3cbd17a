// The widget kinds: the label the edit overlay shows, the default size in logical pixels and the
// styles the kind knows (the empty text is a style of its own). A style the kind does not know
// draws its first one.

const kind = (label, w, h, styles = ['']) => Object.freeze({ label, size: Object.freeze([w, h]), styles: Object.freeze(styles) });

export const k_widget_kinds = Object.freeze({
  today: kind('Today', 640, 300),
  clock: kind('Clock', 300, 140, ['', 'dial', 'flip', 'words']),
  monitor: kind('System monitor', 320, 230, ['', 'rings']),
  weather: kind('Weather', 300, 160, ['', 'big']),
  media: kind('Now playing', 360, 110, ['', 'disc']),
  focus: kind('Focus timer', 300, 330),
  todo: kind('To-do', 320, 320),
  buddy: kind('Stickman', 440, 240, ['', 'clear']),
  note: kind('Sticky note', 280, 240, ['', 'plain']),
  countdown: kind('Countdown', 260, 190, ['', 'ring']),
  timetable: kind('Timetable', 300, 340),
  progress: kind('Day progress', 300, 230, ['bars', 'rings']),
  pet: kind('Pixel pet', 260, 290),
  doodle: kind('Doodle pad', 340, 300),
  games: kind('Pocket games', 300, 370),
  decide: kind('Decider', 280, 310),
  worldclock: kind('World clock', 300, 230),
  moon: kind('Moon phase', 300, 150),
  fetch: kind('System card', 520, 270),
  user: kind('User card', 300, 140),
  visualiser: kind('Visualiser', 520, 160, ['bars', 'mirrored', 'circular']),
  rain: kind('Code rain', 380, 300),
  lava: kind('Lava lamp', 220, 340),
});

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
