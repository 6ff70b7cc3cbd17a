// A picture, a solid colour or a gradient as the wallpaper, and the palette of a picture.

import { useEffect, useState } from 'preact/hooks';
import { api, chooseFile, errorText } from '../../../lib/api.js';
import { ColorField, Notice, Row, Slider } from '../../../lib/ui.js';
import { gradientPreview, paletteSteps } from '../../../lib/wallpapers.js';
import { forgetPalette, showPalette, usePalette } from '../wallpaper/palette.js';

const ignore = () => {};
const degrees = (v) => `${v}°`;

function PaletteCard({ palette, onUse }) {
  const clusters = Array.isArray(palette.clusters) ? palette.clusters : [];
  const suggested = palette.suggested ?? {};
  return (
    <div class="wp-palette st-card">
      <div class="wp-palette-strip">
        {clusters.map((c, i) => (
          <i
            key={i}
            style={{ background: c.hex, flexGrow: Number(c.weight) || 0 }}
            title={`${c.hex} · ${Math.round((Number(c.weight) || 0) * 100)}%`}
          />
        ))}
      </div>
      <div class="wp-palette-suggested">
        {Object.entries(suggested).map(([name, value]) => (
          <i key={name} class="wp-swatch" style={{ background: value }} title={`${name}: ${value}`} />
        ))}
      </div>
      <button type="button" class="btn small" onClick={onUse}>
        Use as theme colours
      </button>
    </div>
  );
}

export default function StaticWallpaper({ settings, setMany }) {
  const wall = settings.theme?.wallpaper ?? {};
  const palette = usePalette();
  const [error, setError] = useState('');
  useEffect(() => forgetPalette, []);
  const image = wall.kind === 'image' && wall.path ? wall.path : '';
  const angle = wall.gradientAngle ?? 135;

  const choose = async () => {
    setError('');
    try {
      const file = await chooseFile({
        title: 'Choose a wallpaper',
        filters: [{ name: 'Images', extensions: ['jpg', 'jpeg', 'png', 'webp', 'bmp'] }],
      });
      if (!file) return;
      await api.setWallpaperImage(file);
      setMany([
        [['theme', 'wallpaper', 'kind'], 'image'],
        [['theme', 'wallpaper', 'path'], file],
      ]);
      showPalette(await api.paletteOf(file));
    } catch (e) {
      setError(errorText(e));
    }
  };
  const generate = async (kind, from, to) => {
    setError('');
    try {
      const path = await api.setWallpaperGenerated(from, to, angle);
      setMany([
        [['theme', 'wallpaper', 'kind'], kind],
        [['theme', 'wallpaper', 'path'], path],
      ]);
    } catch (e) {
      setError(errorText(e));
    }
  };
  const field = (key) => (v) => setMany([[['theme', 'wallpaper', key], v]]);

  return (
    <div>
      {error && <Notice kind="error">{error}</Notice>}
      <Row label="Image" desc={image || 'Pick any image'}>
        <button type="button" class="btn small" onClick={choose}>
          Choose image…
        </button>
        {image && (
          <button type="button" class="btn small" onClick={() => api.paletteOf(image).then(showPalette, ignore)}>
            Palette from wallpaper
          </button>
        )}
      </Row>
      <Row label="Solid colour">
        <ColorField value={wall.color} onChange={field('color')} />
        <button type="button" class="btn small" data-apply="solid" onClick={() => generate('solid', wall.color, null)}>
          Apply
        </button>
      </Row>
      <Row label="Gradient">
        <ColorField value={wall.gradientFrom} onChange={field('gradientFrom')} />
        <ColorField value={wall.gradientTo} onChange={field('gradientTo')} />
        <button
          type="button"
          class="btn small"
          data-apply="gradient"
          onClick={() => generate('gradient', wall.gradientFrom, wall.gradientTo)}
        >
          Apply
        </button>
      </Row>
      <Row label="Gradient angle">
        <Slider value={angle} min={0} max={360} step={5} fmt={degrees} onChange={field('gradientAngle')} />
      </Row>
      <div class="wp-preview" style={{ background: gradientPreview(wall.gradientFrom, wall.gradientTo, angle) }} />
      {palette && <PaletteCard palette={palette} onUse={() => setMany(paletteSteps(palette))} />}
    </div>
  );
}
