// The start menu: greeting, weather, pins, games, recent files, what is playing and shortcuts, and
// a search box that finds apps, settings pages and files, works out sums and runs command lines.

import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { AppIcon } from '../lib/AppIcon.js';
import { api, onFocusChanged } from '../lib/api.js';
import { copyText } from '../lib/clipboard.js';
import { Icon } from '../lib/icons.js';
import { useMedia, useWeather } from '../lib/live.js';
import { replayEntrance, staggerStyle, useSlidePill } from '../lib/motion.js';
import { useScene } from '../lib/scenes.js';
import { k_power, powerText } from '../lib/power.js';
import { playSound } from '../lib/sounds.js';
import { subscribe, useSettings } from '../lib/useSettings.js';
import {
  backdropScene, clockText, escapeStep, gamesOf, greeting, k_file_delay_ms, searchesFiles, showsMediaCard,
  startRows, todoChip, weatherChip,
} from './startModel.js';

const ignore = () => {};

// The scene behind the panel; it runs only while the menu shows.
function Backdrop({ settings, open }) {
  const canvas = useRef(null);
  const scene = backdropScene(settings);
  useScene(canvas, scene?.factory, { fps: 30, area: 'launcher', active: open && !!scene, deps: [scene?.key] });
  return <canvas class="start-fx" ref={canvas} aria-hidden="true" />;
}

function MediaCard({ media }) {
  return (
    <div class="start-media" onClick={() => api.togglePlayer().catch(ignore)}>
      {media.cover ? (
        <img class="start-cover" src={media.cover} alt="" />
      ) : (
        <span class="start-cover blank">
          <Icon name="music" size={16} />
        </span>
      )}
      <span class="start-media-words">
        <b class="start-media-title">{media.title}</b>
        <small class="muted">{media.artist}</small>
      </span>
      <button
        type="button"
        class="start-media-toggle"
        title={media.playing ? 'Pause' : 'Play'}
        onClick={(e) => {
          e.stopPropagation();
          api.mediaControl('toggle').catch(ignore);
        }}
      >
        <Icon name={media.playing ? 'pause' : 'play'} size={14} />
      </button>
    </div>
  );
}

