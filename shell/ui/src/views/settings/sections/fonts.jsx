// The interface and monospace fonts.

import { Row } from '../../../lib/ui.js';
import { fontChoices } from '../../../lib/useSettings.js';

export const desc = 'Inter and JetBrains Mono are bundled; any installed font name works too.';

const k_other = '\u0000other';

export function FontPicker({ value, onChange }) {
  const listed = fontChoices.includes(value);
  return (
    <div class="st-font-picker">
      <select value={listed ? value : k_other} onChange={(e) => e.currentTarget.value !== k_other && onChange(e.currentTarget.value)}>
        {fontChoices.map((f) => (
          <option key={f} value={f}>
            {f}
          </option>
        ))}
        <option value={k_other}>Other…</option>
      </select>
      {listed ? (
        <button type="button" class="btn small" onClick={() => onChange(' ')}>
          Other…
        </button>
      ) : (
        <input type="text" placeholder="Installed font name" value={value ?? ''} onInput={(e) => onChange(e.currentTarget.value)} />
      )}
    </div>
  );
}

export default function Fonts({ settings, set }) {
  const theme = settings.theme ?? {};
  return (
    <div>
      <Row label="Interface font">
        <FontPicker value={theme.font} onChange={(v) => set(['theme', 'font'], v)} />
      </Row>
      <Row label="Monospace font" desc="bar, launcher, system info">
        <FontPicker value={theme.monoFont} onChange={(v) => set(['theme', 'monoFont'], v)} />
      </Row>
      <p class="st-font-preview">
        <span style={{ fontFamily: `"${theme.font}", var(--font)` }}>The quick brown fox </span>
        <span class="mono" style={{ color: 'var(--accent)', fontFamily: `"${theme.monoFont}", var(--mono)` }}>
          ~ $ vyreshell --action launcher
        </span>
      </p>
    </div>
  );
}
