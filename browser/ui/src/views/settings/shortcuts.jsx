// Keyboard shortcuts: one key box per action; the keys pressed in a box become its shortcut.
import { useState } from 'preact/hooks';
import { k_default_shortcuts } from '../../lib/settings.js';
import { alsoUsedBy, k_shortcut_labels, keyBoxPress } from '../../lib/shortcuts.js';

function KeyBox({ keys, onKeys }) {
  const [listening, setListening] = useState(false);
  // The page's own shortcuts listen on the window; a key pressed here never reaches them.
  const onKeyDown = (e) => {
    e.preventDefault();
    e.stopPropagation();
    const r = keyBoxPress(e);
    if (r.kind === 'cancel') e.currentTarget.blur();
    else if (r.kind === 'clear') onKeys('');
    else if (r.kind === 'set') {
      onKeys(r.keys);
      e.currentTarget.blur();
    }
  };
  return (
    <span class={`set-keybox${listening ? ' listening' : ''}`} role="button" tabIndex={0} onFocus={() => setListening(true)}
      onBlur={() => setListening(false)} onKeyDown={onKeyDown}>
      {listening ? 'Press keys…' : keys || '—'}
    </span>
  );
}

export default function ShortcutsSection({ settings, set }) {
  const table = settings.shortcuts || {};
  const setKeys = (action, keys) => set({ ...settings, shortcuts: { ...table, [action]: keys } });
  return (
    <div class="set-body" data-section="shortcuts">
      <section class="set-card">
        <div class="set-site-head">
          <p class="set-note">
            Click a shortcut and press the new keys. Backspace clears it, Esc cancels. They work in web pages too. Fixed: Ctrl+1…9 pick tabs,
            Ctrl+PageUp/PageDown switch tabs, Ctrl+F finds in the page.
          </p>
          <button type="button" onClick={() => set({ ...settings, shortcuts: { ...k_default_shortcuts } })}>
            Restore defaults
          </button>
        </div>
        {k_shortcut_labels.map(([action, label]) => {
          const other = alsoUsedBy(table, action);
          return (
            <div class="set-row" data-action={action} key={action}>
              <span>
                {label}
                {other && <small class="set-conflict">Also used by “{other}”</small>}
              </span>
              <KeyBox keys={table[action] || ''} onKeys={(keys) => setKeys(action, keys)} />
            </div>
          );
        })}
      </section>
    </div>
  );
}
