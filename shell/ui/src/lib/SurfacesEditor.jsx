// The surfaces table: how each part of the shell is drawn, one row per part and one for all.

import { useEffect, useState } from 'preact/hooks';
import { api, surfaceNames } from './api.js';
import { k_liquid_everywhere, liquidEverywhere, surfaceStyles, surfacesWith } from './looks.js';
import { Select, Toggle } from './ui.js';
import { normaliseSurfaces, subscribe, surfaceLabels } from './useSettings.js';

function SurfaceRow({ label, surface, change, all = false }) {
  const set = (key) => (value) => change({ [key]: value });
  return (
    <tr class={all ? 'lk-surf-all' : undefined}>
      <th scope="row">{label}</th>
      <td>
        <Select value={surface.style} options={surfaceStyles} onChange={set('style')} />
      </td>
      <td class="lk-surf-tint">
        <input
          type="color"
          title="Tint colour"
          value={surface.tint || '#000000'}
          onInput={(e) => change({ tint: e.currentTarget.value })}
        />
        {surface.tint ? (
          <button type="button" class="btn ghost small" title="Use the theme background" onClick={() => change({ tint: '' })}>
            theme
          </button>
        ) : (
          <span class="muted">theme</span>
        )}
      </td>
      <td>
        <input
          type="range"
          min={0}
          max={1}
          step={0.01}
          value={surface.opacity}
          onInput={(e) => change({ opacity: Number(e.currentTarget.value) })}
        />
        <span class="mono">{Math.round(surface.opacity * 100)}%</span>
      </td>
      <td>
        <input
          type="range"
          min={0}
          max={40}
          step={1}
          value={surface.blur}
          onInput={(e) => change({ blur: Number(e.currentTarget.value) })}
        />
        <span class="mono">{surface.blur}px</span>
      </td>
      <td>
        <Toggle value={surface.glow} onChange={set('glow')} />
      </td>
    </tr>
  );
}

export function SurfacesEditor({ surfaces, change }) {
  const [effects, setEffects] = useState(null);
  useEffect(() => {
    let live = true;
    api.effects().then(
      (state) => live && setEffects(state),
      () => {},
    );
    const stop = subscribe('effects://changed', (state) => live && setEffects(state));
    return () => {
      live = false;
      stop();
    };
  }, []);
  const all = normaliseSurfaces(surfaces);
  const liquid = liquidEverywhere(all);
  const changeAll = (patch) => change(surfacesWith(all, patch));
  const changeOne = (name) => (patch) => change({ ...all, [name]: { ...all[name], ...patch } });
  return (
    <div class="lk-surfaces">
      {effects && effects.allowed === false && (
        <div class="notice warn">
          Windows “Transparency effects” are off or battery saver is on, so everything is drawn solid right now.
          Vyreshell never changes that setting.
        </div>
      )}
      <div class={liquid ? 'lk-liquid on' : 'lk-liquid'}>
        <div>
          <b>Liquid glass</b>
          <p class="muted">
            Clear, bright glass on everything: shining edges, a soft sheen that follows your mouse and panels that
            settle into place.
          </p>
        </div>
        <button type="button" class="btn" disabled={liquid} onClick={() => changeAll(k_liquid_everywhere)}>
          {liquid ? 'On everywhere' : 'Use everywhere'}
        </button>
      </div>
      <table class="lk-surf-table">
        <thead>
          <tr>
            <th>Part</th>
            <th>Style</th>
            <th>Tint</th>
            <th>Opacity</th>
            <th>Panel blur</th>
            <th>Glow</th>
          </tr>
        </thead>
        <tbody>
          <SurfaceRow label="Apply to all" surface={all.bar} change={changeAll} all />
          {surfaceNames.map((name) => (
            <SurfaceRow key={name} label={surfaceLabels[name]} surface={all[name]} change={changeOne(name)} />
          ))}
        </tbody>
      </table>
      <p class="muted lk-surf-note">
        Liquid glass is clear glass with bright edges and a sheen that follows your mouse. Glass and Mica blur what is
        behind the window; Frosted is a lighter blur; Clear is see-through without blur. Panel blur softens glass cards
        inside a window. Mica needs Windows 11.
      </p>
    </div>
  );
}

// The settings page's form of the same table.
export const SurfaceStyleEditor = ({ value, onChange }) => <SurfacesEditor surfaces={value} change={onChange} />;
