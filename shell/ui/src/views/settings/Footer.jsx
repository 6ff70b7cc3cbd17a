// The sidebar's foot: the current look, the quick switches, the meters and the version line with
// its hidden arcade switch.

import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { api, fileUrl } from '../../lib/api.js';
import { Icon } from '../../lib/icons.js';
import { useEvent } from '../../lib/useSettings.js';
import { createClickCounter, meters, rgbPress, rgbSwitch } from './frameModel.js';
import { arcadeUnlocked, setArcadeUnlocked } from './storage.js';

const ignore = () => {};

export function lookThumb(theme) {
  const wall = theme?.wallpaper;
  if (wall?.kind === 'image' && wall.path) return { backgroundImage: `url("${fileUrl(wall.path)}")` };
  return { backgroundImage: `linear-gradient(135deg, ${theme?.background ?? '#000'}, ${theme?.accent ?? '#888'})` };
}

export function Footer({ settings, set, refresh, go }) {
  const theme = settings.theme ?? {};
  const home = settings.home ?? {};
  const [running, setRunning] = useState(false);
  const [version, setVersion] = useState('');
  const [message, setMessage] = useState(null);
  const stats = useEvent('sys://stats', null);
  const counter = useMemo(() => createClickCounter(), []);
  const messageTimer = useRef(0);

  useEffect(() => {
    api.rgbStatus().then((s) => setRunning(!!s?.running), () => setRunning(false));
    api.appVersion().then((v) => setVersion(String(v ?? '')), ignore);
    return () => clearTimeout(messageTimer.current);
  }, []);

  const rgb = rgbSwitch(settings, running);
  const pressRgb = () => {
    const effect = rgbPress(settings);
    api.rgbApply(effect.name, effect.params).then(() => refresh(), ignore);
  };

  const clickVersion = () => {
    const result = counter.click();
    if (result.flip) {
      const unlock = !arcadeUnlocked();
      setArcadeUnlocked(unlock);
      clearTimeout(messageTimer.current);
      setMessage(unlock ? 'Arcade unlocked' : 'Arcade hidden');
      messageTimer.current = setTimeout(() => setMessage(null), 2200);
      if (unlock) go('arcade');
    } else if (result.more) {
      clearTimeout(messageTimer.current);
      setMessage(result.more);
    }
  };

  const shownMeters = meters(stats);
  return (
    <footer class="st-foot">
      <button type="button" class="st-look" title="Your current look: open Looks" onClick={() => go('looks')}>
        <span class="st-look-thumb" style={lookThumb(theme)} />
        <span class="st-look-text">
          <small class="muted">Current look</small>
          <b>{theme.name || 'Custom'}</b>
          <span class="st-swatches">
            {['accent', 'surface', 'foreground', 'muted'].map((k) => (
              <i key={k} style={{ background: theme[k] }} />
            ))}
          </span>
        </span>
      </button>
      <div class="st-quick">
        <button
          type="button"
          class={home.gameMode ? 'st-q on' : 'st-q'}
          title="Game mode: nothing pops up over fullscreen games"
          onClick={() => set(['home', 'gameMode'], !home.gameMode)}
        >
          <Icon name="play" size={13} /> Game
        </button>
        <button
          type="button"
          class={home.light ? 'st-q on' : 'st-q'}
          title="Light mode: no blur or shadows"
          onClick={() => set(['home', 'light'], !home.light)}
        >
          <Icon name="bolt" size={13} /> Light
        </button>
        <button
          type="button"
          class={rgb.lit ? 'st-q on' : 'st-q'}
          disabled={rgb.disabled}
          title={rgb.disabled ? "SignalRGB isn't running" : 'RGB lights on/off (SignalRGB)'}
          onClick={pressRgb}
        >
          <Icon name="sun" size={13} /> RGB
        </button>
      </div>
      {shownMeters && (
        <div class="st-meters">
          {shownMeters.map((m) => (
            <div class="st-meter" key={m.label}>
              <small>{m.label}</small>
              <span class="st-meter-bar"><i style={{ width: m.width }} /></span>
              <small class="mono">{m.text}</small>
            </div>
          ))}
        </div>
      )}
      <div class="st-version">
        <button type="button" class="st-version-line muted" onClick={clickVersion}>
          {message ?? `Vyreshell ${version}`}
        </button>
        <button type="button" class="st-icon-btn" title="Updates and what's new" onClick={() => go('updates')}>
          <Icon name="star" size={13} />
        </button>
        <button
          type="button"
          class="st-icon-btn"
          title="Quit Vyreshell and restore the Windows taskbar"
          onClick={() => api.quit().catch(ignore)}
        >
          <Icon name="close" size={13} />
        </button>
      </div>
    </footer>
  );
}
