// What the optimiser's Display and Game profiles tabs work out from the display list: the
// resolutions and refresh rates to offer, the scaling choices, and the rules of the profile form.

export const k_scaling_choices = Object.freeze([
  ['stretch', 'Stretched (fills the screen)'],
  ['center', 'Black bars (keeps the shape)'],
  ['default', 'Monitor default'],
]);

export const k_game_presets = Object.freeze([
  ['VALORANT', 'VALORANT-Win64-Shipping.exe'],
  ['Counter-Strike 2', 'cs2.exe'],
  ['Apex Legends', 'r5apex.exe'],
  ['Fortnite', 'FortniteClient-Win64-Shipping.exe'],
  ['Rainbow Six Siege', 'RainbowSix.exe'],
  ['Minecraft (Java)', 'javaw.exe'],
]);

export function newProfileForm() {
  return {
    name: 'VALORANT',
    exe: 'VALORANT-Win64-Shipping.exe',
    width: 1440,
    height: 1080,
    hz: 0,
    scaling: 'stretch',
    foregroundOnly: false,
    enabled: true,
  };
}

export const sizeText = (width, height) => `${width}×${height}`;

export function modeText(mode) {
  return `${sizeText(mode.width, mode.height)} @ ${mode.hz} Hz`;
}

// The distinct "{width}×{height}" texts of the modes, in their order.
export function resolutions(modes) {
  const out = [];
  for (const m of modes || []) {
    const text = sizeText(m.width, m.height);
    if (!out.includes(text)) out.push(text);
  }
  return out;
}

// "1920×1080" as numbers; null for any other text.
export function parseSize(text) {
  const m = /^(\d+)×(\d+)$/.exec(String(text ?? ''));
  return m ? { width: Number(m[1]), height: Number(m[2]) } : null;
}

// The refresh rates offered at a resolution, highest first, each once.
export function ratesAt(modes, resolution) {
  const size = parseSize(resolution);
  if (!size) return [];
  const rates = (modes || []).filter((m) => m.width === size.width && m.height === size.height).map((m) => m.hz);
  return [...new Set(rates)].sort((a, b) => b - a);
}

// The selection a display card starts with: its current mode and scaling.
export function selectionOf(monitor) {
  return {
    resolution: sizeText(monitor.current.width, monitor.current.height),
    hz: monitor.current.hz,
    scaling: monitor.scaling,
  };
}

// Choosing a resolution also picks its highest refresh rate.
export function chooseResolution(selection, modes, resolution) {
  const rates = ratesAt(modes, resolution);
  return { ...selection, resolution, hz: rates.length ? rates[0] : 0 };
}

export function modeOfSelection(selection) {
  const size = parseSize(selection.resolution) || { width: 0, height: 0 };
  return { width: size.width, height: size.height, hz: Number(selection.hz) || 0 };
}

// The modes of the primary display, or of the first one when none is primary.
export function primaryModes(monitors) {
  const list = monitors || [];
  const primary = list.find((m) => m.primary) || list[0];
  return primary ? primary.modes || [] : [];
}

// A profile row's resolution choices: its own size first, then the display's, each once.
export function profileResolutions(profile, displayResolutions) {
  return [...new Set([sizeText(profile.width, profile.height), ...displayResolutions])];
}

// The number a numeric input holds; anything that is not a whole number counts as 0.
export function numberOf(text) {
  const n = Number(String(text ?? '').trim());
  return Number.isFinite(n) && n >= 0 ? Math.floor(n) : 0;
}

export const stripExe = (exe) => String(exe ?? '').replace(/\.exe$/i, '');

// A running executable picked in "Running now": it becomes the exe, and the name when there is none.
export function pickRunning(form, exe) {
  return { ...form, exe, name: form.name ? form.name : stripExe(exe) };
}

export function driverLacks(form, displayResolutions) {
  return form.width > 0 && !displayResolutions.includes(sizeText(form.width, form.height));
}

export function canAddProfile(form) {
  return !!form.name && /\.exe$/i.test(form.exe) && form.width !== 0 && form.height !== 0;
}
