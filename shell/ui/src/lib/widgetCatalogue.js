// The desktop widgets as the settings' Widgets tab offers them, and the rules its controls follow
// when they change the `widgets` list: new records, sizes that follow a style, room for the
// Stickman, the map of where the widgets stand.

const entry = (kind, name, desc, icon, w, h, styles = []) =>
  Object.freeze({ kind, name, desc, icon, w, h, styles: Object.freeze(styles.map((s) => Object.freeze(s))) });

export const k_catalogue = Object.freeze([
  entry('today', 'Today', 'Date, weather and the month, with System and About tabs', 'calendar', 640, 300),
  entry(
    'clock',
    'Clock',
    "Big time and date. Dial: an analogue clock face with a gliding seconds dot. Flip: split-flap cards. Words: the time as you'd say it",
    'clock',
    300,
    140,
    [['', 'Digital'], ['dial', 'Dial'], ['flip', 'Flip'], ['words', 'Words']],
  ),
  entry(
    'monitor',
    'System monitor',
    'Live CPU and memory graphs for the last two minutes, plus disk and battery. Rings: CPU and memory as two rings',
    'cpu',
    320,
    230,
    [['', 'Graphs'], ['rings', 'Rings']],
  ),
  entry('weather', 'Weather', 'Now and the next hours. Big: the temperature large enough to read across the room', 'sun', 300, 160, [
    ['', 'Card'],
    ['big', 'Big'],
  ]),
  entry(
    'media',
    'Now playing',
    'Cover, title and controls. Disc: a tall card with a turning cover and a wavy progress line',
    'music',
    360,
    110,
    [['', 'Card'], ['disc', 'Disc']],
  ),
  entry('focus', 'Focus timer', '25-minute focus and 5-minute break with a soft chime', 'timer', 300, 330),
  entry('todo', 'To-do', 'A short task list (also in the control centre)', 'tasks', 320, 320),
  entry(
    'buddy',
    'Stickman',
    'Up to three stick figures who live on your desktop: they play basketball, study, nap and think out loud, or fight with fists, swords or guns (options below)',
    'user',
    440,
    240,
    [['', 'Card'], ['clear', 'Clear']],
  ),
  entry(
    'note',
    'Sticky note',
    'Type anything on your desktop; it saves itself as you go. Paper: a pinned, lined note in your accent colour',
    'tasks',
    280,
    240,
    [['', 'Paper'], ['plain', 'Plain']],
  ),
  entry(
    'countdown',
    'Countdown',
    'Days to go until a holiday, a birthday or exams. Click the cog on it to set the date. Ring: how much of the wait has gone',
    'calendar',
    260,
    190,
    [['', 'Number'], ['ring', 'Ring']],
  ),
  entry(
    'timetable',
    'Timetable',
    "Today's lessons with the one on now lit up, and what's next. Tap the cog on it to add your lessons",
    'calendar',
    300,
    340,
  ),
  entry('progress', 'Day progress', 'How much of today, this week, this month and this year has gone', 'sliders', 300, 230, [
    ['bars', 'Bars'],
    ['rings', 'Rings'],
  ]),
  entry(
    'pet',
    'Pixel pet',
    'A little pixel creature to look after: feed it, play with it, let it sleep. It never dies, it just gets sad',
    'heart',
    260,
    290,
  ),
  entry(
    'doodle',
    'Doodle pad',
    "Draw with your finger, a pen or the mouse in your look's colours. Your drawing stays until you clear it",
    'palette',
    340,
    300,
  ),
  entry('games', 'Pocket games', 'Three tiny games for a spare minute: noughts & crosses, 2048 and Lights out', 'play', 300, 370),
  entry('decide', 'Decider', 'Roll a die or two, flip a coin, or spin a wheel of your own options', 'shuffle', 280, 310),
  entry('worldclock', 'World clock', 'The time here and in up to four other cities, with day or night for each', 'globe', 300, 230),
  entry('moon', 'Moon phase', 'Tonight\'s moon, how much of it is lit and when the next full or new moon is', 'moon', 300, 150),
  entry('fetch', 'System card', 'fastfetch-style specs with the Vyreshell logo', 'terminal', 520, 270),
  entry(
    'user',
    'User card',
    'Your picture, a greeting, how long the PC has been on and the battery, with Lock, Sleep, Restart and Shut down',
    'user',
    300,
    140,
  ),
  entry('visualiser', 'Audio visualiser', 'Bars that move with whatever is playing', 'wave', 520, 160, [
    ['bars', 'Bars'],
    ['mirrored', 'Mirrored'],
    ['circular', 'Circular'],
  ]),
  entry('rain', 'Code rain', "Falling characters in your look's colours (pauses when covered)", 'terminal', 380, 300),
  entry('lava', 'Lava lamp', 'Slow, soft blobs of your accent colour rising and sinking', 'bolt', 220, 340),
]);

