// The Windows & tiling page's Window manager section: the wm settings the
// window manager reads.

import { useEffect, useState } from 'preact/hooks';
import { Row, Select, Slider, Toggle } from '../../../lib/ui.js';
import { floatRulesFromText, percent } from '../wmModel.js';

export default function WindowManager({ settings, set }) {
  const wm = settings.wm ?? {};
  const rules = wm.floatRules ?? [];
  // The text as typed: storing trims it, and a line being typed must not lose its end.
  const [rulesText, setRulesText] = useState(rules.join('\n'));
  useEffect(() => {
    if (floatRulesFromText(rulesText).join('\n') !== rules.join('\n')) setRulesText(rules.join('\n'));
  }, [rules.join('\n')]);
  const at = (key) => (value) => set(['wm', key], value);
  return (
    <div>
      <p class="muted">
        Workspaces work with or without tiling. Elevated (admin) windows can't be moved by a normal app and simply
        float.
      </p>
      <Row label="Workspaces (Win+1…9)" desc="Windows on other workspaces are hidden, never closed">
        <Toggle value={wm.workspaces} onChange={at('workspaces')} />
      </Row>
      <Row label="Tiling" desc="Off = normal floating windows">
        <Toggle value={wm.tiling} onChange={at('tiling')} />
      </Row>
      <Row label="Layout">
        <Select
          value={wm.layout}
          options={[
            ['master-stack', 'Master + stack'],
            ['grid', 'Grid'],
          ]}
          onChange={at('layout')}
        />
      </Row>
      <Row label="Inner gaps">
        <Slider value={wm.gapInner ?? 0} min={0} max={40} onChange={at('gapInner')} fmt={(v) => `${v}px`} />
      </Row>
      <Row label="Outer gaps">
        <Slider value={wm.gapOuter ?? 0} min={0} max={60} onChange={at('gapOuter')} fmt={(v) => `${v}px`} />
      </Row>
      <Row label="Master size">
        <Slider
          value={wm.masterRatio ?? 0.55}
          min={0.2}
          max={0.8}
          step={0.01}
          onChange={at('masterRatio')}
          fmt={percent}
        />
      </Row>
      <Row label="Accent border on focused window" desc="Windows 11 only">
        <Toggle value={wm.focusBorder} onChange={at('focusBorder')} />
      </Row>
      <Row label="Terminal (Win+Enter)">
        <input
          type="text"
          class="mono"
          value={wm.terminal ?? ''}
          spellcheck={false}
          onInput={(e) => set(['wm', 'terminal'], e.currentTarget.value)}
        />
      </Row>
      <Row label="Always float" desc="One per line: exe name (Calculator.exe), window class or exact title">
        <textarea
          rows={4}
          class="mono"
          value={rulesText}
          spellcheck={false}
          onInput={(e) => {
            setRulesText(e.currentTarget.value);
            set(['wm', 'floatRules'], floatRulesFromText(e.currentTarget.value));
          }}
        />
      </Row>
    </div>
  );
}
