// Tabs & layout: where the tabs go and how they look, and when background tabs give their
// memory back.
import { isVerticalLayout, k_suspend_choices, withValue } from '../../lib/settingsView.js';
import { Row, Segmented, Select, Slider, Switch } from './controls.jsx';

const k_layouts = [
  ['top', 'Top tabs'],
  ['left', 'Vertical, left'],
  ['right', 'Vertical, right'],
  ['island', 'Island (one row)'],
];
const k_shapes = [
  ['rounded', 'Rounded'],
  ['pill', 'Pill'],
  ['square', 'Square'],
];
const k_close_button = [
  ['hover', 'On hover'],
  ['always', 'Always'],
];
const k_new_tab_position = [
  ['afterCurrent', 'Next to the current tab'],
  ['end', 'At the end'],
];

// A small drawing of the window in each layout: the tab bar, the toolbar and the page.
function LayoutSketch({ layout }) {
  return (
    <span class={`layout-sketch ${layout}`} aria-hidden="true">
      <i class="sk-tabs" />
      <i class="sk-bar" />
      <i class="sk-page" />
    </span>
  );
}

export default function TabsSection({ settings, set, tabs = [] }) {
  const t = settings.tabs;
  const put = (key, value) => set(withValue(settings, ['tabs', key], value));
  const vertical = isVerticalLayout(t.layout);
  const pinned = tabs.filter((x) => x.pinned).length;
  return (
    <div class="set-body" data-section="tabs">
      <section class="set-card" data-block="layout">
        <h3>Tab layout</h3>
        <div class="layout-cards" role="radiogroup" aria-label="Tab layout" data-key="tabs.layout">
          {k_layouts.map(([v, label]) => (
            <button type="button" key={v} role="radio" aria-checked={t.layout === v} data-layout={v} class={t.layout === v ? 'layout-card on' : 'layout-card'} onClick={() => put('layout', v)}>
              <LayoutSketch layout={v} />
              {label}
            </button>
          ))}
        </div>
        <Segmented label="Tab shape" k="tabs.shape" options={k_shapes} value={t.shape} onChange={(v) => put('shape', v)} />
        <Slider
          label={vertical ? 'Sidebar width' : 'Tab width'}
          k="tabs.width"
          note="Largest width a tab (or the vertical tab bar) takes."
          min={120}
          max={360}
          step={10}
          unit="px"
          value={t.width}
          onChange={(v) => put('width', v)}
        />
        {vertical && <Switch label="Collapse to icons" k="tabs.collapsed" checked={t.collapsed} onChange={(v) => put('collapsed', v)} />}
        <Segmented label="Close button" k="tabs.closeButton" options={k_close_button} value={t.closeButton} onChange={(v) => put('closeButton', v)} />
        <Segmented label="Open new tabs" k="tabs.newTabPosition" options={k_new_tab_position} value={t.newTabPosition} onChange={(v) => put('newTabPosition', v)} />
        <Row label="Pinned tabs" note="Right-click a tab → Pin. Pinned tabs sit first as icons and come back with your session.">
          <span class="set-value">{`${pinned} pinned`}</span>
        </Row>
      </section>
      <section class="set-card" data-block="memory">
        <h3>Memory</h3>
        <p class="set-note">Suspended tabs give their memory and CPU back to Windows and wake up when you open them. Tabs playing sound are never suspended.</p>
        <Select label="Suspend background tabs after" k="tabs.suspendMinutes" options={k_suspend_choices} value={t.suspendMinutes} onChange={(v) => put('suspendMinutes', v)} />
      </section>
    </div>
  );
}
