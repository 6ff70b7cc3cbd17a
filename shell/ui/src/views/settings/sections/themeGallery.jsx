// More palettes, one built from the wallpaper, and a ten-second undo.

import { useEffect, useMemo, useState } from 'preact/hooks';
import { api, errorText } from '../../../lib/api.js';
import { Notice } from '../../../lib/ui.js';
import { extraPalettes } from '../../../lib/useSettings.js';
import { createGalleryUndo, paletteTheme } from '../editors.js';
import { PaletteCard } from './colourPresets.jsx';

export const desc = 'More palettes, plus one built from your wallpaper. Click to apply; Undo appears for 10 seconds.';

export default function ThemeGallery({ settings, setMany }) {
  const theme = settings.theme ?? {};
  const undo = useMemo(() => createGalleryUndo(), []);
  const [slot, setSlot] = useState(null);
  const [error, setError] = useState('');
  useEffect(() => undo.listen(setSlot), [undo]);

  const apply = (palette) => {
    undo.applied(palette.name, theme);
    setMany(paletteTheme(theme, palette));
  };
  const fromWallpaper = async () => {
    setError('');
    const path = theme.wallpaper?.path;
    if (!path) {
      setError('Set a wallpaper first (Looks or Wallpaper).');
      return;
    }
    try {
      const palette = await api.paletteOf(path);
      apply({ ...palette.suggested, name: 'From wallpaper' });
    } catch (e) {
      setError(errorText(e));
    }
  };
  const grey = { name: 'From wallpaper', accent: '#8a8a8a', background: '#1b1b1b', surface: '#2a2a2a', foreground: '#e8e8e8', muted: '#8a8a8a', border: '#3a3a3a' };
  return (
    <div>
      <div class="st-palettes">
        <span title="Builds a palette from the current wallpaper">
          <PaletteCard palette={grey} lit={theme.name === 'From wallpaper'} onClick={fromWallpaper} />
        </span>
        {extraPalettes.map((p) => (
          <PaletteCard key={p.name} palette={p} lit={theme.name === p.name} onClick={() => apply(p)} />
        ))}
      </div>
      {error && <Notice kind="error">{error}</Notice>}
      {slot && (
        <div class="st-toast" role="status">
          <span>Applied {slot.name}</span>
          <button type="button" class="btn small" onClick={() => setMany(undo.undo())}>
            Undo
          </button>
          <i class="st-toast-timer" key={slot.serial} />
        </div>
      )}
    </div>
  );
}
