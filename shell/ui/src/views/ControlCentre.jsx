// The control centre: quick switches and sliders, quick looks and power in
// the control tab, a small dashboard, the to-do list and the wallpapers.

import { useEffect, useRef, useState } from 'preact/hooks';
import { api, closeOnEscape, closeWindow, errorText, onFocusChanged } from '../lib/api.js';
import { Icon } from '../lib/icons.js';
import { useMedia, useWeather, weatherGlyphs } from '../lib/live.js';
import { LookPreview, SaveLookButton } from '../lib/lookParts.js';
import { staggerStyle, useSlidePill } from '../lib/motion.js';
import { WallpaperFolderPicker, quickLookList, randomOtherLook } from '../lib/quickLooks.js';
import { k_power } from '../lib/power.js';
import { playSound } from '../lib/sounds.js';
import { TodoList } from '../lib/todos.js';
import { ConfirmDialog, Notice } from '../lib/ui.js';
import { luminance, subscribe, useEvent, useSettings } from '../lib/useSettings.js';
import { addNote, confirmBody, controlTiles, gib, k_tabs, noteTime, soundMuted, switchAction } from './controlModel.js';

const ignore = () => {};

export default function ControlCentre() {
  const settings = useSettings();
  const [tab, setTab] = useState('control');
  const strip = useRef(null);
  const pill = useSlidePill(strip, '.cc-tab.on', [tab, !!settings]);

  useEffect(() => onFocusChanged((focused) => !focused && closeWindow().catch(ignore)), []);
  useEffect(() => closeOnEscape(), []);

  if (!settings) return null;
  return (
    <div class="cc">
      <nav class="cc-tabs" ref={strip}>
        <span class="cc-tab-pill" style={pill} />
        {k_tabs.map((t) => (
          <button key={t.id} type="button" class={t.id === tab ? 'cc-tab on' : 'cc-tab'} onClick={() => setTab(t.id)}>
            <Icon name={t.icon} size={15} />
            <span>{t.label}</span>
          </button>
        ))}
      </nav>
      <div class="cc-page" key={tab}>
        {tab === 'control' && <ControlTab settings={settings} />}
        {tab === 'dashboard' && <Dashboard settings={settings} />}
        {tab === 'tasks' && <TodoList />}
        {tab === 'wallpaper' && <WallpaperFolderPicker compact />}
      </div>
    </div>
  );
}

