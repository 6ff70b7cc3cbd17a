// The status panels beside the login view's code entry and on the lock
// screen's dashboard: weather, statistics, notifications, media, power.

import { useEffect, useState } from 'preact/hooks';
import { api } from '../lib/api.js';
import { Icon } from '../lib/icons.js';
import { subscribe } from '../lib/useSettings.js';
import { addNote, hourIcon, noteAge, rateText, sizeText, statTiles, tileFill, weatherIcon } from './loginPanelsModel.js';

const k_stats_ms = 3000;
const k_weather_ms = 30 * 60 * 1000;

function usePoll(read, ms) {
  const [value, setValue] = useState(null);
  useEffect(() => {
    let live = true;
    const take = () =>
      read().then(
        (v) => live && setValue(v ?? null),
        () => {},
      );
    take();
    const timer = setInterval(take, ms);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, []);
  return value;
}

function useLiveEvent(name, initialRead) {
  const [value, setValue] = useState(null);
  useEffect(() => {
    let live = true;
    if (initialRead)
      initialRead().then(
        (v) => live && setValue(v ?? null),
        () => {},
      );
    const stop = subscribe(name, (v) => live && setValue(v));
    return () => {
      live = false;
      stop();
    };
  }, []);
  return value;
}

export function useStats() {
  return usePoll(() => api.statsNow(), k_stats_ms);
}

export function useWeather() {
  return usePoll(() => api.weather(false), k_weather_ms);
}

export function WeatherCard({ weather, compact }) {
  if (!weather) return <div class="login-card login-weather login-empty">Weather shows here once your city is set.</div>;
  const hours = Array.isArray(weather.hours) ? weather.hours.slice(0, 4) : [];
  return (
    <div class={`login-card login-weather${compact ? ' compact' : ''}`}>
      <div class="login-weather-top">
        <span class="login-weather-icon">{weatherIcon(weather.kind)}</span>
        <div>
          <div class="login-weather-place">{weather.place}</div>
          <div class="login-weather-text">{weather.text}</div>
        </div>
        <div class="login-weather-temp">
          {Math.round(weather.temp)}°{compact && weather.unit ? weather.unit : ''}
        </div>
      </div>
      {!compact && <div class="login-weather-feels">Feels like {Math.round(weather.feels)}°</div>}
      <div class="login-weather-hours">
        {hours.map((h) => (
          <div class="login-hour">
            <span>{Math.round(h.temp)}°</span>
            <span>{hourIcon(h.code)}</span>
            <span>{h.time}</span>
          </div>
        ))}
      </div>
    </div>
  );
}

function Tile({ label, value, fill, wide }) {
  return (
    <div class={`login-tile${wide ? ' wide' : ''}`}>
      <div class="login-tile-fill" style={{ height: `${fill}%` }} />
      <span class="login-tile-label">{label}</span>
      <span class="login-tile-value">{value}</span>
    </div>
  );
}

export function StatTiles({ stats, net, dashboard }) {
  if (!stats) return null;
  const tiles = statTiles(stats);
  const [used = 0, total = 0] = Array.isArray(stats.disk) ? stats.disk : [];
  if (dashboard) {
    const shown = tiles.filter((t) => t.label !== 'Disk');
    shown.splice(2, 0, { label: 'Disk', value: sizeText(used), fill: tileFill(total ? used / total : 0) });
    return (
      <div class="login-tiles">
        {shown.map((t) => (
          <Tile {...t} />
        ))}
      </div>
    );
  }
  return (
    <div class="login-tiles">
      {tiles.map((t) => (
        <Tile {...t} />
      ))}
      <Tile label="Disk" value={sizeText(used)} fill={tileFill(total ? used / total : 0)} wide />
      <Tile
        label="Net"
        value={net ? `↓ ${rateText(net.netDown)} ↑ ${rateText(net.netUp)}` : '—'}
        fill={5}
        wide
      />
    </div>
  );
}

export function LeftColumn() {
  const weather = useWeather();
  const stats = useStats();
  const net = useLiveEvent('sys://stats');
  return (
    <div class="login-column">
      <WeatherCard weather={weather} />
      <StatTiles stats={stats} net={net} />
    </div>
  );
}

function NotesCard() {
  const [notes, setNotes] = useState([]);
  const [control, setControl] = useState(null);
  const [now, setNow] = useState(Date.now());
  useEffect(() => {
    let live = true;
    api.notes().then(
      (list) => live && Array.isArray(list) && setNotes(list.slice(0, 20)),
      () => {},
    );
    api.controlState().then(
      (c) => live && setControl(c ?? null),
      () => {},
    );
    const stop = subscribe('notify://add', (n) => live && setNotes((list) => addNote(list, n)));
    const tick = setInterval(() => setNow(Date.now()), 30000);
    return () => {
      live = false;
      stop();
      clearInterval(tick);
    };
  }, []);
  const silent = () => {
    if (!control) return;
    const dnd = !control.dnd;
    setControl({ ...control, dnd });
    api.setDnd(dnd).catch(() => {});
  };
  return (
    <div class="login-card login-notes">
      <div class="login-card-head">
        <span>Notifications</span>
        <span class="login-card-actions">
          {notes.length > 0 && (
            <button
              type="button"
              class="login-chip-button"
              onClick={() => {
                setNotes([]);
                api.notesClear().catch(() => {});
              }}
            >
              Clear
            </button>
          )}
          {control && (
            <button type="button" class={`login-chip-button${control.dnd ? ' on' : ''}`} onClick={silent}>
              Silent
            </button>
          )}
        </span>
      </div>
      {notes.length === 0 ? (
        <div class="login-empty">No notifications</div>
      ) : (
        notes.slice(0, 6).map((n) => (
          <div class="login-note">
            <div class="login-note-title">{n.title}</div>
            <div class="login-note-body">{n.body}</div>
            <div class="login-note-age">{noteAge(Number(n.id) || 0, now)}</div>
          </div>
        ))
      )}
    </div>
  );
}

export function MediaCard({ bars = true }) {
  const media = useLiveEvent('media://state', () => api.media());
  const bands = useLiveEvent('audio://bands');
  const playing = media?.active && media?.title;
  useEffect(() => {
    if (!bars || !playing) return undefined;
    api.viz(true).catch(() => {});
    return () => api.viz(false).catch(() => {});
  }, [bars, playing]);
  if (!playing) return <div class="login-card login-media login-empty">Nothing playing</div>;
  const control = (action) => api.mediaControl(action, 0).catch(() => {});
  const levels = Array.isArray(bands) ? bands : [];
  return (
    <div class="login-card login-media">
      <div class="login-media-top">
        {media.cover ? (
          <img class="login-media-cover" src={media.cover} alt="" />
        ) : (
          <span class="login-media-cover">
            <Icon name="music" size={22} />
          </span>
        )}
        <div class="login-media-text">
          <div class="login-media-title">{media.title}</div>
          <div class="login-media-artist">{media.artist}</div>
        </div>
      </div>
      <div class="login-media-buttons">
        <button type="button" title="Previous" onClick={() => control('prev')}>
          <Icon name="prev" />
        </button>
        <button type="button" title={media.playing ? 'Pause' : 'Play'} onClick={() => control('toggle')}>
          <Icon name={media.playing ? 'pause' : 'play'} />
        </button>
        <button type="button" title="Next" onClick={() => control('next')}>
          <Icon name="next" />
        </button>
      </div>
      {bars && (
        <div class="login-viz">
          {Array.from({ length: 24 }, (_, i) => (
            <span style={{ height: `${8 + (92 * (levels[i] || 0)) / 255}%` }} />
          ))}
        </div>
      )}
    </div>
  );
}

export function RightColumn() {
  return (
    <div class="login-column">
      <NotesCard />
      <MediaCard />
    </div>
  );
}

export function PowerButton() {
  const [open, setOpen] = useState(false);
  const act = (what) => {
    setOpen(false);
    api.power(what).catch(() => {});
  };
  return (
    <div class="login-power">
      {open && (
        <div class="login-power-menu" role="menu">
          <button type="button" role="menuitem" onClick={() => act('sleep')}>
            Sleep
          </button>
          <button type="button" role="menuitem" onClick={() => act('restart')}>
            Restart
          </button>
          <button type="button" role="menuitem" onClick={() => act('shutdown')}>
            Shut down
          </button>
        </div>
      )}
      <button type="button" class="login-power-button" title="Power" aria-label="Power" onClick={() => setOpen(!open)}>
        <Icon name="power" size={18} />
      </button>
    </div>
  );
}
