// The World clock card: which cities the World clock widget shows beside "Here", four at most.

import { chipState, chosenZones, k_cities, toggleZone } from '../../../lib/cities.js';
import { Row } from '../../../lib/ui.js';
import { changeWidget, findWidget } from '../../../lib/widgetCatalogue.js';

export default function WorldClock({ settings, update }) {
  const clock = findWidget(settings.widgets, 'worldclock');
  const zones = chosenZones(clock?.lines);
  // The list is fixed when the user clicks: the page may replay an edit on a newer record, and
  // replaying a toggle would undo it.
  const change = (edit) =>
    update((rec) => {
      rec.widgets = changeWidget(rec.widgets, 'worldclock', edit);
    });
  const pick = (zone) => change({ lines: toggleZone(zones, zone) });
  return (
    <div class="wg-world">
      <div class="chips wg-cities">
        {k_cities.map(({ name, zone }) => {
          const { on, disabled } = chipState(zones, zone);
          return (
            <button
              type="button"
              key={zone}
              class={on ? 'chip on' : 'chip'}
              data-zone={zone}
              aria-pressed={on ? 'true' : 'false'}
              disabled={disabled}
              onClick={() => pick(zone)}
            >
              {name}
            </button>
          );
        })}
      </div>
      {clock?.enabled !== true && (
        <Row label="Turn the World clock on">
          <button type="button" class="btn small" onClick={() => change({ enabled: true })}>
            Turn on
          </button>
        </Row>
      )}
    </div>
  );
}
