// What sits behind the settings window's content: the drifting glow, or a photo or the wallpaper
// cross-fading in, under a dimming layer; and the falling stars.

import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { api, fileUrl } from '../../lib/api.js';
import { latestOnly } from '../../lib/wallpapers.js';
import { starField } from './frameModel.js';

const ignore = () => {};

export function backgroundMode(home) {
  const mode = home?.settingsBg;
  return mode ? String(mode) : 'glow';
}

export function wallpaperPicture(theme) {
  const wall = theme?.wallpaper;
  return wall?.kind === 'image' && wall.path ? fileUrl(wall.path) : null;
}

// The picture the mode asks for, or null. A photo request keeps the picture shown until its own
// answer comes, so that one photo can cross-fade into the next; only the newest answer lands.
function usePicture(settings) {
  const theme = settings.theme ?? {};
  const mode = backgroundMode(settings.home);
  const [photo, setPhoto] = useState(null);
  const requests = useMemo(latestOnly, []);
  useEffect(() => {
    if (mode !== 'photo') {
      requests.drop();
      return;
    }
    requests
      .latest(api.settingsBackdrop({ backdrop: theme.backdrop ?? '', accent: theme.accent, background: theme.background }))
      .then(
        (answer) => setPhoto(answer?.path ? fileUrl(answer.path) : null),
        () => setPhoto(null),
      );
  }, [mode, theme.backdrop, theme.accent, theme.background]);
  useEffect(() => () => requests.drop(), []);
  if (mode === 'photo') return photo;
  if (mode === 'wallpaper') return wallpaperPicture(theme);
  return null;
}

export const k_fade_hold_ms = 1200;

// The held pictures: a new one joins once loaded, and the one before it leaves 1200 ms later.
// A timer outlives the change that follows it, so a picture that never loads cannot leave two
// pictures held.
function useLayers(picture) {
  const [layers, setLayers] = useState([]);
  const asked = useRef(0);
  const timers = useRef(new Set());
  useEffect(() => {
    const serial = (asked.current += 1);
    if (!picture) {
      setLayers([]);
      return;
    }
    const img = new Image();
    img.onload = () => {
      if (serial !== asked.current) return;
      setLayers((now) => [...now.slice(-1), { src: picture, key: serial }]);
      const timer = setTimeout(() => {
        timers.current.delete(timer);
        setLayers((now) => now.filter((layer) => layer.key >= serial));
      }, k_fade_hold_ms);
      timers.current.add(timer);
    };
    img.onerror = ignore;
    img.src = picture;
  }, [picture]);
  useEffect(
    () => () => {
      asked.current += 1;
      timers.current.forEach(clearTimeout);
    },
    [],
  );
  return layers;
}

export function Backdrop({ settings }) {
  const home = settings.home ?? {};
  const mode = backgroundMode(home);
  const picture = usePicture(settings);
  const layers = useLayers(mode === 'plain' ? null : picture);
  const blur = home.settingsBgBlur ?? 6;
  const dim = home.settingsBgDim ?? 0.45;
  return (
    <div class="st-bg" data-mode={mode} aria-hidden="true">
      {mode !== 'plain' && !layers.length && (
        <div class="st-glow">
          <i class="st-glow-a" />
          <i class="st-glow-b" />
        </div>
      )}
      {layers.map((layer) => (
        <div
          key={layer.key}
          class="st-bg-layer"
          style={{ backgroundImage: `url("${layer.src}")`, filter: blur > 0 ? `blur(${blur}px)` : 'none' }}
        />
      ))}
      {layers.length > 0 && <div class="st-bg-dim" style={{ opacity: dim }} />}
      {layers.length > 0 && <div class="st-bg-vignette" />}
      {home.stars && <Stars home={home} />}
    </div>
  );
}

function Stars({ home }) {
  const { cycle, stars } = starField(home);
  return (
    <div class="st-stars">
      {stars.map((s, i) => (
        <i
          key={i}
          class="st-star"
          style={{
            left: `${s.x}%`,
            height: `${s.length}px`,
            animationDuration: `${cycle}s`,
            animationDelay: `${s.delay}s`,
          }}
        />
      ))}
    </div>
  );
}
