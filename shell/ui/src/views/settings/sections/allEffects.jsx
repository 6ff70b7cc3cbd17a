// The whole catalogue with a search and a kind filter.

import { Icon } from '../../../lib/icons.js';
import { k_kind_labels, matchEffects } from '../../../lib/lighting.js';
import { Chips } from '../controls.jsx';
import { canSend, chooseEffect, send, setLighting, useLighting } from '../lightingState.js';

export const desc = ({ settings }) => <AllEffectsDesc settings={settings} />;

function AllEffectsDesc({ settings }) {
  const s = useLighting(settings);
  return (
    <>
      {s.effects.length} effects: SignalRGB's built-ins, your own, and its online library (install library effects in
      SignalRGB before applying them).
    </>
  );
}

const k_filters = [['all', 'All'], ...Object.entries(k_kind_labels)];

function Card({ effect, s }) {
  const customise = () => {
    chooseEffect(effect.name);
    window.scrollTo?.({ top: 0, behavior: 'smooth' });
    document.querySelector('.st-main, .st-content')?.scrollTo?.({ top: 0, behavior: 'smooth' });
  };
  return (
    <div class={s.lastSent === effect.name ? 'rgb-card current' : 'rgb-card'} data-effect={effect.name}>
      <div class="rgb-card-pic">{effect.image ? <img src={effect.image} alt="" loading="lazy" /> : <Icon name="bolt" size={22} />}</div>
      <b>{effect.name}</b>
      <small class="muted">{effect.description || k_kind_labels[effect.kind] || ''}</small>
      <div class="rgb-card-foot">
        {effect.requiresPro && <span class="chip">Pro</span>}
        {effect.settings?.length > 0 && (
          <button type="button" class="btn small" onClick={customise}>
            Customise
          </button>
        )}
        <button
          type="button"
          class="btn small primary"
          disabled={!canSend(s) || effect.requiresPro}
          onClick={() => send(effect.name, effect.name)}
        >
          {s.sending === effect.name ? 'Sending…' : 'Apply'}
        </button>
      </div>
    </div>
  );
}

export default function AllEffects({ settings }) {
  const s = useLighting(settings);
  const shown = matchEffects(s.effects, s.search, s.kind);
  return (
    <div class="rgb-all">
      <input
        type="search"
        class="st-input rgb-search"
        placeholder="Search effects (rain, audio, wave…)"
        value={s.search}
        onInput={(e) => setLighting({ search: e.currentTarget.value })}
      />
      <Chips value={s.kind} options={k_filters} onChange={(kind) => setLighting({ kind })} />
      {shown.length ? (
        <div class="rgb-grid">
          {shown.map((e, i) => (
            <Card key={`${e.kind}:${e.name}:${i}`} effect={e} s={s} />
          ))}
        </div>
      ) : (
        <p class="muted">No effects match.</p>
      )}
    </div>
  );
}
