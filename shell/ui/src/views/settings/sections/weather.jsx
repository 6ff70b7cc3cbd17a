// The Weather card: the place the weather is fetched for and its unit. Saving the city checks it
// at once with a fresh fetch, once the record carrying it has been saved.

import { useEffect, useRef, useState } from 'preact/hooks';
import { api, errorText } from '../../../lib/api.js';
import { Row, Toggle } from '../../../lib/ui.js';
import { weatherLine } from '../../../lib/widgetCatalogue.js';

export default function Weather({ settings, set, status }) {
  const stored = settings.weather?.city ?? '';
  const [city, setCity] = useState(stored);
  const [line, setLine] = useState(null);
  // A check waits for the save of the record carrying the city: however long that takes, the
  // fetch then reads the city just typed, not the one before it.
  const [checkAfterSave, setCheckAfterSave] = useState(false);
  const live = useRef(true);
  useEffect(() => setCity(stored), [stored]);
  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);
  useEffect(() => {
    if (!checkAfterSave || status === 'saving') return;
    setCheckAfterSave(false);
    if (typeof status === 'string' && status.startsWith('error: ')) {
      setLine({ kind: 'error', text: status.slice('error: '.length) });
      return;
    }
    api.weather(true).then(
      (report) => live.current && setLine({ kind: 'ok', text: weatherLine(report) }),
      (e) => live.current && setLine({ kind: 'error', text: errorText(e) }),
    );
  }, [checkAfterSave, status]);
  const save = () => {
    set(['weather', 'city'], city.trim());
    setLine({ kind: 'info', text: 'Checking…' });
    setCheckAfterSave(true);
  };
  return (
    <div class="wg-weather">
      <Row label="City">
        <input
          type="text"
          value={city}
          placeholder="e.g. London"
          onInput={(e) => setCity(e.currentTarget.value)}
          onKeyDown={(e) => e.key === 'Enter' && save()}
        />
        <button type="button" class="btn small" onClick={save}>
          Save
        </button>
      </Row>
      {line && (
        <p class={`wg-weather-line ${line.kind}`} role={line.kind === 'error' ? 'alert' : 'status'}>
          {line.text}
        </p>
      )}
      <Row label="Fahrenheit">
        <Toggle value={settings.weather?.fahrenheit === true} onChange={(v) => set(['weather', 'fahrenheit'], v)} />
      </Row>
    </div>
  );
}
