// The look editor: a copy of one look, edited in the page and stored only on Save.

import { useEffect, useState } from 'preact/hooks';
import { api, chooseFile, errorText, fileUrl } from '../../lib/api.js';
import { Credit, Preview, SurfacesEditor } from '../../lib/lookParts.js';
import {
  chooseFilter,
  colourFields,
  cssUrl,
  editorHeading,
  filterChoices,
  palettePicture,
  suggestedColours,
  wallpaperSources,
  withTheme,
  withThemeWallpaper,
  withWallpaper,
} from '../../lib/looks.js';
import { ColorField, Notice, Row, Select, Slider } from '../../lib/ui.js';
import { fontChoices } from '../../lib/useSettings.js';

function EngineItems({ list, wallpaper, pick }) {
  if (list === 'reading') return <p class="muted">Reading your Wallpaper Engine library…</p>;
  if (!list?.installed) return <p class="muted">Wallpaper Engine isn't installed, so there is nothing to show here.</p>;
  const items = Array.isArray(list.items) ? list.items : [];
  return (
    <div class="lk-engine-grid">
      {items.map((item) => (
        <button
          key={item.id}
          type="button"
          class={item.id === wallpaper.engineId ? 'lk-engine on' : 'lk-engine'}
          title={`${item.title} (${item.kind})`}
          onClick={() => pick(item)}
        >
          {item.thumb ? (
            <span class="lk-engine-thumb" style={{ backgroundImage: cssUrl(fileUrl(item.thumb)) }} />
          ) : (
            <span class="lk-dot" />
          )}
          <b>{item.title}</b>
          <small class="muted">
            {item.kind === 'video' ? 'plays in Vyreshell' : `${item.kind}: opens in Wallpaper Engine`}
          </small>
        </button>
      ))}
    </div>
  );
}

