// The Start & launcher page's Launcher section.

import { Row, Select } from '../../../lib/ui.js';
import { Chips } from '../controls.jsx';

const k_hotkeys = [
  ['Right Shift', 'Right Shift (tap)'],
  ['Either Shift', 'Either Shift (tap)'],
  ['Left Shift', 'Left Shift (tap)'],
  ['Right Ctrl', 'Right Ctrl (tap)'],
  ['Right Alt', 'Right Alt (tap)'],
  'Alt+Space',
  'Win+Space',
  'Ctrl+Space',
  'Win+D',
  'Win+R',
];

export default function Launcher({ settings, set }) {
  const launcher = settings.launcher ?? {};
  return (
    <div>
      <Row
        label="A tap of the hotkey opens"
        desc="For the tap hotkeys (Right Shift, Either Shift…). Settings: tap again or press Esc to close it. The launcher is also on the bar's moon button and in the Start menu."
      >
        <Chips
          value={launcher.tapOpens ?? 'settings'}
          options={[
            ['settings', 'Settings'],
            ['launcher', 'Launcher'],
          ]}
          onChange={(v) => set(['launcher', 'tapOpens'], v)}
        />
      </Row>
      <Row
        label="Hotkey"
        desc="“Right Shift” etc. mean tapping that key on its own; holding it to type still works. Win+Space normally switches keyboard layout; Alt+Space normally opens the window menu."
      >
        <Select value={launcher.hotkey} options={k_hotkeys} onChange={(v) => set(['launcher', 'hotkey'], v)} />
      </Row>
      <Row
        label="Looks slider shortcut"
        desc="Opens the full-screen look slider from anywhere; press it again (or Esc) to close it."
      >
        <Select
          value={launcher.looksHotkey ?? 'Win+Shift+L'}
          options={['Win+Shift+L', 'Win+Alt+L', 'Ctrl+Alt+L', 'Win+Shift+P', ['', 'Off']]}
          onChange={(v) => set(['launcher', 'looksHotkey'], v)}
        />
      </Row>
    </div>
  );
}
