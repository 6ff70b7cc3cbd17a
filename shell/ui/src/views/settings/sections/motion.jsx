// Animation speed, reduce motion and the per-area motion switches.

import { Row, Select, Slider, Toggle } from '../../../lib/ui.js';
import { nameListSwitch } from '../editors.js';

export const desc =
  'Every part of Vyreshell animates with the same timings. Battery saver pauses decorative motion automatically.';

const k_areas = [
  ['bar', 'Bar'],
  ['launcher', 'Launcher'],
  ['windows', 'Windows & pop-ups'],
  ['wallpapers', 'Wallpaper changes'],
  ['dock', 'Dock'],
  ['widgets', 'Widgets'],
];

export default function Motion({ settings, set }) {
  const theme = settings.theme ?? {};
  const motion = settings.motion ?? {};
  const off = Array.isArray(motion.off) ? motion.off : [];
  return (
    <div>
      <Row label="Animation speed" desc="0 turns animations off">
        <Slider
          value={theme.animationMs}
          min={0}
          max={400}
          step={10}
          fmt={(v) => (v === 0 ? 'off' : `${v}ms`)}
          onChange={(v) => set(['theme', 'animationMs'], v)}
        />
      </Row>
      <Row label="Reduce motion" desc="Fades only, no sliding or scaling. Automatic follows Windows' “Animation effects”.">
        <Select
          value={motion.reduce}
          options={[
            ['auto', 'Automatic'],
            ['on', 'Always reduce'],
            ['off', 'Full motion'],
          ]}
          onChange={(v) => set(['motion', 'reduce'], v)}
        />
      </Row>
      <div class="st-two-cols">
        {k_areas.map(([area, label]) => (
          <Row label={label} key={area}>
            <Toggle value={!off.includes(area)} onChange={(v) => set(['motion', 'off'], nameListSwitch(off, area, v))} />
          </Row>
        ))}
      </div>
      <Row
        label="Animate window tiling"
        desc="Real app windows glide to their tiles (about 100 ms). Uses a little CPU while windows move."
      >
        <Toggle value={motion.animateTiling} onChange={(v) => set(['motion', 'animateTiling'], v)} />
      </Row>
    </div>
  );
}
