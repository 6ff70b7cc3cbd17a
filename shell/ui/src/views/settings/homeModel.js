// The Home page's cards and keyboard rows, apart from drawing.

import { keyboardFirstRow } from './frameModel.js';

export function homeCards(settings) {
  const home = settings?.home ?? {};
  // A stored hotkey may carry the blanks of the list it was picked from.
  const hotkey = String(settings?.launcher?.hotkey ?? '').trim();
  const on = (v) => v === true;
  return [
    {
      id: 'home',
      icon: 'info',
      title: 'Make yourself at home',
      desc: `Open these settings with a tap of ${hotkey}, from the tray icon, or by typing "settings" in the launcher.`,
      action: 'theme',
    },
    {
      id: 'game',
      icon: 'play',
      title: 'Game mode',
      desc: 'While a fullscreen game or app is in front, nothing pops up: no bar or dock at the screen edges, no taskbar, Win and launcher taps go to the game, notifications wait.',
      path: ['home', 'gameMode'],
      lit: on(home.gameMode),
    },
    {
      id: 'light',
      icon: 'bolt',
      title: 'Light mode',
      desc: 'Running slow? No blur, glass or shadows anywhere, moving backgrounds run at half speed and looping effects stand still. Opening and closing animations stay.',
      path: ['home', 'light'],
      lit: on(home.light),
    },
    {
      id: 'battery',
      icon: 'battery',
      title: 'Light mode on battery',
      desc: "Laptops: Light mode switches itself on while you're unplugged, moving backgrounds pause and live info updates less often, to save battery. All back when you plug in.",
      path: ['home', 'lightOnBattery'],
      lit: home.lightOnBattery !== false,
    },
    {
      id: 'hide',
      icon: 'eyeOff',
      title: 'Auto-hide widgets',
      desc: 'Widgets hide while a maximised or fullscreen window covers the screen, and come back on an empty desktop.',
      path: ['home', 'hideWidgetsCovered'],
      lit: on(home.hideWidgetsCovered),
    },
    {
      id: 'tour',
      icon: 'refresh',
      title: 'Replay tutorial',
      desc: 'Take the short tour of the launcher, dock, control centre and Looks again. It starts on your desktop and you can skip it any time.',
      action: 'tour',
    },
    {
      id: 'stars',
      icon: 'star',
      title: 'Falling stars',
      desc: 'Shooting stars drift across this window. Off when Reduce motion is on.',
      path: ['home', 'stars'],
      lit: on(home.stars),
      sliders: on(home.stars) || settings?.start?.effect === 'stars',
    },
  ];
}

export const k_fixed_keys = Object.freeze([
  ['Win+Enter', 'terminal'],
  ['Win+Q', 'close focused window'],
  ['Win+1 … 9', 'switch workspace'],
  ['Win+Shift+1 … 9', 'move window to workspace'],
  ['Win+Shift+T', 'cycle layout: master-stack → grid → floating'],
  ['Win+Shift+Space', 'float / tile the focused window'],
  ['Win+Shift+Enter', 'make focused window the master'],
  ['Win+Alt+↑ / ↓', 'focus previous / next window'],
  ['Win+Alt+← / →', 'shrink / grow the master area'],
  ['Win+Shift+L', 'full-screen look slider (configurable)'],
  ['Win+Shift+Esc', 'quit Vyreshell (taskbar comes back)'],
]);

export function keyboardRows(settings) {
  return [keyboardFirstRow(settings?.launcher), ...k_fixed_keys];
}

export function keyboardDesc(settings) {
  return settings?.wm?.tiling
    ? 'Tiling is on.'
    : 'Tiling is off (windows float as usual). Turn it on in Windows & tiling, or press Win+Shift+T.';
}

export function importSummary(summary) {
  const looks = Number(summary?.looks) || 0;
  return `Imported: settings, ${looks} looks${summary?.wallpaper ? ' and the wallpaper' : ''}. Your previous setup is saved in Vyreshell's state folder as before-import.vyrebackup.json.`;
}

export function exportSummary(path, summary) {
  const looks = Number(summary?.looks) || 0;
  return `Saved ${path}: settings, ${looks} of your looks${summary?.wallpaper ? ' and your wallpaper' : ''}.`;
}
