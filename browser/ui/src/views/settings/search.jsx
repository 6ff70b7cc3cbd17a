// Search: the engine the address bar searches with, history suggestions and keyword searches.
import { customSearchNote, withValue } from '../../lib/settingsView.js';
import { Select, Switch, TextField, TextInput } from './controls.jsx';

const k_engines = [
  ['google', 'Google'],
  ['bing', 'Bing'],
  ['duckduckgo', 'DuckDuckGo'],
  ['brave', 'Brave Search'],
  ['custom', 'Custom…'],
];

function Keywords({ keywords, save }) {
  const edit = (i, key, value) => save(keywords.map((k, j) => (j === i ? { ...k, [key]: value } : k)));
  return (
    <>
      <ul class="kw-list">
        {keywords.map((k, i) => (
          // Rows are keyed by place: a key may be empty or typed twice while being edited.
          <li class="kw-row" key={i} data-keyword={k.key}>
            <TextInput class="set-text kw-key" label="Keyword" placeholder="key" value={k.key} onCommit={(v) => edit(i, 'key', v.trim())} />
            <TextInput class="set-text kw-name" label="Name" placeholder="Name" value={k.name} onCommit={(v) => edit(i, 'name', v)} />
            <TextInput class="set-text kw-url" label="Search address" placeholder="https://…%s" value={k.url} onCommit={(v) => edit(i, 'url', v)} />
            <button type="button" class="set-button" aria-label={`Delete ${k.key || 'keyword'}`} onClick={() => save(keywords.filter((_, j) => j !== i))}>
              Delete
            </button>
          </li>
        ))}
      </ul>
      <div class="set-actions">
        <button type="button" class="set-button" onClick={() => save([...keywords, { key: '', name: '', url: 'https://' }])}>
          Add keyword
        </button>
      </div>
    </>
  );
}

export default function SearchSection({ settings, set }) {
  const s = settings.search;
  const put = (key, value) => set(withValue(settings, ['search', key], value));
  return (
    <div class="set-body" data-section="search">
      <section class="set-card" data-block="engine">
        <h3>Search engine</h3>
        <Select label="Engine" k="search.engine" options={k_engines} value={s.engine} onChange={(v) => put('engine', v)} />
        {s.engine === 'custom' && (
          <TextField label="Custom search URL" k="search.custom" note={customSearchNote(s.custom)} value={s.custom} placeholder="https://example.com/search?q=%s" onCommit={(v) => put('custom', v)} />
        )}
        <Switch
          label="Suggestions from history"
          k="search.suggestions"
          note="Matching pages you've visited appear under the address bar. Nothing is sent online."
          checked={s.suggestions}
          onChange={(v) => put('suggestions', v)}
        />
      </section>
      <section class="set-card" data-block="keywords">
        <h3>Keyword shortcuts</h3>
        <p class="set-note">Type the keyword and a space in the address bar, e.g. “yt cats” searches YouTube. Start with ? to always search, e.g. “? node.js”.</p>
        <Keywords keywords={s.keywords} save={(list) => put('keywords', list)} />
      </section>
    </div>
  );
}
