// The Bar page's main switches: showing, position, style, island, background, clock and battery.

import { useEffect, useState } from 'preact/hooks';
import { api } from '../../../lib/api.js';
import { Row, Select, Slider, Toggle, ColorField } from '../../../lib/ui.js';
import { Chips, percent, px } from '../controls.jsx';
import { batteryShown, islandStyle, minimalPreset, setBattery, workspacesShown } from '../editors.js';

const ignore = () => {};

export const desc = 'The bar shows your workspaces, the window title, system statistics, the tray and the clock.';

const k_styles = ['modular', 'solid', 'fill', 'pills', 'island'].map((s) => [s, s[0].toUpperCase()]);
const k_effects = [
  ['none', 'Off'],
  ['clean', 'Clean'],
  ['stars', 'Stars'],
  ['code', 'Code rain'],
  ['aurora', 'Aurora'],
  ['fireflies', 'Fireflies'],
  ['waves', 'Waves'],
];
const k_island_bg = [
  ['theme', 'Theme'],
  ['black', 'Black'],
  ['accent', 'Accent'],
  ['custom', 'Custom'],
];

export function useHasBattery() {
  const [has, setHas] = useState(null);
  useEffect(() => {
    api.statsNow().then((s) => setHas(s && typeof s === 'object' ? s.battery !== null && s.battery !== undefined : null), ignore);
  }, []);
  return has;
}