export const catalogueEntry = (kind) => k_catalogue.find((e) => e.kind === kind) ?? null;

const list = (widgets) => (Array.isArray(widgets) ? widgets : []);
const isWidget = (w) => w && typeof w === 'object';

export const enabledWidgets = (widgets) => list(widgets).filter((w) => isWidget(w) && w.enabled === true);
export const findWidget = (widgets, kind) => list(widgets).find((w) => isWidget(w) && w.kind === kind) ?? null;

// The style a picker shows: the stored one, or the kind's first when none (or one it does not
// know) is stored.
export function shownStyle(entryOfKind, widget) {
  const values = entryOfKind.styles.map(([v]) => v);
  return values.includes(widget?.style) ? widget.style : (values[0] ?? '');
}

// The record a kind gets the first time it is changed, staggered by how many entries exist.
export function newWidgetRecord(kind, n) {
  const e = catalogueEntry(kind);
  return {
    kind,
    enabled: false,
    x: 40 + (n % 3) * 40,
    y: 80 + n * 36,
    w: e ? e.w : 0,
    h: e ? e.h : 0,
    style: e?.styles.length ? e.styles[0][0] : '',
    lines: [],
    place: null,
  };
}

// Sizes that follow a style: the tall disc card, and the ring's room for its circle.
function styleSizes(old, change) {
  if (!('style' in change) || change.style === old.style) return {};
  if (old.kind === 'media') return change.style === 'disc' ? { w: 270, h: 300 } : { w: 360, h: 110 };
  if (old.kind === 'countdown' && change.style === 'ring') return { w: Math.max(old.w ?? 0, 320) };
  return {};
}

// The `widgets` list after merging `change` over the record of `kind` (a new record when the
// kind has none). The list given is left as it was.
export function changeWidget(widgets, kind, change) {
  const all = list(widgets);
  const at = all.findIndex((w) => isWidget(w) && w.kind === kind);
  const old = at >= 0 ? all[at] : newWidgetRecord(kind, all.length);
  const next = { ...old, ...styleSizes(old, change), ...change };
  return at >= 0 ? all.map((w, i) => (i === at ? next : w)) : [...all, next];
}

export const allOff = (widgets) => list(widgets).map((w) => (isWidget(w) ? { ...w, enabled: false } : w));

export const k_buddy_modes = Object.freeze([
  ['chill', 'Chill'],
  ['fists', 'Fists & kicks'],
  ['medieval', 'Medieval'],
  ['military', 'Military'],
]);

export function buddyOf(settings) {
  const b = settings?.buddy ?? {};
  return {
    count: Number.isInteger(b.count) ? b.count : 1,
    mode: typeof b.mode === 'string' && b.mode ? b.mode : 'chill',
  };
}

// Edits the record in place: the new Stickman options, and room for more than one calm figure.
export function chooseBuddy(record, { count, mode }) {
  record.buddy = { ...(record.buddy ?? {}), count, mode };
  if (count <= 1 && mode === 'chill') return;
  const stick = findWidget(record.widgets, 'buddy');
  if (stick && (stick.w ?? 0) < 560) record.widgets = changeWidget(record.widgets, 'buddy', { w: 560 });
}

// Where a widget's box sits on the map, as fractions of the screen.
export function mapBox(widget, screenW, screenH) {
  const W = screenW > 0 ? screenW : 1920;
  const H = screenH > 0 ? screenH : 1080;
  const rw = Math.min(1, (widget.w ?? 0) / W);
  const rh = Math.min(1, (widget.h ?? 0) / H);
  const place = widget.place && typeof widget.place === 'object' ? widget.place : null;
  let left = place ? (place.fx ?? 0) * (1 - rw) : (widget.x ?? 0) / W;
  let top = place ? (place.fy ?? 0) * (1 - rh) : (widget.y ?? 0) / H;
  const clamp = (v, hi) => Math.min(Math.max(Number.isFinite(v) ? v : 0, 0), Math.max(0, hi));
  left = clamp(left, 1 - rw);
  top = clamp(top, 1 - rh);
  return { left, top, width: rw, height: rh };
}

export const k_layout_grids = Object.freeze([
  [0, 'Off'],
  [8, '8 px'],
  [16, '16 px'],
  [24, '24 px'],
  [32, '32 px'],
]);

// The layout switches as shown: a missing grid reads as 16, missing showGrid and guides as on.
export function layoutShown(layout) {
  const l = layout ?? {};
  return {
    locked: l.locked === true,
    snap: l.snap !== false,
    grid: Number.isInteger(l.grid) ? l.grid : 16,
    showGrid: l.showGrid !== false,
    guides: l.guides !== false,
  };
}

export function weatherLine(report) {
  const temp = Math.round(Number(report?.temp) || 0);
  return `${report?.place ?? ''}: ${Object.is(temp, -0) ? 0 : temp}${report?.unit ?? ''}, ${report?.text ?? ''}`;
}
