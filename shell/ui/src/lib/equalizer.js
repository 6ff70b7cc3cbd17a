// The equaliser's presets and edits, as the player's equaliser section applies them to the `eq`
// member of the settings record: ten bands from -12 to 12 dB, the built-in presets in their order
// and the user's own presets after them.

export const EQ_BANDS = ['31', '63', '125', '250', '500', '1k', '2k', '4k', '8k', '16k'];

export const EQ_PRESETS = [
  { name: 'Flat', gains: [0, 0, 0, 0, 0, 0, 0, 0, 0, 0] },
  { name: 'Bass', gains: [6, 5, 4, 2, 0, 0, 0, 0, 0, 0] },
  { name: 'Treble', gains: [0, 0, 0, 0, 0, 1, 2, 4, 5, 6] },
  { name: 'Vocal', gains: [-2, -1, 0, 2, 4, 4, 3, 1, 0, -1] },
  { name: 'Pop', gains: [-1, 1, 3, 4, 3, 0, -1, -1, 1, 2] },
  { name: 'Rock', gains: [4, 3, 1, -1, -2, -1, 1, 3, 4, 4] },
  { name: 'Jazz', gains: [3, 2, 1, 2, -1, -1, 0, 1, 2, 3] },
  { name: 'Classic', gains: [4, 3, 2, 0, -1, -1, 0, 2, 3, 4] },
];

const list = (v) => (Array.isArray(v) ? v : []);

// The chips: every built-in preset, a user preset of the same name taking its place and gains,
// then the other user presets in their order.
export function presetChips(custom) {
  const user = list(custom).filter((p) => p && typeof p.name === 'string');
  const chips = EQ_PRESETS.map((b) => {
    const own = user.find((p) => p.name === b.name);
    return own ? { name: b.name, gains: list(own.gains), user: true } : { ...b, user: false };
  });
  for (const p of user) {
    if (!EQ_PRESETS.some((b) => b.name === p.name)) chips.push({ name: p.name, gains: list(p.gains), user: true });
  }
  return chips;
}

// The band's gain as the slider shows it: 0 where the list is short.
export function bandGain(eq, index) {
  const g = list(eq?.gains)[index];
  return typeof g === 'number' ? g : 0;
}

// Moving one slider: a copy of the gains with that band changed, a custom curve, switched on.
export function withBand(eq, index, value) {
  const gains = EQ_BANDS.map((_, i) => bandGain(eq, i));
  gains[index] = value;
  return { ...eq, gains, preset: 'Custom', enabled: true };
}

export function withPreset(eq, preset) {
  return { ...eq, gains: [...list(preset.gains)], preset: preset.name, enabled: true };
}

// Saving under a name: any user preset of that name goes, the new one is appended with a copy of
// the current gains, and it becomes the chosen preset. A blank name changes nothing.
export function withSavedPreset(eq, name) {
  const trimmed = String(name ?? '').trim();
  if (!trimmed) return eq;
  const gains = [...list(eq?.gains)];
  const custom = list(eq?.custom).filter((p) => p?.name !== trimmed);
  custom.push({ name: trimmed, gains });
  return { ...eq, custom, preset: trimmed };
}
