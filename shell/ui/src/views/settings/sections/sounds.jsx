// The Sounds & cursors page's Sounds section.

import { Icon } from '../../../lib/icons.js';
import { playTone, soundCatalogue, soundGroup } from '../../../lib/sounds.js';
import { Row, Select, Slider, Toggle } from '../../../lib/ui.js';
import { percent } from '../controls.jsx';
import { nameListSwitch } from '../editors.js';

export const desc =
  "Vyreshell's own sounds, made on the spot by Vyreshell (no sound files). Quiet in Do not disturb and while a fullscreen game or app is in front.";

export default function Sounds({ settings, set }) {
  const sounds = settings.sounds ?? {};
  const off = Array.isArray(sounds.off) ? sounds.off : [];
  return (
    <div>
      <Row label="Sounds">
        <Toggle value={sounds.enabled} onChange={(v) => set(['sounds', 'enabled'], v)} />
      </Row>
      <Row label="Volume">
        <Slider
          value={Math.round((sounds.volume ?? 0) * 100)}
          min={5}
          max={100}
          step={5}
          fmt={percent}
          onChange={(v) => set(['sounds', 'volume'], v / 100)}
        />
      </Row>
      <Row label="Sound theme">
        <Select
          value={sounds.theme}
          options={[
            ['soft', 'Soft (round, low)'],
            ['glass', 'Glass (bright, bell-like)'],
          ]}
          onChange={(v) => set(['sounds', 'theme'], v)}
        />
      </Row>
      {soundCatalogue.map(([name, label]) => {
        const group = soundGroup(name);
        return (
          <Row label={label} key={name}>
            <button
              type="button"
              class="st-icon-btn"
              title="Play it"
              data-sound={name}
              onClick={() => playTone(name, sounds.theme || 'soft', sounds.volume ?? 0.45)}
            >
              <Icon name="play" size={12} />
            </button>
            <Toggle value={!off.includes(group)} onChange={(v) => set(['sounds', 'off'], nameListSwitch(off, group, v))} />
          </Row>
        );
      })}
    </div>
  );
}
