// The built-in palettes as cards drawn in their own colours.

import { api } from '../../../lib/api.js';
import { palettes } from '../../../lib/useSettings.js';
import { paletteTheme } from '../editors.js';

const ignore = () => {};

export const desc = 'Click to apply. Every colour can be tweaked below. For full looks with wallpapers, open Looks.';

export function Actions() {
  return (
    <button type="button" class="btn small" onClick={() => api.openLooks().catch(ignore)}>
      Open Looks…
    </button>
  );
}

export function PaletteCard({ palette, lit, onClick, children }) {
  return (
    <button
      type="button"
      class={lit ? 'st-palette lit' : 'st-palette'}
      data-palette={palette.name}
      style={{ background: palette.background, color: palette.foreground, borderColor: lit ? palette.accent : palette.border }}
      onClick={onClick}
    >
      {children ?? (
        <span class="st-palette-bar" style={{ background: palette.surface }}>
          <i style={{ background: palette.accent }} />
          <i style={{ background: palette.muted }} />
          <i style={{ background: palette.muted }} />
        </span>
      )}
      <span class="st-palette-swatches">
        {['accent', 'foreground', 'muted', 'surface', 'border'].map((k) => (
          <i key={k} style={{ background: palette[k] }} />
        ))}
      </span>
      <span class="st-palette-name">{palette.name}</span>
    </button>
  );
}

export default function ColourPresets({ settings, setMany }) {
  const theme = settings.theme ?? {};
  return (
    <div class="st-palettes">
      {palettes.map((p) => (
        <PaletteCard key={p.name} palette={p} lit={theme.name === p.name} onClick={() => setMany(paletteTheme(theme, p))} />
      ))}
    </div>
  );
}
