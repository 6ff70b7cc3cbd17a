// The tour's steps, worked out once from the settings, and the labels whose
// focus completes each one.

const k_sides = ['left', 'center', 'right'];

function barSide(settings, key) {
  const bar = settings?.bar;
  if (!bar?.enabled) return null;
  const side = k_sides.find((s) => Array.isArray(bar.modules?.[s]) && bar.modules[s].includes(key));
  if (!side) return null;
  return side === 'right' ? 'bar-end' : 'bar-start';
}

// A lone modifier names one of these words and no "+".
export function isTapKey(hotkey) {
  const k = String(hotkey ?? '');
  return /\b(shift|ctrl|alt)\b/i.test(k) && !k.includes('+');
}

export function hotkeyOpens(launcher) {
  const k = String(launcher?.hotkey ?? '').trim();
  if (!k) return null;
  const tapOpens = launcher?.tapOpens ?? 'settings';
  return isTapKey(k) && tapOpens === 'settings' ? 'settings' : 'launcher';
}

export function launcherWays(settings) {
  const ways = [];
  if (barSide(settings, 'launcher')) ways.push('click the moon on the bar');
  if (hotkeyOpens(settings?.launcher) === 'launcher') ways.push(`press ${String(settings.launcher.hotkey).trim()}`);
  if (settings?.start?.winKey) ways.push('tap the Win key on its own for the Start menu');
  return ways;
}

export function looksLine(settings) {
  let line = 'Try it: type "looks" or "settings" in the launcher';
  if (hotkeyOpens(settings?.launcher) === 'settings') line += `, tap ${String(settings.launcher.hotkey).trim()} for Settings`;
  return `${line}, or click the Vyreshell icon in the tray.`;
}

export function tourSteps(settings) {
  const steps = [
    {
      id: 'welcome',
      icon: 'moon',
      title: 'Welcome to Vyreshell',
      spot: 'centre',
      glow: '',
      text: 'A quick tour of the essentials. It takes a minute, and you try each thing yourself. You can skip it at any time.',
      tryIt: '',
      doneBy: [],
    },
  ];
  const ways = launcherWays(settings);
  if (ways.length) {
    const side = barSide(settings, 'launcher');
    steps.push({
      id: 'launcher',
      icon: 'search',
      title: 'Find anything',
      spot: side || 'centre',
      glow: side ? 'launcher' : '',
      text: 'The launcher finds apps, files and settings as you type. Enter opens the top result, and right-clicking an app pins it to the dock.',
      tryIt: `Try it: ${ways.join(', or ')}.`,
      doneBy: ['launcher', 'start'],
    });
  }
  if (settings?.dock?.enabled) {
    const position = settings.dock.position;
    const where = position === 'left' || position === 'right' ? `${position} of` : 'bottom of';
    steps.push({
      id: 'dock',
      icon: 'dock',
      title: 'Your dock',
      spot: 'dock',
      glow: '',
      text: `Your pinned apps live on the dock at the ${where} the screen. A dot under an icon means it's open.`,
      tryIt: 'Try it: click an icon, or right-click one to pin, unpin or close it.',
      doneBy: ['dock'],
    });
  }
  const controlSide = barSide(settings, 'control');
  if (controlSide) {
    steps.push({
      id: 'control',
      icon: 'power',
      title: 'The Control Centre',
      spot: controlSide,
      glow: 'control',
      text: 'Wi-Fi, Bluetooth, brightness, Do not disturb, your to-do list, wallpapers and power options, all in one place.',
      tryIt: 'Try it: click the power button on the bar.',
      doneBy: ['control'],
    });
  }
  steps.push(
    {
      id: 'looks',
      icon: 'palette',
      title: 'Make it yours',
      spot: 'centre',
      glow: '',
      text: 'Looks change everything at once: colours, wallpaper, bar, dock and widgets. Settings has every detail.',
      tryIt: looksLine(settings),
      doneBy: ['looks', 'presets', 'settings'],
    },
    {
      id: 'done',
      icon: 'check',
      title: "You're all set",
      spot: 'corner',
      glow: '',
      text: "That's the tour. Your keyboard shortcuts are in Settings → Home, and you can replay this tour from there any time.",
      tryIt: '',
      doneBy: [],
    },
  );
  return steps;
}

export const pinnedKey = (settings) =>
  (Array.isArray(settings?.dock?.pinned) ? settings.dock.pinned : []).map((p) => String(p?.appId ?? '')).join('\u0000');

export const k_complete_ms = 900;
export const k_replace_after_game_ms = 50;

export function primaryLabel(index, total) {
  if (index === 0) return 'Show me';
  return index === total - 1 ? 'Finish' : 'Next';
}

export const cardHeight = (rendered) => Math.ceil(rendered) + 24;