function ControlTab({ settings }) {
  const [snap, setSnap] = useState(null);
  const [error, setError] = useState('');
  const [volume, setVolume] = useState(null);
  const [brightness, setBrightness] = useState(null);
  const [confirm, setConfirm] = useState(null);
  const stats = useEvent('sys://stats', null);

  useEffect(() => {
    let live = true;
    api.controlState().then(
      (s) => {
        if (!live || !s) return;
        setSnap(s);
        setBrightness(typeof s.brightness === 'number' ? s.brightness : null);
      },
      (e) => live && setError(errorText(e)),
    );
    return () => {
      live = false;
    };
  }, []);

  useEffect(() => {
    if (volume === null && typeof stats?.volume === 'number') setVolume(Math.round(stats.volume * 100));
  }, [stats]);

  if (!snap) return error ? <Notice kind="error">{error}</Notice> : null;

  const run = (key, value, command) => switchAction({ key, value, command, update: setSnap, setError, play: playSound });
  // The radio tiles swap the whole radios object, so the switch's own
  // sound (it plays only for a bool) is played here.
  const radio = (kind, on) => {
    playSound(on ? 'toggleOn' : 'toggleOff');
    const radios = { ...snap.radios, [kind]: on };
    return switchAction({ key: 'radios', value: radios, command: () => api.setRadio(kind, on), update: setSnap, setError });
  };
  const muted = soundMuted(snap, stats);
  const actions = {
    wifi: (t) => radio('wifi', !t.state),
    bt: (t) => radio('bluetooth', !t.state),
    dnd: () => run('dnd', !snap.dnd, () => api.setDnd(!snap.dnd)),
    sound: () => run('muted', !muted, () => api.setVolume(undefined, !muted)),
    mic: () => run('micMuted', !snap.micMuted, () => api.setMicMute(!snap.micMuted)),
    awake: () => run('keepAwake', !snap.keepAwake, () => api.setKeepAwake(!snap.keepAwake)),
    plane: () => run('airplane', !snap.airplane, () => api.setAirplane(!snap.airplane)),
    game: async () => {
      setError('');
      try {
        const current = await api.getSettings();
        const on = !(current?.home?.gameMode ?? true);
        playSound(on ? 'toggleOn' : 'toggleOff');
        await api.saveSettings({ ...current, home: { ...current.home, gameMode: on } });
      } catch (e) {
        setError(errorText(e));
      }
    },
    night: () => api.openSpecial('nightlight').catch(ignore),
  };

  return (
    <div class="cc-control">
      <div class="cc-tiles">
        {controlTiles(snap, settings, stats).map((t, i) => (
          <button
            key={t.id}
            type="button"
            class={`cc-tile${t.state === true ? ' on' : ''}`}
            style={staggerStyle(i)}
            disabled={t.state === null}
            title={t.hint}
            onClick={() => actions[t.id](t)}
          >
            <span class="cc-tile-icon" key={`${t.icon}-${t.state}`}>
              <Icon name={t.icon} size={17} />
            </span>
            <span class="cc-tile-words">
              <span class="cc-tile-label">{t.label}</span>
              <small>{t.line}</small>
            </span>
          </button>
        ))}
      </div>
      {error && <Notice kind="error">{error}</Notice>}
      <div class="cc-sliders">
        <label class="cc-slider">
          <Icon name="volume" size={16} />
          <span>Volume</span>
          <input
            type="range"
            min="0"
            max="100"
            value={volume ?? 0}
            disabled={volume === null}
            onInput={(e) => {
              const v = Number(e.currentTarget.value);
              setVolume(v);
              api.setVolume(v / 100).catch(ignore);
            }}
          />
        </label>
        {brightness !== null && (
          <label class="cc-slider">
            <Icon name="sun" size={16} />
            <span>Brightness</span>
            <input
              type="range"
              min="0"
              max="100"
              value={brightness}
              onInput={(e) => setBrightness(Number(e.currentTarget.value))}
              onPointerUp={(e) => api.setBrightness(Number(e.currentTarget.value)).catch(ignore)}
            />
          </label>
        )}
      </div>
      <QuickLooks settings={settings} />
      <div class="cc-save-look">
        <SaveLookButton label="Save this setup as a look" />
      </div>
      <div class="cc-power">
        {k_power.map((p) => (
          <button
            key={p.action}
            type="button"
            class="cc-power-btn"
            title={p.label}
            onClick={() => (p.action === 'lock' ? api.power('lock').catch((e) => setError(errorText(e))) : setConfirm(p))}
          >
            <Icon name={p.icon} size={17} />
            <small>{p.label}</small>
          </button>
        ))}
      </div>
      {confirm && (
        <ConfirmDialog
          title={`${confirm.label}?`}
          yes={confirm.label}
          danger={confirm.action !== 'sleep'}
          onNo={() => setConfirm(null)}
          onYes={() => {
            const action = confirm.action;
            setConfirm(null);
            api.power(action).catch((e) => setError(errorText(e)));
          }}
        >
          {confirmBody(confirm.action)}
        </ConfirmDialog>
      )}
    </div>
  );
}

