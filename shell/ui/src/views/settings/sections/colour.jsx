// Any colour: solid, breathing or a two-colour wave.

import { colourSend } from '../../../lib/lighting.js';
import { ColorField, Row, Slider } from '../../../lib/ui.js';
import { Chips } from '../controls.jsx';
import { canSend, send, setLighting, useLighting } from '../lightingState.js';

export const desc = 'Pick any colour: solid, breathing, or a two-colour wave.';

const k_styles = [
  ['solid', 'Solid'],
  ['breathe', 'Breathing'],
  ['wave', 'Two-colour wave'],
];

export default function Colour({ settings }) {
  const s = useLighting(settings);
  const wave = s.style === 'wave';
  const accent = settings.theme?.accent ?? '#ffffff';
  const preview = wave ? `linear-gradient(90deg, ${s.first}, ${s.second}, ${s.first})` : s.first;
  const apply = () => {
    const c = colourSend(s.style, s.first, s.second, s.speed);
    send(c.display, c.effect, c.params);
  };
  return (
    <div class="rgb-colour">
      <Row label="Style">
        <Chips value={s.style} options={k_styles} onChange={(style) => setLighting({ style })} />
      </Row>
      <Row label={wave ? 'Colours' : 'Colour'}>
        <ColorField value={s.first} onChange={(first) => setLighting({ first })} />
        {wave && <ColorField value={s.second} onChange={(second) => setLighting({ second })} />}
        <button type="button" class="btn small" title="Use the theme accent" onClick={() => setLighting({ first: accent })}>
          Theme accent
        </button>
      </Row>
      {s.style !== 'solid' && (
        <Row label="Speed">
          <Slider value={s.speed} min={0} max={100} step={1} onChange={(speed) => setLighting({ speed })} />
        </Row>
      )}
      <div class="rgb-preview" style={{ background: preview }} />
      <button type="button" class="btn primary" disabled={!canSend(s)} onClick={apply}>
        {s.sending.startsWith('Your') ? 'Sending…' : 'Apply colour'}
      </button>
    </div>
  );
}