export function LookEditor({ look: initial, close, saved }) {
  const [look, setLook] = useState(initial);
  const [error, setError] = useState('');
  const [engine, setEngine] = useState(null);
  const [searching, setSearching] = useState(false);
  const [busy, setBusy] = useState(false);
  const wallpaper = look.wallpaper ?? {};
  const theme = look.theme ?? {};
  const own = theme.wallpaper ?? {};
  const heading = editorHeading(initial);

  const setTheme = (patch) => setLook((l) => withTheme(l, patch));
  const setWall = (patch) => setLook((l) => withWallpaper(l, patch));
  const setOwnWall = (patch) => setLook((l) => withThemeWallpaper(l, patch));

  const readEngine = () => {
    if (engine !== null) return;
    setEngine('reading');
    api.weList().then(
      (list) => setEngine(list && typeof list === 'object' ? list : { installed: false, items: [] }),
      () => setEngine({ installed: false, items: [] }),
    );
  };
  // A look that already plays a Wallpaper Engine project shows the library from the start.
  useEffect(() => {
    if (initial.wallpaper?.source === 'engine') readEngine();
  }, []);
  const setSource = (source) => {
    setWall({ source });
    if (source === 'engine') readEngine();
  };

  const find = async () => {
    setSearching(true);
    setError('');
    try {
      const card = await api.lookResolve(look, true);
      setLook((l) => withWallpaper(l, { card }));
    } catch (e) {
      setError(errorText(e));
    } finally {
      setSearching(false);
    }
  };

  const chooseImage = async () => {
    try {
      const path = await chooseFile({ filters: [{ name: 'Images', extensions: ['jpg', 'jpeg', 'png', 'webp', 'bmp'] }] });
      if (path) setWall({ path });
    } catch (e) {
      setError(errorText(e));
    }
  };

  const fromWallpaper = async () => {
    const path = palettePicture(look);
    if (!path) {
      setError('Pick a wallpaper first.');
      return;
    }
    try {
      const palette = await api.paletteOf(path);
      setTheme(suggestedColours(palette?.suggested));
      setError('');
    } catch (e) {
      setError(errorText(e));
    }
  };

  const save = async (andApply) => {
    if (busy) return;
    setBusy(true);
    setError('');
    try {
      const stored = await api.lookSave({ ...look, theme: { ...theme, name: look.name } });
      saved(stored, andApply);
    } catch (e) {
      setError(errorText(e));
      setBusy(false);
    }
  };

  const filter = wallpaper.filter && typeof wallpaper.filter === 'object' ? wallpaper.filter : null;
  const kind = filter?.kind || 'none';
  return (
    <div class="modal-backdrop lk-editor-backdrop" onClick={(e) => e.target === e.currentTarget && close()}>
      <div class="modal lk-editor" role="dialog" aria-modal="true" aria-label={heading}>
        <h3>{heading}</h3>
        <div class="lk-editor-preview">
          <Preview look={look} finding={searching} />
          <Credit wallpaper={wallpaper} />
        </div>
        <div class="lk-editor-body">
          <Row label="Name">
            <input
              type="text"
              class="lk-name"
              maxLength={40}
              value={look.name}
              onInput={(e) => {
                const name = e.currentTarget.value;
                setLook((l) => ({ ...l, name, theme: { ...(l.theme ?? {}), name } }));
              }}
            />
          </Row>
          <Row label="Wallpaper">
            <div class="lk-source-chips">
              {wallpaperSources.map(([value, label]) => (
                <button
                  key={value}
                  type="button"
                  class={wallpaper.source === value ? 'lk-chip on' : 'lk-chip'}
                  aria-pressed={wallpaper.source === value ? 'true' : 'false'}
                  onClick={() => setSource(value)}
                >
                  {label}
                </button>
              ))}
            </div>
          </Row>
          {wallpaper.source === 'browser' && (
            <Row label="Search" desc="Matched to the accent colour, safe for work, at your screen resolution">
              <input
                type="text"
                placeholder="e.g. mountains, city, space"
                value={wallpaper.keywords ?? ''}
                onInput={(e) => setWall({ keywords: e.currentTarget.value, card: null })}
              />
              <button type="button" class="btn small" disabled={searching} onClick={find}>
                {searching ? 'Finding…' : wallpaper.card ? 'Another' : 'Find'}
              </button>
            </Row>
          )}
          {wallpaper.source === 'engine' && (
            <EngineItems
              list={engine === null ? 'reading' : engine}
              wallpaper={wallpaper}
              pick={(item) => setWall({ engineId: item.id, path: item.thumb })}
            />
          )}
          {wallpaper.source === 'image' && (
            <Row label="Image" desc={wallpaper.path || 'none chosen'}>
              <button type="button" class="btn small" onClick={chooseImage}>
                Choose…
              </button>
            </Row>
          )}
          {(wallpaper.source === 'browser' || wallpaper.source === 'image') && (
            <Row
              label="Filter"
              desc="Tones the photo to match the look. A filtered copy is made on Apply; the original image is never changed."
            >
              <Select value={kind} options={filterChoices} onChange={(v) => setWall({ filter: chooseFilter(wallpaper, v) })} />
              {kind !== 'none' && (
                <Slider
                  value={filter?.strength ?? 0.6}
                  min={0.1}
                  max={1}
                  step={0.05}
                  fmt={(v) => `${Math.round(v * 100)}%`}
                  onChange={(v) => setWall({ filter: { kind, strength: v } })}
                />
              )}
            </Row>
          )}
          {wallpaper.source === 'solid' && (
            <Row label="Colour">
              <ColorField value={own.color || '#0f1014'} onChange={(v) => setOwnWall({ color: v })} />
            </Row>
          )}
          {wallpaper.source === 'gradient' && (
            <>
              <Row label="From">
                <ColorField value={own.gradientFrom || '#0f1014'} onChange={(v) => setOwnWall({ gradientFrom: v })} />
              </Row>
              <Row label="To">
                <ColorField value={own.gradientTo || '#1793d1'} onChange={(v) => setOwnWall({ gradientTo: v })} />
              </Row>
              <Row label="Angle">
                <Slider
                  value={own.gradientAngle ?? 135}
                  min={0}
                  max={360}
                  fmt={(v) => `${v}°`}
                  onChange={(v) => setOwnWall({ gradientAngle: v })}
                />
              </Row>
            </>
          )}
          <div class="lk-editor-group">
            <h4>Colours</h4>
            <button type="button" class="btn small" onClick={fromWallpaper}>
              Palette from wallpaper
            </button>
          </div>
          {colourFields.map(([key, label]) => (
            <Row key={key} label={label}>
              <ColorField value={theme[key] || '#000000'} onChange={(v) => setTheme({ [key]: v })} />
            </Row>
          ))}
          <div class="lk-editor-group">
            <h4>Fonts &amp; shape</h4>
          </div>
          <Row label="Interface font">
            <Select value={theme.font} options={fontChoices} onChange={(v) => setTheme({ font: v })} />
          </Row>
          <Row label="Monospace font">
            <Select value={theme.monoFont} options={fontChoices} onChange={(v) => setTheme({ monoFont: v })} />
          </Row>
          <Row label="Corner radius">
            <Slider value={theme.radius ?? 8} min={0} max={20} fmt={(v) => `${v}px`} onChange={(v) => setTheme({ radius: v })} />
          </Row>
          <Row label="Animation speed">
            <Slider
              value={theme.animationMs ?? 160}
              min={0}
              max={400}
              step={10}
              fmt={(v) => (v ? `${v}ms` : 'off')}
              onChange={(v) => setTheme({ animationMs: v })}
            />
          </Row>
          <div class="lk-editor-group">
            <h4>Surfaces</h4>
          </div>
          <SurfacesEditor surfaces={theme.surfaces} change={(surfaces) => setTheme({ surfaces })} />
          {error && <Notice kind="error">{error}</Notice>}
        </div>
        <div class="modal-actions">
          <button type="button" class="btn" onClick={close}>
            Cancel
          </button>
          <button type="button" class="btn" disabled={busy} onClick={() => save(false)}>
            Save
          </button>
          <button type="button" class="btn primary" disabled={busy} onClick={() => save(true)}>
            Save &amp; apply
          </button>
        </div>
      </div>
    </div>
  );
}