function QuickLooks({ settings }) {
  const [looks, setLooks] = useState(null);
  const [applying, setApplying] = useState('');
  const [error, setError] = useState('');
  useEffect(() => {
    let live = true;
    api.looks().then(
      (list) => live && setLooks(Array.isArray(list) ? list : []),
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);
  if (!looks?.length) return null;
  const current = settings?.theme?.name;
  const starred = Array.isArray(settings?.starredLooks) ? settings.starredLooks : [];
  const shown = quickLookList(looks, starred);
  const apply = async (look) => {
    if (!look || applying) return;
    setApplying(look.id);
    setError('');
    playSound('toggleOn');
    try {
      await api.lookApply(look);
    } catch (e) {
      setError(errorText(e));
    } finally {
      setApplying('');
    }
  };
  return (
    <section class="cc-looks">
      <header class="cc-looks-head">
        <span>
          <Icon name="palette" size={14} /> Quick looks
        </span>
        <button
          type="button"
          class="btn ghost small"
          title="Put on a random look"
          disabled={!!applying}
          onClick={() => apply(randomOtherLook(looks, current))}
        >
          <Icon name="shuffle" size={13} /> Surprise me
        </button>
      </header>
      <div class="cc-looks-row">
        {shown.map((look, i) => (
          <button
            key={`${i}-${look.id}`}
            type="button"
            class={look.name === current ? 'cc-look current' : 'cc-look'}
            style={{ ...staggerStyle(i), background: look.theme?.background || undefined, color: lookText(look) }}
            title={look.description || look.name}
            disabled={!!applying}
            onClick={() => apply(look)}
          >
            {look.wallpaper?.kind !== 'solid' && <LookPreview look={look} />}
            <span class="cc-look-dot" style={{ background: look.theme?.accent || undefined }} />
            <span class="cc-look-name">{applying === look.id ? 'Applying…' : look.name}</span>
          </button>
        ))}
      </div>
      {!starred.length && <p class="muted cc-hint">Star looks in Settings → Looks to choose which show here.</p>}
      {error && <Notice kind="error">{error}</Notice>}
    </section>
  );
}

// Light look backgrounds get dark names.
const lookText = (look) => (look.theme?.background && luminance(look.theme.background) > 0.6 ? '#111' : '#fff');

function Dashboard({ settings }) {
  const [snap, setSnap] = useState(null);
  const [notes, setNotes] = useState([]);
  const stats = useEvent('sys://stats', null);
  const { w: weather } = useWeather();
  const media = useMedia();
  useEffect(() => {
    let live = true;
    api.controlState().then((s) => live && setSnap(s), ignore);
    api.notes().then((list) => live && Array.isArray(list) && setNotes((mine) => [...mine, ...list].slice(0, 30)), ignore);
    const stop = subscribe('notify://add', (note) => live && setNotes((list) => addNote(list, note)));
    return () => {
      live = false;
      stop();
    };
  }, []);
  const power = Array.isArray(snap?.power) ? snap.power : [];
  const m = media;
  return (
    <div class="cc-dash">
      {snap && (
        <div class="cc-me">
          {snap.avatar ? (
            <img class="cc-face" src={snap.avatar} alt="" />
          ) : (
            <span class="cc-face blank">
              <Icon name="user" size={20} />
            </span>
          )}
          <span class="cc-me-words">
            <strong>{snap.user}</strong>
            <small class="muted">{snap.os}</small>
          </span>
          {typeof power[0] === 'number' && (
            <span class="cc-chip">
              {power[1] ? '⚡' : ''}
              {power[0]}%
            </span>
          )}
        </div>
      )}
      {stats && (
        <div class="cc-meters">
          <Meter label="CPU" text={`${Math.round(stats.cpu || 0)}%`} share={(stats.cpu || 0) / 100} />
          <Meter
            label="RAM"
            text={`${gib(stats.ramUsed)}G`}
            share={stats.ramTotal ? stats.ramUsed / stats.ramTotal : 0}
          />
        </div>
      )}
      {weather && (
        <div class="cc-weather">
          <span class="cc-weather-glyph">{weatherGlyphs[weather.kind] ?? '☁'}</span>
          <span class="cc-weather-words">
            <strong>
              {Math.round(weather.temp)}
              {weather.unit}
            </strong>
            <small>{[weather.text, weather.place].filter(Boolean).join(' · ')}</small>
            <small class="muted">
              Feels like {Math.round(weather.feels)}
              {weather.unit}
            </small>
          </span>
          <span class="cc-hours">
            {(Array.isArray(weather.hours) ? weather.hours : []).map((hour, i) => (
              <span key={i}>
                <small class="muted">{hour.time}</small>
                {Math.round(hour.temp)}°
              </span>
            ))}
          </span>
        </div>
      )}
      {m?.active && m?.title && (
        <div class="cc-media">
          <button type="button" class="cc-media-open" title="Open the player" onClick={() => api.togglePlayer().catch(ignore)}>
            {m.cover ? (
              <img class="cc-cover" src={m.cover} alt="" />
            ) : (
              <span class="cc-cover blank">
                <Icon name="music" size={18} />
              </span>
            )}
            <span class="cc-media-words">
              <strong>{m.title}</strong>
              <small class="muted">{m.artist}</small>
            </span>
          </button>
          <button type="button" class="cc-round" onClick={() => api.mediaControl('toggle').catch(ignore)}>
            <Icon name={m.playing ? 'pause' : 'play'} size={16} />
          </button>
        </div>
      )}
      <section class="cc-notes">
        <header>
          <strong>Notifications</strong>
          <button
            type="button"
            class="btn ghost small"
            onClick={() => {
              setNotes([]);
              api.notesClear().catch(ignore);
            }}
          >
            <Icon name="trash" size={13} /> Clear
          </button>
        </header>
        {notes.length === 0 ? (
          <p class="muted cc-hint">Nothing new. Vyreshell's own messages (game resolutions, looks, updates) show here.</p>
        ) : (
          notes.map((note, i) => (
            <article key={i} class="cc-note" style={staggerStyle(Math.min(i, 8))}>
              <strong>{note?.title}</strong>
              <p>{note?.body}</p>
              <small class="muted">{noteTime(note?.ts)}</small>
            </article>
          ))
        )}
      </section>
    </div>
  );
}

function Meter({ label, text, share }) {
  return (
    <div class="cc-meter">
      <span>
        <small class="muted">{label}</small> <strong>{text}</strong>
      </span>
      <span class="cc-meter-track">
        <span style={{ width: `${Math.min(100, Math.max(0, share * 100))}%` }} />
      </span>
    </div>
  );
}
