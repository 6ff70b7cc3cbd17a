// The media player: what is playing with its cover, a ring spectrum around it
// while it plays, the seek bar and the transport buttons, and below them the
// system-wide equaliser. The window closes when it loses the focus, except
// while the equaliser's set-up dialog is open (the administrator prompt takes
// the focus then).

import { useEffect, useRef, useState } from 'preact/hooks';
import { api, closeOnEscape, closeWindow, onFocusChanged } from '../lib/api.js';
import { EQ_BANDS, bandGain, presetChips, withBand, withPreset, withSavedPreset } from '../lib/equalizer.js';
import { Icon } from '../lib/icons.js';
import { formatClock, useAudioBands, useMedia } from '../lib/live.js';
import { drawRing, seekRange } from '../lib/spokes.js';
import { ConfirmDialog, Notice } from '../lib/ui.js';
import { useEditableSettings } from '../lib/useEditableSettings.js';

export { EQ_PRESETS } from '../lib/equalizer.js';

const ignore = () => {};
const k_ring = 300;

function Ring({ bands, playing }) {
  const canvas = useRef(null);
  useEffect(() => {
    const ctx = canvas.current?.getContext?.('2d');
    if (!ctx) return;
    const accent = globalThis.getComputedStyle?.(document.documentElement).getPropertyValue('--accent');
    drawRing(ctx, bands, k_ring, k_ring, accent);
  }, [bands, playing]);
  return <canvas class="player-ring" ref={canvas} width={k_ring} height={k_ring} />;
}

function NowPlaying({ media }) {
  const bands = useAudioBands(media.playing === true);
  const control = (action, seconds) => api.mediaControl(action, seconds).catch(ignore);
  const seek = seekRange(media);
  return (
    <section class="player-now">
      <div class="player-top">
        <div class="player-cover-area">
          <Ring bands={bands} playing={media.playing} />
          <div
            class={media.playing ? 'player-cover spinning' : 'player-cover'}
            style={media.cover ? { backgroundImage: `url("${media.cover}")` } : undefined}
          >
            {!media.cover && <Icon name="wave" size={34} />}
          </div>
        </div>
        <div class="player-text">
          <strong class="player-title" title={media.title}>
            {media.title}
          </strong>
          <span class="player-artist">{media.artist}</span>
        </div>
        <div class="player-chips">
          {media.device && <span class="player-chip">{media.device}</span>}
          {media.source && <span class="player-chip">via {media.source}</span>}
        </div>
      </div>
      <div class="player-progress">
        <input
          type="range"
          class="player-seek"
          min="0"
          max={seek.max}
          step="1"
          value={seek.value}
          disabled={seek.disabled}
          onInput={(e) => control('seek', Number(e.currentTarget.value))}
        />
        <div class="player-times">
          <span>{formatClock(media.position)}</span>
          <span>{formatClock(media.duration)}</span>
        </div>
      </div>
      <div class="player-buttons">
        <button type="button" class="player-prev" title="Previous" onClick={() => control('prev')}>
          <Icon name="prev" size={20} />
        </button>
        <button type="button" class="player-toggle" title="Play / pause" onClick={() => control('toggle')}>
          <Icon name={media.playing ? 'pause' : 'play'} size={24} />
        </button>
        <button type="button" class="player-next" title="Next" onClick={() => control('next')}>
          <Icon name="next" size={20} />
        </button>
      </div>
    </section>
  );
}

const errorText = (e) => (typeof e === 'string' ? e : e?.message ?? String(e));

function SetupDialog({ busy, onYes, onNo }) {
  return (
    <ConfirmDialog title="Set up the equalizer?" yes="Yes, set it up" busy={busy} onYes={onYes} onNo={() => !busy && onNo()}>
      <p>Windows will ask for administrator permission once. Vyreshell then:</p>
      <ul>
        <li>
          backs up Equalizer APO's <code>config.txt</code> to Vyreshell's backups folder,
        </li>
        <li>
          creates <code>vyreshell-eq.txt</code> next to it and lets your account edit only that file,
        </li>
        <li>
          adds one line, <code>Include: vyreshell-eq.txt</code>, to <code>config.txt</code>.
        </li>
      </ul>
      <p>Nothing else changes. Optimiser → “Undo all changes” removes the line and the file.</p>
    </ConfirmDialog>
  );
}

