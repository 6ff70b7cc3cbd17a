// Day & night looks: which look goes on when, by the clock or by the sun where the user lives.

import { useEffect, useRef, useState } from 'preact/hooks';
import { api, errorText } from '../../../lib/api.js';
import { Icon } from '../../../lib/icons.js';
import { cityField } from '../../../lib/looks.js';
import { Notice, Row, Select, Toggle } from '../../../lib/ui.js';

export const desc =
  'Vyreshell switches between two looks by itself: one for the day, one for the evening. If you pick another look by hand, it stays until the next switch. It never switches while a game or a fullscreen app is in front.';

const k_check_ms = 900;
const ignore = () => {};

export default function DayNightLooks({ settings, set }) {
  const auto = settings.autoLook ?? {};
  const [looks, setLooks] = useState([]);
  const [sun, setSun] = useState(null);
  const [city, setCity] = useState(() => cityField(settings));
  const [finding, setFinding] = useState(false);
  const [error, setError] = useState('');
  const checkTimer = useRef(0);
  const live = useRef(true);

  useEffect(() => {
    live.current = true;
    api.looks().then((list) => live.current && setLooks(Array.isArray(list) ? list : []), ignore);
    return () => {
      live.current = false;
      clearTimeout(checkTimer.current);
    };
  }, []);
  useEffect(() => {
    api.autoLookSun().then((answer) => live.current && setSun(answer), ignore);
  }, [auto.place]);

  // The page saves its edits after a short pause; the check comes after that save.
  const edit = (key, value) => {
    set(['autoLook', key], value);
    clearTimeout(checkTimer.current);
    checkTimer.current = setTimeout(() => api.autoLookCheck().catch(ignore), k_check_ms);
  };

  const find = async (e) => {
    e.preventDefault();
    if (!city.trim() || finding) return;
    setFinding(true);
    setError('');
    try {
      const answer = await api.autoLookCity(city);
      if (live.current) setSun(answer);
    } catch (err) {
      if (live.current) setError(errorText(err));
    } finally {
      if (live.current) setFinding(false);
    }
  };

  const options = looks.map((l) => [l.id, l.name]);
  const withNone = (value) => (options.some(([id]) => id === value) ? options : [[value ?? '', value || '—'], ...options]);
  const place = auto.place || '';
  let cityDesc = "Type your town or city and press Find. It's looked up once; after that it works offline.";
  if (sun && place) {
    cityDesc = (
      <>
        Found <b>{sun.place || place}</b>.{' '}
        {sun.note || (
          <>
            Today the sun rises at <b>{sun.sunrise}</b> and sets at <b>{sun.sunset}</b>.
          </>
        )}
      </>
    );
  }
  const timeField = (key) => (
    <>
      <span class="muted"> from </span>
      <input
        type="time"
        value={auto[key] || ''}
        onChange={(e) => e.currentTarget.value && edit(key, e.currentTarget.value)}
      />
    </>
  );
  return (
    <div class="st-daynight">
      <Row label="Switch looks by the time of day">
        <Toggle value={auto.enabled} onChange={(v) => edit('enabled', v)} />
      </Row>
      {auto.enabled && (
        <>
          <Row
            label="When to switch"
            desc={auto.sun ? 'Follows the sun where you live, so it moves with the seasons' : 'At the same times every day'}
          >
            <div class="chips">
              <button type="button" class={auto.sun ? 'chip' : 'chip on'} onClick={() => edit('sun', false)}>
                <Icon name="clock" size={13} /> At set times
              </button>
              <button type="button" class={auto.sun ? 'chip on' : 'chip'} onClick={() => edit('sun', true)}>
                <Icon name="sun" size={13} /> Sunrise &amp; sunset
              </button>
            </div>
          </Row>
          {auto.sun && (
            <Row label="Your city" desc={cityDesc}>
              <form class="st-city" onSubmit={find}>
                <input
                  type="text"
                  placeholder="e.g. London"
                  value={city}
                  onInput={(e) => setCity(e.currentTarget.value)}
                />
                <button type="submit" class="btn" disabled={finding || !city.trim()}>
                  {finding ? 'Finding…' : place ? 'Update' : 'Find'}
                </button>
              </form>
            </Row>
          )}
          {error && <Notice kind="error">{error}</Notice>}
          {auto.sun && !place && (
            <Notice kind="info">
              Until you add your city, the looks switch at the set times ({auto.dayAt} and {auto.nightAt}).
            </Notice>
          )}
          <Row label="Day look" desc={auto.sun ? 'Goes on at sunrise' : 'Goes on in the morning'}>
            <Select value={auto.day ?? ''} options={withNone(auto.day)} onChange={(v) => edit('day', v)} />
            {!auto.sun && timeField('dayAt')}
          </Row>
          <Row label="Night look" desc={auto.sun ? 'Goes on at sunset' : 'Goes on in the evening'}>
            <Select value={auto.night ?? ''} options={withNone(auto.night)} onChange={(v) => edit('night', v)} />
            {!auto.sun && timeField('nightAt')}
          </Row>
          {auto.day === auto.night && (
            <Notice kind="warn">The day and night looks are the same, so nothing will change.</Notice>
          )}
        </>
      )}
    </div>
  );
}
