// Startup: what the browser opens when it starts, and what the Home button opens.
import { useState } from 'preact/hooks';
import { homeValue, openTabPages, startupPage, withValue } from '../../lib/settingsView.js';
import { Segmented, TextField } from './controls.jsx';

const k_modes = [
  ['restore', 'Last session'],
  ['newtab', 'A new tab'],
  ['pages', 'Specific pages'],
];

function Pages({ pages, save, tabs }) {
  const [text, setText] = useState('');
  const add = () => {
    const page = startupPage(text);
    if (!page) return;
    save([...pages, page]);
    setText('');
  };
  return (
    <div class="startup-pages" data-block="pages">
      <ul class="page-list">
        {pages.map((p, i) => (
          <li key={i}>
            <span class="page-url">{p}</span>
            <button type="button" class="set-button" aria-label={`Delete ${p}`} onClick={() => save(pages.filter((_, j) => j !== i))}>
              Delete
            </button>
          </li>
        ))}
      </ul>
      <form
        class="set-actions"
        onSubmit={(e) => {
          e.preventDefault();
          add();
        }}
      >
        <input type="text" class="set-text" aria-label="Add a page" placeholder="Add a page" value={text} spellcheck={false} onInput={(e) => setText(e.currentTarget.value)} />
        <button type="submit" class="set-button">
          Add
        </button>
        <button type="button" class="set-button" onClick={() => save(openTabPages(tabs))}>
          Use open tabs
        </button>
      </form>
    </div>
  );
}

export default function StartupSection({ settings, set, tabs = [] }) {
  const st = settings.startup;
  const put = (key, value) => set(withValue(settings, ['startup', key], value));
  return (
    <div class="set-body" data-section="startup">
      <section class="set-card" data-block="open">
        <h3>When Vyrebrowser starts</h3>
        <Segmented
          label="Open"
          k="startup.mode"
          note={st.mode === 'restore' ? 'Restored tabs load when you first open them, so startup stays quick.' : ''}
          options={k_modes}
          value={st.mode}
          onChange={(v) => put('mode', v)}
        />
        {st.mode === 'pages' && <Pages pages={st.pages} tabs={tabs} save={(pages) => put('pages', pages)} />}
      </section>
      <section class="set-card" data-block="home">
        <h3>Home page</h3>
        <TextField label="Home button opens" k="home" note="vyre://newtab is the new-tab page." value={settings.home} onCommit={(v) => set({ ...settings, home: homeValue(v) })} />
      </section>
    </div>
  );
}