export default function StartMenu() {
  const settings = useSettings();
  const { w: weather } = useWeather();
  const media = useMedia();
  const [open, setOpen] = useState(true);
  const [apps, setApps] = useState([]);
  const [groups, setGroups] = useState(null);
  const [control, setControl] = useState(null);
  const [profile, setProfile] = useState(null);
  const [recent, setRecent] = useState([]);
  const [todos, setTodos] = useState(0);
  const [query, setQuery] = useState('');
  const [files, setFiles] = useState([]);
  const [sel, setSel] = useState(0);
  const [allApps, setAllApps] = useState(false);
  const [confirm, setConfirm] = useState(null);
  const [now, setNow] = useState(() => new Date());
  const appsText = useRef('[]');
  const queryRef = useRef('');
  const input = useRef(null);
  const root = useRef(null);
  const fileTimer = useRef(null);
  const rowsBox = useRef(null);

  const refresh = () => {
    setQuery('');
    queryRef.current = '';
    setSel(0);
    setAllApps(false);
    setConfirm(null);
    setNow(new Date());
    api.launcherApps().then((next) => {
      if (!Array.isArray(next)) return;
      const text = JSON.stringify(next);
      if (text !== appsText.current) {
        appsText.current = text;
        setApps(next);
      }
    }, ignore);
    api.startRecent().then((r) => Array.isArray(r) && setRecent(r), ignore);
    api.todos().then((list) => Array.isArray(list) && setTodos(list.filter((t) => !t.done).length), ignore);
    setTimeout(() => input.current?.focus(), 10);
  };

  useEffect(() => {
    refresh();
    api.groups().then(setGroups, ignore);
    api.controlState().then(setControl, ignore);
    api.profile().then(setProfile, ignore);
    const stopOpen = subscribe('start://open', () => {
      refresh();
      setOpen(true);
      playSound('open').catch(ignore);
      replayEntrance(root.current);
    });
    const stopClose = subscribe('start://close', () => {
      setOpen(false);
      playSound('close').catch(ignore);
    });
    const stopFocus = onFocusChanged((focused) => !focused && api.startHide().catch(ignore));
    const clock = setInterval(() => setNow(new Date()), 30000);
    return () => {
      stopOpen();
      stopClose();
      stopFocus();
      clearInterval(clock);
    };
  }, []);

  const onQuery = (q) => {
    setQuery(q);
    queryRef.current = q;
    setSel(0);
    clearTimeout(fileTimer.current);
    if (!searchesFiles(q)) {
      setFiles([]);
      return;
    }
    fileTimer.current = setTimeout(() => {
      // An answer for a query that is no longer typed would show files that do not match.
      api.startFiles(q).then((hits) => queryRef.current === q && Array.isArray(hits) && setFiles(hits), ignore);
    }, k_file_delay_ms);
  };

  const rows = useMemo(() => startRows({ query, apps, groups, files }), [query, apps, groups, files]);
  const marker = useSlidePill(rowsBox, '.start-row.sel', [sel, rows, query], 'y');
  const hideThen = (fn) => api.startHide().catch(ignore).then(fn).catch(ignore);
  const runRow = (row) => {
    if (!row) return;
    if (row.kind === 'run') api.runCommand(row.command).catch(ignore).then(() => api.startHide()).catch(ignore);
    else if (row.kind === 'sum') copyText(row.text);
    else if (row.kind === 'app') api.launchApp(row.appId).catch(ignore);
    else if (row.kind === 'page') hideThen(() => api.openSettings(row.tab));
    else if (row.kind === 'file') api.openUserFile(row.path).catch(ignore);
  };

  const onKey = (e) => {
    if (e.key === 'Escape') {
      e.preventDefault();
      const stepName = escapeStep({ confirm, query });
      if (stepName === 'confirm') setConfirm(null);
      else if (stepName === 'query') onQuery('');
      else api.startHide().catch(ignore);
      return;
    }
    if (!rows.length) return;
    if (e.key === 'ArrowDown') {
      e.preventDefault();
      setSel((s) => Math.min(rows.length - 1, s + 1));
    } else if (e.key === 'ArrowUp') {
      e.preventDefault();
      setSel((s) => Math.max(0, s - 1));
    } else if (e.key === 'Enter') {
      e.preventDefault();
      runRow(rows[sel]);
    }
  };

  if (!settings) return <div class="start" />;
  const pins = Array.isArray(settings.dock?.pinned) ? settings.dock.pinned : [];
  const games = gamesOf(apps, pins);
  const name = profile?.exists ? profile.name : control?.user;
  const layout = settings.start?.layout === 'left' ? 'left' : 'center';
  const gameMode = !!settings.home?.gameMode;
  const chip = weatherChip(weather);
  const flipGameMode = () =>
    api.getSettings().then((s) => api.saveSettings({ ...s, home: { ...(s.home || {}), gameMode: !s.home?.gameMode } })).catch(ignore);

  return (
    <div class={`start start-${layout}`} ref={root} onKeyDown={onKey}>
      <Backdrop settings={settings} open={open} />
      <header class="start-head">
        <span class="start-avatar">{control?.avatar ? <img src={control.avatar} alt="" /> : <Icon name="user" size={20} />}</span>
        <div class="start-hello">
          <b class="start-greeting">{greeting(now, name)}</b>
          <small class="muted">{now.toLocaleDateString(undefined, { weekday: 'long', day: 'numeric', month: 'long' })}</small>
        </div>
        {chip && (
          <span class="start-weather" data-kind={weather.kind}>
            <span class="start-weather-glyph">{chip.glyph}</span>
            <span>{chip.text}</span>
          </span>
        )}
        <span class="start-clock">{clockText(now, !!settings.bar?.clock24h)}</span>
      </header>
      <div class="start-search">
        <Icon name="search" size={16} />
        <input
          ref={input}
          class="start-input"
          spellcheck={false}
          placeholder="Search apps, settings and files, type a sum, or > to run a command"
          value={query}
          onInput={(e) => onQuery(e.currentTarget.value)}
        />
      </div>
      <div class="start-body">
        {query.trim() ? (
          rows.length ? (
            <div class="start-rows" ref={rowsBox}>
              <span class="start-marker" style={marker} />
              {rows.map((row, i) => (
                <div
                  key={`${i}:${row.kind}:${row.appId || row.path || row.name}`}
                  class={i === sel ? 'start-row sel' : 'start-row'}
                  data-kind={row.kind}
                  style={staggerStyle(Math.min(i, 10))}
                  onMouseEnter={() => setSel(i)}
                  onClick={() => runRow(row)}
                >
                  <span class="start-row-icon">{row.appId ? <AppIcon appId={row.appId} size={32} /> : <Icon name={row.icon} size={16} />}</span>
                  <span class="start-row-name">{row.name}</span>
                  <span class="start-row-hint muted">{row.hint}</span>
                </div>
              ))}
            </div>
          ) : (
            <p class="muted start-none">{`Nothing found for “${query}”.`}</p>
          )
        ) : allApps ? (
          <div class="start-all">
            <div class="start-section-head">
              <b>All apps</b>
              <button type="button" class="btn" onClick={() => setAllApps(false)}>
                Back
              </button>
            </div>
            {(groups?.groups || [])
              .filter((g) => apps.some((a) => a.group === g.id))
              .map((g) => (
                <div key={g.id} class="start-group">
                  <b style={{ color: g.color }}>{g.name}</b>
                  {apps
                    .filter((a) => a.group === g.id)
                    .map((a, i) => (
                      <button key={a.appId} type="button" class="start-app-line" style={staggerStyle(Math.min(i, 10))} onClick={() => api.launchApp(a.appId).catch(ignore)}>
                        <AppIcon appId={a.appId} size={24} />
                        <span>{a.name}</span>
                      </button>
                    ))}
                </div>
              ))}
          </div>
        ) : (
          <div class="start-home">
            <div class="start-section-head">
              <b>Pinned</b>
              <button type="button" class="btn start-all-btn" onClick={() => setAllApps(true)}>
                All apps
              </button>
            </div>
            {pins.length ? (
              <div class="start-tiles">
                {pins.slice(0, 18).map((p, i) => (
                  <button key={p.appId} type="button" class="start-tile" title={p.name} style={staggerStyle(i)} onClick={() => api.launchApp(p.appId).catch(ignore)}>
                    <AppIcon appId={p.appId} size={40} />
                    <span>{p.name}</span>
                  </button>
                ))}
              </div>
            ) : (
              <p class="muted">Pin apps from the launcher (right-click → Pin) and they show here and in the dock.</p>
            )}
            {games.length > 0 && (
              <>
                <div class="start-section-head">
                  <b>Games</b>
                  <small class="muted">{`${games.length} installed`}</small>
                </div>
                <div class="start-tiles">
                  {games.slice(0, 12).map((g, i) => (
                    <button key={g.appId} type="button" class="start-tile" title={g.name} style={staggerStyle(i)} onClick={() => api.launchApp(g.appId).catch(ignore)}>
                      <AppIcon appId={g.appId} size={32} />
                      <span>{g.name}</span>
                    </button>
                  ))}
                </div>
              </>
            )}
            <div class="start-columns">
              <div class="start-recent">
                <b>Recent</b>
                {recent.length ? (
                  recent.map((f, i) => (
                    <button key={f.path} type="button" class="start-recent-row" style={staggerStyle(Math.min(i, 10))} onClick={() => api.openUserFile(f.path).catch(ignore)}>
                      <Icon name="folder" size={14} />
                      <span>{f.name}</span>
                    </button>
                  ))
                ) : (
                  <p class="muted">Files you open show up here.</p>
                )}
              </div>
              <div class="start-chips">
                {showsMediaCard(media) && <MediaCard media={media} />}
                <button type="button" class="start-chip start-todo" onClick={() => hideThen(() => api.toggleControl())}>
                  {todoChip(todos)}
                </button>
                <button type="button" class="start-chip" onClick={() => hideThen(() => api.openPresets())}>
                  Looks
                </button>
                <button type="button" class="start-chip" onClick={() => hideThen(() => api.openSettings('ap'))}>
                  Appearance
                </button>
                <button type="button" class={gameMode ? 'start-chip on' : 'start-chip'} title="Nothing pops up over fullscreen games" onClick={flipGameMode}>
                  {`Game mode: ${gameMode ? 'on' : 'off'}`}
                </button>
              </div>
            </div>
          </div>
        )}
      </div>
      <footer class="start-foot">
        <button type="button" class="start-settings" title="Vyreshell Settings" onClick={() => hideThen(() => api.openSettings())}>
          <Icon name="gear" size={15} />
          <span>Settings</span>
        </button>
        <span class="start-power">
          {k_power.map((p) => (
            <button
              key={p.action}
              type="button"
              class="start-power-btn"
              title={p.label}
              data-action={p.action}
              onClick={() => (p.action === 'lock' ? hideThen(() => api.power('lock')) : setConfirm(p))}
            >
              <Icon name={p.icon} size={15} />
            </button>
          ))}
        </span>
      </footer>
      {confirm && (
        <div class="start-confirm-backdrop" onClick={() => setConfirm(null)}>
          <div class="start-confirm" onClick={(e) => e.stopPropagation()}>
            <b>{`${confirm.label}?`}</b>
            <p>{powerText(confirm.action)}</p>
            <div class="start-confirm-buttons">
              <button type="button" class="btn start-cancel" onClick={() => setConfirm(null)}>
                Cancel
              </button>
              <button type="button" class="btn start-do" onClick={() => (setConfirm(null), api.power(confirm.action).catch(ignore))}>
                {confirm.label}
              </button>
            </div>
          </div>
        </div>
      )}
    </div>
  );
}
