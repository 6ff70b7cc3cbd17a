// One-click lighting; the first three follow the theme.

import { fillPlaceholders, k_presets, presetParams, swatchBackground } from '../../../lib/lighting.js';
import { canSend, send, useLighting } from '../lightingState.js';

export const desc = 'One click. The first three follow your current theme.';

export default function Presets({ settings }) {
  const s = useLighting(settings);
  const theme = settings.theme ?? {};
  return (
    <div class="rgb-presets">
      {k_presets.map((p) => (
        <button
          type="button"
          key={p.name}
          class="rgb-preset"
          disabled={!canSend(s)}
          onClick={() => send(p.name, p.effect, presetParams(p, theme))}
        >
          <span class="rgb-swatch" style={{ background: swatchBackground(p.swatch.map((c) => fillPlaceholders(c, theme))) }} />
          <b>{p.name}</b>
          <small class="muted">{p.effect}</small>
        </button>
      ))}
    </div>
  );
}