export default function TopBar({ settings, set, setMany }) {
  const bar = settings.bar ?? {};
  const island = bar.style === 'island';
  const hasBattery = useHasBattery();
  const islandBg = bar.islandBg || 'theme';
  return (
    <div>
      <Row label="Show the bar">
        <Toggle value={bar.enabled} onChange={(v) => set(['bar', 'enabled'], v)} />
      </Row>
      <Row
        label="Hide the Windows taskbar while Vyreshell runs"
        desc="Comes back on quit, crash (watchdog) or uninstall. The tray button in the bar shows it for a few seconds."
      >
        <Toggle value={bar.hideTaskbar} onChange={(v) => set(['bar', 'hideTaskbar'], v)} />
      </Row>
      <Row label="Bottom screen edge shows" desc="Move the mouse to the very bottom of the screen to bring this up.">
        <Select
          value={bar.bottomEdge}
          options={[
            ['taskbar', 'Windows taskbar'],
            ['dock', 'Vyreshell dock (when auto-hide is on)'],
            ['none', 'Nothing'],
          ]}
          onChange={(v) => set(['bar', 'bottomEdge'], v)}
        />
      </Row>
      <Row label="Position">
        <Select
          value={bar.position}
          options={[
            ['top', 'Top'],
            ['bottom', 'Bottom'],
            ['left', 'Left (vertical)'],
            ['right', 'Right (vertical)'],
          ]}
          onChange={(v) => set(['bar', 'position'], v)}
        />
      </Row>
      <Row
        label="Style"
        desc="Modular: each module its own pill · Solid: one bar · Fill: tinted modules · Pills: no bar, round icon pills and a floating clock · Island: one floating pill in the middle"
      >
        <Chips value={bar.style} options={k_styles} onChange={(v) => set(['bar', 'style'], v)} />
        <button
          type="button"
          class="btn small"
          title="Pills style with just a clock in the middle and a few icons on the right"
          onClick={() => setMany(minimalPreset(bar))}
        >
          Minimal preset
        </button>
      </Row>
      <Row
        label="Dynamic island"
        desc={
          island
            ? "The pill morphs for a moment to show the volume, a new song, a notification or the charger, like a phone's dynamic island. When music starts, it grows into a big card with the cover and controls (hover to keep it open)."
            : 'Works with the Island style (the bar as one pill in the middle).'
        }
      >
        {island ? (
          <Toggle value={bar.dynamicIsland !== false} onChange={(v) => set(['bar', 'dynamicIsland'], v)} />
        ) : (
          <button type="button" class="btn small" onClick={() => setMany(islandStyle(bar))}>
            Use Island style
          </button>
        )}
      </Row>
      {island && (
        <Row
          label="Hide while browsing"
          desc="The island floats over the top of apps, where Vyrebrowser keeps its tabs and address bar. While Vyrebrowser is the app in front, the island slides away; it comes back when you switch to something else or close the browser."
        >
          <Toggle value={bar.hideForBrowser !== false} onChange={(v) => set(['bar', 'hideForBrowser'], v)} />
        </Row>
      )}
      <Row
        label="Animated background"
        desc="A gentle effect behind the bar, in your look's colours. Pauses for games and fullscreen apps, and on battery saver."
      >
        <Chips value={bar.bgFx || 'none'} options={k_effects} onChange={(v) => set(['bar', 'bgFx'], v)} />
      </Row>
      {island && (
        <Row label="Island background" desc="The pill's colour. Theme uses your look's bar colour.">
          <Chips value={islandBg} options={k_island_bg} onChange={(v) => set(['bar', 'islandBg'], v)} />
          {islandBg === 'custom' && (
            <ColorField value={bar.islandColor || '#000000'} onChange={(v) => set(['bar', 'islandColor'], v)} />
          )}
        </Row>
      )}
      {island && bar.islandBg && bar.islandBg !== 'theme' && (
        <Row label="Island opacity" desc="How see-through the pill is.">
          <Slider
            value={Math.round((bar.islandOpacity ?? 0.92) * 100)}
            min={20}
            max={100}
            step={2}
            fmt={percent}
            onChange={(v) => set(['bar', 'islandOpacity'], v / 100)}
          />
        </Row>
      )}
      <Row
        label="Auto-hide"
        desc="Slides away; touch the bar's screen edge to bring it back. Windows can then use the whole screen."
      >
        <Toggle value={bar.autohide} onChange={(v) => set(['bar', 'autohide'], v)} />
      </Row>
      <Row label="Height / width" desc="The bar grows and shrinks as you drag.">
        <Slider
          value={bar.height}
          min={24}
          max={48}
          fmt={px}
          onChange={(v) => {
            api.barPreviewHeight(v).catch(ignore);
            set(['bar', 'height'], v);
          }}
        />
      </Row>
      <Row label="Time format" desc="e.g. HH:mm, HH:mm:ss, hh:mm A. Empty = your Windows format.">
        <input
          type="text"
          class="mono"
          placeholder="HH:mm"
          value={bar.timeFormat ?? ''}
          onInput={(e) => set(['bar', 'timeFormat'], e.currentTarget.value)}
        />
      </Row>
      <Row label="24-hour clock">
        <Toggle value={bar.clock24h} onChange={(v) => set(['bar', 'clock24h'], v)} />
      </Row>
      <Row label="Show seconds">
        <Toggle value={bar.showSeconds} onChange={(v) => set(['bar', 'showSeconds'], v)} />
      </Row>
      <Row
        label="Show battery"
        desc={
          hasBattery === false
            ? 'This PC has no battery, so nothing shows. On a laptop the battery level appears on the bar by itself.'
            : "Laptops: the battery level on the bar. The icon fills up with the charge, shows a bolt while charging and turns red when it's low."
        }
      >
        <Toggle value={batteryShown(bar)} onChange={(v) => setMany(setBattery(bar, v))} />
      </Row>
      <Row label="Workspaces shown" desc="Busy workspaces always show">
        <div class="st-stepper">
          <button type="button" class="btn small" onClick={() => setMany(workspacesShown(bar, -1))}>
            −
          </button>
          <span class="mono">{bar.workspacesShown ?? 1}</span>
          <button type="button" class="btn small" onClick={() => setMany(workspacesShown(bar, 1))}>
            +
          </button>
        </div>
      </Row>
    </div>
  );
}
