// The Start & launcher page's Start menu section.

import { api } from '../../../lib/api.js';
import { Row, Select } from '../../../lib/ui.js';

const ignore = () => {};

export const desc =
  "Vyreshell's own Start menu: search, pinned apps, all apps, recent files, power. With Vyreshell Start chosen below, the Windows Start button and Ctrl+Esc open it too. Choose Windows Start to get Windows' own back (it also comes back when Vyreshell quits).";

export default function StartMenu({ settings, set }) {
  const start = settings.start ?? {};
  return (
    <div>
      <Row
        label="Win key opens"
        desc="A tap of the Win key on its own. Win+E, Win+R, Win+L and every other Win shortcut work as before."
      >
        <Select
          value={start.winKey ? 'Vyreshell Start' : 'Windows Start'}
          options={['Vyreshell Start', 'Windows Start']}
          onChange={(v) => set(['start', 'winKey'], v === 'Vyreshell Start')}
        />
      </Row>
      <Row label="Position">
        <Select
          value={start.layout}
          options={[
            ['center', 'Centre of the screen'],
            ['left', 'Bottom-left'],
          ]}
          onChange={(v) => set(['start', 'layout'], v)}
        />
      </Row>
      <Row
        label="Background effect"
        desc={`Drawn only while the menu is open, at most 30 frames a second. Shows as a still picture under Reduce motion, on battery saver, or with the Launcher motion switch off.${
          start.effect === 'stars' ? ' Star speed and amount are on the Home page, under Falling stars.' : ''
        }`}
      >
        <Select
          value={start.effect}
          options={[
            ['none', 'None'],
            ['stars', 'Falling stars'],
            ['rain', 'Rain'],
            ['code', 'Code rain'],
          ]}
          onChange={(v) => set(['start', 'effect'], v)}
        />
      </Row>
      <Row label="Try it">
        <button type="button" class="btn small" onClick={() => api.startToggle().catch(ignore)}>
          Open Start menu
        </button>
      </Row>
    </div>
  );
}
