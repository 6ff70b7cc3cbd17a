// The control centre's rules apart from the drawing: the tiles' states and
// lines, the optimistic switch with its revert, the note list and the power
// row's questions.

import { errorText } from '../lib/api.js';

export const k_tabs = Object.freeze([
  { id: 'dashboard', icon: 'layout', label: 'Dashboard' },
  { id: 'control', icon: 'sliders', label: 'Control' },
  { id: 'tasks', icon: 'tasks', label: 'Tasks' },
  { id: 'wallpaper', icon: 'image', label: 'Wallpaper' },
]);

export function soundMuted(snapshot, stats) {
  if (typeof snapshot?.muted === 'boolean') return snapshot.muted;
  if (typeof stats?.muted === 'boolean') return stats.muted;
  return false;
}

const state = (v) => (v === true ? true : v === false ? false : null);

// Each tile: id, icon, label, state (true, false or null for unavailable),
// hint; `line` is the small text under the label.
export function controlTiles(snapshot, settings, stats) {
  const radios = snapshot?.radios || {};
  const muted = soundMuted(snapshot, stats);
  const mic = state(snapshot?.micMuted);
  const game = settings?.home?.gameMode;
  const tiles = [
    { id: 'wifi', icon: 'wifi', label: 'Wi-Fi', state: state(radios.wifi) },
    { id: 'bt', icon: 'bluetooth', label: 'Bluetooth', state: state(radios.bluetooth) },
    { id: 'dnd', icon: snapshot?.dnd ? 'bellOff' : 'bell', label: 'Do not disturb', state: !!snapshot?.dnd },
    { id: 'sound', icon: muted ? 'mute' : 'volume', label: 'Sound', state: !muted },
    { id: 'mic', icon: mic === true ? 'micOff' : 'mic', label: 'Microphone', state: mic === null ? null : !mic },
    { id: 'awake', icon: 'coffee', label: 'Stay awake', state: !!snapshot?.keepAwake },
    {
      id: 'plane',
      icon: 'plane',
      label: 'Airplane',
      state: !!snapshot?.airplane,
      hint: 'Turns every radio off; switching it off turns back on the ones that were on',
    },
    {
      id: 'game',
      icon: 'play',
      label: 'Game mode',
      state: typeof game === 'boolean' ? game : true,
      hint: 'Nothing pops up while a fullscreen game or app is in front',
    },
    { id: 'night', icon: 'moon', label: 'Night light…', state: undefined, settingsLink: true },
  ];
  return tiles.map((t) => ({ ...t, line: tileLine(t) }));
}

export function tileLine(tile) {
  if (tile.settingsLink) return 'Windows settings';
  if (tile.state === null) return 'Not available';
  return tile.state ? 'On' : 'Off';
}

/* Puts `value` under `key` at once, runs `command`, and on failure puts the
   old value back and reports the failure's text. `update(fn)` changes the
   snapshot the way a state setter does. */
export async function switchAction({ key, value, command, update, setError, play }) {
  let old;
  update((snap) => {
    old = snap?.[key];
    return { ...snap, [key]: value };
  });
  setError('');
  if (typeof value === 'boolean') play?.(value ? 'toggleOn' : 'toggleOff');
  try {
    await command();
    return true;
  } catch (e) {
    update((snap) => ({ ...snap, [key]: old }));
    setError(errorText(e));
    return false;
  }
}

export const k_note_limit = 30;

export const addNote = (notes, note) => [note, ...(Array.isArray(notes) ? notes : [])].slice(0, k_note_limit);

export { powerText as confirmBody } from '../lib/power.js';

export const noteTime = (ms, locale) =>
  new Date(Number(ms) || 0).toLocaleTimeString(locale, { hour: '2-digit', minute: '2-digit' });

export const gib = (bytes) => ((Number(bytes) || 0) / 1024 ** 3).toFixed(1);
