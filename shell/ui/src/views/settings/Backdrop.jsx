// What sits behind the settings window's content: the drifting glow, or a photo or the wallpaper
// cross-fading in, under a dimming layer; and the falling stars.

import { useEffect, useRef, useState } from 'preact/hooks';
import { api } from '../../lib/api.js';
import { fileUrl } from '../../lib/bridge.js';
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

// The picture the mode asks for: null for none, a promise for the photo.
function usePicture(settings) {
  const theme = settings.theme ?? {};
  const mode = backgroundMode(settings.home);
  const [photo, setPhoto] = useState(null);
  useEffect(() => {
    if (mode !== 'photo') return undefined;
    let live = true;
    setPhoto(null);
    api
      .settingsBackdrop({ backdrop: theme.backdrop ?? '', accent: theme.accent, background: theme.background })
      .then((answer) => live && setPhoto(answer?.path ? fileUrl(answer.path) : null), () => live && setPhoto(null));
    return () => {
      live = false;
    };
  }, [mode, theme.backdrop, theme.accent, theme.background]);
  if (mode === 'photo') return photo;
  if (mode === 'wallpaper') return wallpaperPicture(theme);
  return null;
}

function useLayers(picture) {
  const [layers, setLayers] = useState([]);
  const asked = useRef(0);
  useEffect(() => {
    const serial = (asked.current += 1);
    if (!picture) {
      setLayers([]);
      return undefined;
    }
    let dropTimer = 0;
    const img = new Image();
    img.onload = () => {
      if (serial !== asked.current) return;
      setLayers((now) => [...now.slice(-1), { src: picture, key: serial }]);
      dropTimer = setTimeout(() => setLayers((now) => now.slice(-1)), 1200);
    };
    img.onerror = ignore;
    img.src = picture;
    return () => clearTimeout(dropTimer);
  }, [picture]);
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
