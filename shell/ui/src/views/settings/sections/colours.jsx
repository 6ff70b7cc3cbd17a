// The theme's six colours.

import { QuickLookSwitcher } from '../../../lib/lookParts.js';
import { ColorField } from '../../../lib/ui.js';
import { themeColour } from '../editors.js';

const k_fields = [
  ['accent', 'Accent', 'focus borders, active workspace, highlights'],
  ['background', 'Background', 'bar, launcher and panels'],
  ['surface', 'Surface', 'cards and inputs'],
  ['foreground', 'Foreground', 'text'],
  ['muted', 'Muted', 'secondary text'],
  ['border', 'Borders', 'separators and unfocused window borders'],
];

export const desc = ({ settings }) => (
  <>
    Current: <b>{settings.theme?.name || 'Custom'}</b>
  </>
);

export const Actions = QuickLookSwitcher;

export default function Colours({ settings, setMany }) {
  const theme = settings.theme ?? {};
  return (
    <div class="st-colours">
      {k_fields.map(([key, label, text]) => (
        <div class="row" key={key}>
          <div class="row-label">
            <span>{label}</span>
            <small class="muted">{text}</small>
          </div>
          <div class="row-control">
            <ColorField value={theme[key]} onChange={(v) => setMany(themeColour(key, v))} />
          </div>
        </div>
      ))}
    </div>
  );
}
