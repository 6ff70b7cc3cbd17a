// Corner radius and the type style.

import { Row, Slider } from '../../../lib/ui.js';
import { Chips, px } from '../controls.jsx';

export default function Shape({ settings, set }) {
  const theme = settings.theme ?? {};
  return (
    <div>
      <Row label="Corner radius">
        <Slider value={theme.radius} min={0} max={28} fmt={px} onChange={(v) => set(['theme', 'radius'], v)} />
      </Row>
      <Row
        label="Style"
        desc="Expressive: bolder rounded type, scalloped badges (weather, today's date, the focus ring, the music disc) and wavy progress lines. The Clean look uses it."
      >
        <Chips
          value={theme.shape || ''}
          options={[
            ['', 'Standard'],
            ['expressive', 'Expressive'],
          ]}
          onChange={(v) => set(['theme', 'shape'], v)}
        />
      </Row>
    </div>
  );
}
