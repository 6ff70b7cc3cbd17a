// The Layout card: which look keeps the widgets, and the rules of moving them on the desktop.

import { api } from '../../../lib/api.js';
import { Icon } from '../../../lib/icons.js';
import { LookBox } from '../../../lib/lookParts.js';
import { Row, Select, Toggle } from '../../../lib/ui.js';
import { k_layout_grids, layoutShown } from '../../../lib/widgetCatalogue.js';

export default function Layout({ settings, set }) {
  const shown = layoutShown(settings.widgetLayout);
  const at = (key) => (value) => set(['widgetLayout', key], value);
  const openLooks = () => api.openLooks().catch(() => {});
  return (
    <div class="wg-layout">
      <LookBox settings={settings} />
      <Row label="Lock widgets">
        <Toggle value={shown.locked} onChange={at('locked')} />
      </Row>
      <Row label="Snap into place">
        <Toggle value={shown.snap} onChange={at('snap')} />
      </Row>
      <Row label="Grid">
        <Select value={String(shown.grid)} options={k_layout_grids} onChange={(v) => at('grid')(Number(v))} />
      </Row>
      <Row label="Show the grid while moving">
        <Toggle value={shown.showGrid} onChange={at('showGrid')} />
      </Row>
      <Row label="Alignment guides">
        <Toggle value={shown.guides} onChange={at('guides')} disabled={!shown.showGrid} />
      </Row>
      <Row label="Hide when covered">
        <Toggle value={settings.home?.hideWidgetsCovered === true} onChange={(v) => set(['home', 'hideWidgetsCovered'], v)} />
      </Row>
      <Row label="Widgets in looks">
        <button type="button" class="btn small" onClick={openLooks}>
          <Icon name="heart" size={13} /> Looks
        </button>
      </Row>
    </div>
  );
}