function EqBody({ eq, update }) {
  const [name, setName] = useState('');
  const chips = presetChips(eq.custom);
  const save = () => {
    update(withSavedPreset(eq, name));
    setName('');
  };
  return (
    <>
      <div class="eq-bands">
        {EQ_BANDS.map((label, i) => (
          <label class="eq-band" key={label}>
            <span class="eq-gain">{bandGain(eq, i)}</span>
            <span class="eq-track">
              <input
                type="range"
                class="eq-slider"
                min="-12"
                max="12"
                step="0.5"
                value={bandGain(eq, i)}
                aria-label={`${label} Hz`}
                onInput={(e) => update(withBand(eq, i, Number(e.currentTarget.value)))}
              />
            </span>
            <span class="eq-label">{label}</span>
          </label>
        ))}
      </div>
      <div class="eq-chips">
        {chips.map((c) => (
          <button
            type="button"
            key={c.name}
            class={c.name === eq.preset ? 'eq-chip selected' : 'eq-chip'}
            onClick={() => update(withPreset(eq, c))}
          >
            {c.name}
          </button>
        ))}
      </div>
      <div class="eq-save">
        <input
          type="text"
          class="eq-name"
          placeholder="Name this preset"
          value={name}
          onInput={(e) => setName(e.currentTarget.value)}
        />
        <button type="button" class="btn" disabled={name.trim() === ''} onClick={save}>
          Save
        </button>
      </div>
    </>
  );
}

function Equalizer({ dialogOpen }) {
  const { settings, set } = useEditableSettings();
  const [status, setStatus] = useState(null);
  const [dialog, setDialog] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const fetchStatus = () =>
    api.eqStatus().then(
      (s) => setStatus(s),
      (e) => setError(errorText(e)),
    );
  useEffect(() => {
    fetchStatus();
  }, []);
  const showDialog = (open) => {
    dialogOpen.current = open;
    setDialog(open);
    fetchStatus();
  };
  const confirm = async () => {
    setBusy(true);
    setError('');
    try {
      const r = await api.eqSetup();
      if (r && r.ok === false) throw new Error(r.error);
      await fetchStatus();
    } catch (e) {
      setError(errorText(e));
    }
    setBusy(false);
    showDialog(false);
  };
  const eq = settings?.eq;
  const ready = status?.ready === true;
  return (
    <section class="player-eq">
      <header class="eq-head">
        <strong>Equalizer</strong>
        {eq && ready && (
          <label class="eq-on">
            <input type="checkbox" checked={eq.enabled === true} onChange={(e) => set(['eq', 'enabled'], e.currentTarget.checked)} /> on
          </label>
        )}
        {eq && <small class="muted eq-preset">{eq.preset}</small>}
      </header>
      {status && !status.installed && (
        <Notice>
          A system-wide equalizer needs the free Equalizer APO audio driver, which isn't installed. Vyreshell never
          installs drivers; get it from its official site, then come back.
        </Notice>
      )}
      {status?.installed && !ready && (
        <div class="eq-setup">
          <p>
            Equalizer APO is installed. One-time setup (asks for administrator permission) adds a single Vyreshell file
            to its configuration.
          </p>
          <button type="button" class="btn primary" onClick={() => showDialog(true)}>
            Set up equalizer…
          </button>
        </div>
      )}
      {ready && eq && <EqBody eq={eq} update={(next) => set(['eq'], next)} />}
      {error && <Notice kind="error">{error}</Notice>}
      {dialog && <SetupDialog busy={busy} onYes={confirm} onNo={() => showDialog(false)} />}
    </section>
  );
}

export default function Player() {
  const media = useMedia();
  const dialogOpen = useRef(false);
  useEffect(() => onFocusChanged((focused) => !focused && !dialogOpen.current && closeWindow().catch(ignore)), []);
  useEffect(() => closeOnEscape(), []);
  const showing = media?.active === true && typeof media.title === 'string' && media.title !== '';
  return (
    <div class="player">
      {showing ? (
        <NowPlaying media={media} />
      ) : (
        <section class="player-idle">
          <Icon name="wave" size={28} />
          <p>Nothing is playing. Start music in Spotify, a browser or any player.</p>
        </section>
      )}
      <Equalizer dialogOpen={dialogOpen} />
    </div>
  );
}
