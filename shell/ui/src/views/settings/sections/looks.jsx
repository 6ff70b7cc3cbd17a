// The Looks tab's gallery: put a look on with a timed undo, and star the quick looks.

import { useEffect, useRef, useState } from 'preact/hooks';
import { api, errorText } from '../../../lib/api.js';
import { Icon } from '../../../lib/icons.js';
import { SaveLookButton } from '../../../lib/lookParts.js';
import { cssFilter, lookLine, wallUrl } from '../../../lib/looks.js';
import { randomOtherLook, toggleItem } from '../../../lib/quickLooks.js';
import { Notice } from '../../../lib/ui.js';

export const desc =
  'A look is everything at once: colours, wallpaper, lighting, widgets and their layout, bar and dock. Star the ones you like to keep them in the control centre.';

const k_undo_ms = 10000;
const ignore = () => {};

// Beside its look's button, not in it: starring never applies the look.
function Star({ on, toggle }) {
  return (
    <button
      type="button"
      class={on ? 'st-lk-star on' : 'st-lk-star'}
      aria-pressed={on ? 'true' : 'false'}
      title={on ? "Starred: in the control centre's quick looks" : "Star: add to the control centre's quick looks"}
      onClick={toggle}
    >
      <Icon name="star" size={14} />
    </button>
  );
}

export default function Looks({ settings, set }) {
  const [looks, setLooks] = useState([]);
  const [applying, setApplying] = useState('');
  const [notice, setNotice] = useState(null);
  const timer = useRef(0);
  const live = useRef(true);
  useEffect(() => {
    live.current = true;
    api.looks().then(
      (list) => live.current && setLooks(Array.isArray(list) ? list : []),
      (e) => live.current && setNotice({ kind: 'error', text: errorText(e) }),
    );
    return () => {
      live.current = false;
      clearTimeout(timer.current);
    };
  }, []);
  const current = settings.theme?.name;
  const starred = Array.isArray(settings.starredLooks) ? settings.starredLooks : [];

  const apply = async (look) => {
    if (!look || applying) return;
    setApplying(look.id);
    try {
      const undo = await api.lookApply(look);
      if (!live.current) return;
      clearTimeout(timer.current);
      setNotice({ kind: 'ok', name: look.name, undo });
      timer.current = setTimeout(() => live.current && setNotice(null), k_undo_ms);
    } catch (e) {
      if (live.current) setNotice({ kind: 'error', text: errorText(e) });
    } finally {
      if (live.current) setApplying('');
    }
  };
  const undo = async (e) => {
    e.preventDefault();
    try {
      await api.lookUndo(notice.undo);
      if (!live.current) return;
      clearTimeout(timer.current);
      setNotice(null);
    } catch {
      // The notice stays, so the user can try again while it lasts.
    }
  };

  return (
    <div class="st-looks">
      <div class="st-actions-row">
        <button
          type="button"
          class="btn"
          title="Put on a random look"
          disabled={!!applying || !looks.length}
          onClick={() => apply(randomOtherLook(looks, current))}
        >
          <Icon name="shuffle" size={14} /> Surprise me
        </button>
        <SaveLookButton small />
        <button type="button" class="btn" onClick={() => api.openPresets().catch(ignore)}>
          Full-screen slider
        </button>
        <button type="button" class="btn" onClick={() => api.openLooks().catch(ignore)}>
          Open Looks
        </button>
      </div>
      {notice?.kind === 'error' && <Notice kind="error">{notice.text}</Notice>}
      {notice?.kind === 'ok' && (
        <Notice kind="ok">
          Applied “{notice.name}”.{' '}
          <a href="#" onClick={undo}>
            Undo
          </a>
        </Notice>
      )}
      <div class="st-lk-grid">
        {looks.map((look) => {
          const solid = look.wallpaper?.source === 'solid';
          const swatch = solid ? look.theme?.background : wallUrl(look.wallpaper, look.theme, look.thumb, 480);
          return (
            <div key={look.id} class={look.name === current ? 'st-lk on' : 'st-lk'} data-look={look.id}>
              <button type="button" class="st-lk-card" disabled={!!applying} onClick={() => apply(look)}>
                <span
                  class="st-lk-swatch"
                  style={{
                    background: swatch,
                    backgroundColor: look.theme?.background,
                    filter: cssFilter(look.wallpaper?.filter) || undefined,
                  }}
                >
                  <i style={{ background: look.theme?.accent }} />
                </span>
                <span class="st-lk-name">{look.name}</span>
                <small class="muted">{applying === look.id ? 'Applying…' : lookLine(look)}</small>
              </button>
              <Star on={starred.includes(look.id)} toggle={() => set(['starredLooks'], toggleItem(starred, look.id))} />
            </div>
          );
        })}
      </div>
    </div>
  );
}
