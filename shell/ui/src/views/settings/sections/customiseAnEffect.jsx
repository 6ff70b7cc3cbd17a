// Every declared setting of one effect, sent along with it.

import { useLayoutEffect, useRef } from 'preact/hooks';
import { isHexColour } from '../../../lib/lighting.js';
import { ColorField, Row, Select, Slider, Toggle } from '../../../lib/ui.js';
import { canSend, chooseEffect, send, setLighting, useLighting } from '../lightingState.js';

export const desc = "Every setting SignalRGB's effect offers, sent along when you apply it.";

function Control({ setting, value, onChange }) {
  const shown = value ?? setting.default;
  if (setting.kind === 'color') {
    return <ColorField value={isHexColour(shown) ? shown : '#000000'} onChange={onChange} />;
  }
  if (setting.kind === 'boolean') {
    return <Toggle value={shown === 'true' || shown === '1'} onChange={(on) => onChange(on ? 'true' : 'false')} />;
  }
  if (setting.kind === 'combobox') {
    return <Select value={shown} options={setting.values} onChange={onChange} />;
  }
  const n = Number(shown);
  return (
    <Slider
      value={shown !== '' && Number.isFinite(n) ? n : 0}
      min={setting.min}
      max={setting.max}
      step={1}
      onChange={(v) => onChange(String(v))}
    />
  );
}

export default function CustomiseAnEffect({ settings }) {
  const s = useLighting(settings);
  const box = useRef(null);
  const withSettings = s.effects.filter((e) => e.settings?.length);
  const effect = withSettings.find((e) => e.name === s.custom) ?? null;
  // The section is shown only when some effect has settings.
  useLayoutEffect(() => {
    const section = box.current?.closest('section');
    if (section) section.hidden = withSettings.length === 0;
  });
  const setValue = (id, v) => setLighting((st) => ({ values: { ...st.values, [id]: v } }));
  return (
    <div class="rgb-custom" ref={box}>
      {withSettings.length > 0 && (
        <>
          <Row label="Effect">
            <Select value={s.custom} options={withSettings.map((e) => e.name)} onChange={chooseEffect} />
          </Row>
          {(effect?.settings ?? []).map((setting) => (
            <Row label={setting.label} key={setting.id}>
              <Control setting={setting} value={s.values[setting.id]} onChange={(v) => setValue(setting.id, v)} />
            </Row>
          ))}
          <button
            type="button"
            class="btn primary"
            disabled={!canSend(s) || !effect}
            onClick={() => send(effect.name, effect.name, { ...s.values })}
          >
            {s.sending && effect && s.sending === effect.name ? 'Sending…' : `Apply ${effect?.name ?? ''}`}
          </button>
        </>
      )}
    </div>
  );
}
