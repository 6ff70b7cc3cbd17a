// What sits behind the settings window: the mode cards, the dim and blur, and the photo grid.

import { useEffect, useState } from 'preact/hooks';
import { api } from '../../../lib/api.js';
import { Row, Slider } from '../../../lib/ui.js';
import { backgroundMode, wallpaperPicture } from '../Backdrop.jsx';
import { percent, px } from '../controls.jsx';
import { backdropCaption, backdropPhotos, photoAddress } from '../editors.js';

export const desc =
  'What sits behind this window. Every built-in look comes with its own photo, and your own looks get the one closest in colour.';

export default function SettingsBackground({ settings, set }) {
  const home = settings.home ?? {};
  const theme = settings.theme ?? {};
  const mode = backgroundMode(home);
  const [listed, setListed] = useState({ photos: [], suggested: null });
  useEffect(() => {
    let live = true;
    api
      .backdropList({ backdrop: theme.backdrop ?? '', accent: theme.accent, background: theme.background })
      .then((answer) => live && setListed(backdropPhotos(answer)), () => {});
    return () => {
      live = false;
    };
  }, [theme.backdrop, theme.accent, theme.background]);
  const wall = wallpaperPicture(theme);
  const suggested = listed.photos.find((p) => p.img === listed.suggested) ?? null;
  const cards = [
    ['glow', 'Glow', 'Soft light in your accent colour, slowly drifting.', null],
    ['photo', 'Photo', 'A photo picked to match your look.', suggested ? photoAddress(suggested.img, 240) : null],
    [
      'wallpaper',
      'Wallpaper',
      wall ? 'Your desktop wallpaper, softened.' : 'Your desktop wallpaper (needs a picture wallpaper).',
      wall,
    ],
    ['plain', 'Plain', "Just your theme's background colour.", null],
  ];
  return (
    <div>
      <div class="st-bg-modes">
        {cards.map(([id, label, text, picture]) => (
          <button
            type="button"
            key={id}
            data-mode={id}
            class={mode === id ? 'st-card clickable lit' : 'st-card clickable'}
            onClick={() => set(['home', 'settingsBg'], id)}
          >
            <span class="st-bg-preview" style={picture ? { backgroundImage: `url("${picture}")` } : undefined} />
            <b>{label}</b>
            <p>{text}</p>
          </button>
        ))}
      </div>
      {(mode === 'photo' || mode === 'wallpaper') && (
        <div>
          <Row label="Dim" desc="Darkens the picture (lightens it on light themes) so text stays easy to read.">
            <Slider
              value={Math.round((home.settingsBgDim ?? 0.45) * 100)}
              min={0}
              max={90}
              step={5}
              fmt={percent}
              onChange={(v) => set(['home', 'settingsBgDim'], v / 100)}
            />
          </Row>
          <Row label="Blur" desc="Softens the picture behind the panels.">
            <Slider value={home.settingsBgBlur ?? 6} min={0} max={40} fmt={px} onChange={(v) => set(['home', 'settingsBgBlur'], v)} />
          </Row>
        </div>
      )}
      {mode === 'photo' && (
        <div>
          <div class="st-photo-grid">
            {listed.photos.map((photo, i) => (
              <button
                type="button"
                key={photo.img}
                class={photo.img === listed.suggested ? 'st-photo lit' : 'st-photo'}
                style={{ animationDelay: `${i * 18}ms` }}
                title={`${photo.name} · photo by ${photo.author}`}
                onClick={() => set(['theme', 'backdrop'], photo.img)}
              >
                <img src={photoAddress(photo.img, 320)} alt="" loading="lazy" onError={(e) => e.currentTarget.classList.add('failed')} />
                <span>{photo.name}</span>
              </button>
            ))}
          </div>
          <p class="muted st-hint">{backdropCaption(suggested)}</p>
        </div>
      )}
    </div>
  );
}
