// The Widgets tab's head: turn widgets on and off, pick their styles, see where they stand and
// set the Stickman's options. Every change goes through the page's edit-and-save routine, which
// opens, moves and closes the widget windows when it saves.

import { useState } from 'preact/hooks';
import { api, errorText } from '../../../lib/api.js';
import { Icon } from '../../../lib/icons.js';
import { Notice, Row, Select, Toggle } from '../../../lib/ui.js';
import {
  allOff,
  buddyOf,
  catalogueEntry,
  changeWidget,
  chooseBuddy,
  enabledWidgets,
  findWidget,
  k_buddy_modes,
  k_catalogue,
  mapBox,
  shownStyle,
} from '../../../lib/widgetCatalogue.js';
import { Chips } from '../controls.jsx';

export const desc = ({ settings }) =>
  `${enabledWidgets(settings?.widgets).length} on. Small panels on the desktop, below your windows: drag one from anywhere to move it. Each costs roughly 5–15 MB while on.`;

function screenSize() {
  const s = typeof window !== 'undefined' ? window.screen : null;
  const w = s?.width > 0 ? s.width : 1920;
  const h = s?.height > 0 ? s.height : 1080;
  return { w, h };
}

const pct = (f) => `${(f * 100).toFixed(3)}%`;

function WidgetMap({ widgets, edit }) {
  const on = enabledWidgets(widgets);
  const { w, h } = screenSize();
  return (
    <div
      class="wg-map"
      style={{ aspectRatio: `${w} / ${h}` }}
      title="Where your widgets are. Click to move them on the desktop."
      onClick={() => on.length && edit()}
    >
      {!on.length && <p class="muted wg-map-empty">No widgets on. Pick some below.</p>}
      {on.map((widget) => {
        const box = mapBox(widget, w, h);
        const e = catalogueEntry(widget.kind);
        return (
          <div
            key={widget.kind}
            class="wg-map-box"
            data-kind={widget.kind}
            style={{ left: pct(box.left), top: pct(box.top), width: pct(box.width), height: pct(box.height) }}
          >
            {e && <Icon name={e.icon} size={12} />}
            <span>{e ? e.name : widget.kind}</span>
          </div>
        );
      })}
    </div>
  );
}

function WidgetCard({ entry, widget, change }) {
  const on = widget?.enabled === true;
  return (
    <div class={on ? 'st-card wg-card lit' : 'st-card wg-card'} data-kind={entry.kind}>
      <div class="st-card-top">
        <b>
          <Icon name={entry.icon} size={15} /> {entry.name}
        </b>
        <Toggle value={on} onChange={(v) => change(entry.kind, { enabled: v })} />
      </div>
      <small class="muted">{entry.desc}</small>
      {on && entry.styles.length > 0 && (
        <Select
          value={shownStyle(entry, widget)}
          options={entry.styles}
          onChange={(v) => change(entry.kind, { style: v })}
        />
      )}
    </div>
  );
}

function Stickman({ settings, update, change }) {
  const { count, mode } = buddyOf(settings);
  const stick = findWidget(settings.widgets, 'buddy');
  const choose = (next) => update((rec) => chooseBuddy(rec, next));
  return (
    <div class="st-card wg-buddy">
      <b>Stickman</b>
      <Row label="Stickmen">
        <Chips
          value={count}
          options={[
            [1, '1'],
            [2, '2'],
            [3, '3'],
          ]}
          onChange={(v) => choose({ count: v, mode })}
        />
      </Row>
      <Row label="What they do">
        <Chips value={mode} options={k_buddy_modes} onChange={(v) => choose({ count, mode: v })} />
      </Row>
      {stick?.enabled !== true && (
        <Row label="Turn the Stickman on">
          <button type="button" class="btn small" onClick={() => change('buddy', { enabled: true })}>
            Turn on
          </button>
        </Row>
      )}
    </div>
  );
}

export default function Widgets({ settings, update }) {
  const widgets = settings.widgets;
  const anyOn = enabledWidgets(widgets).length > 0;
  const [error, setError] = useState('');
  const run = (call) => {
    setError('');
    call().catch((e) => setError(errorText(e)));
  };
  const edit = () => run(() => api.widgetsEdit(true));
  const change = (kind, edit) =>
    update((rec) => {
      rec.widgets = changeWidget(rec.widgets, kind, edit);
    });
  return (
    <div class="wg-tab">
      <div class="wg-actions">
        <button type="button" class="btn" disabled={!anyOn} onClick={edit}>
          <Icon name="grid" size={14} /> Edit on desktop
        </button>
        <button type="button" class="btn" disabled={!anyOn} onClick={() => run(() => api.widgetsReset())}>
          Reset positions
        </button>
        <button
          type="button"
          class="btn"
          disabled={!anyOn}
          onClick={() =>
            update((rec) => {
              rec.widgets = allOff(rec.widgets);
            })
          }
        >
          All off
        </button>
      </div>
      {error && <Notice kind="error">{error}</Notice>}
      <WidgetMap widgets={widgets} edit={edit} />
      <div class="st-cards wg-cards">
        {k_catalogue.map((entry) => (
          <WidgetCard key={entry.kind} entry={entry} widget={findWidget(widgets, entry.kind)} change={change} />
        ))}
      </div>
      <Stickman settings={settings} update={update} change={change} />
    </div>
  );
}
