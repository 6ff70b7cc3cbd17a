// The page's own pages shown in the content area: settings (its privacy section), the bookmarks
// page and the to-do card of the new-tab page.
import { useEffect, useState } from 'preact/hooks';
import * as api from '../lib/api.js';
import { listsLine, rulesLine } from '../lib/blocker.js';
import { addTodo, listedBookmarks, moveBookmark, removeBookmark, removeTodo, shortUrl, toggleTodo } from '../lib/bookmarks.js';

function Switch({ label, note, checked, onChange }) {
  return (
    <label class="set-row">
      <span>
        {label}
        {note && <small>{note}</small>}
      </span>
      <input type="checkbox" role="switch" checked={checked} onChange={(e) => onChange(e.currentTarget.checked)} />
    </label>
  );
}

const k_strengths = [
  ['off', 'Off'],
  ['basic', 'Trackers'],
  ['balanced', 'Balanced'],
  ['strict', 'Strict'],
];
const k_clear_kinds = [
  ['cookies', 'Cookies and site data'],
  ['cache', 'Cache'],
  ['history', 'History'],
  ['downloads', 'Download list'],
  ['passwords', 'Saved passwords'],
  ['autofill', 'Autofill data'],
];

// `message` is the section's one status line, shared with the list download.
function ClearNow({ message, setMessage }) {
  const [kinds, setKinds] = useState({ cache: true });
  const [running, setRunning] = useState(false);
  const picked = Object.keys(kinds).filter((k) => kinds[k]);
  const run = () => {
    setRunning(true);
    setMessage('');
    api
      .clearData(picked)
      .then(() => setMessage('Cleared.'), (e) => setMessage(String(e)))
      .finally(() => setRunning(false));
  };
  return (
    <section class="set-card" data-block="clear-now">
      <h3>Clear browsing data now</h3>
      {k_clear_kinds.map(([k, label]) => (
        <label class="set-check" key={k}>
          <input type="checkbox" data-kind={k} checked={!!kinds[k]} onChange={(e) => setKinds({ ...kinds, [k]: e.currentTarget.checked })} />
          {label}
        </label>
      ))}
      <div class="set-actions">
        <button type="button" class="primary" disabled={!picked.length || running} onClick={run}>
          {running ? 'Clearing…' : 'Clear now'}
        </button>
        {message && <span class="set-message">{message}</span>}
      </div>
    </section>
  );
}

function PrivacySection({ settings, set, blocker, setBlocker }) {
  const p = settings.privacy;
  const onExit = p.clearOnExit || {};
  const [message, setMessage] = useState('');
  const [updating, setUpdating] = useState(false);
  const setExit = (k, v) => set({ ...settings, privacy: { ...p, clearOnExit: { ...onExit, [k]: v } } });
  const setPrivacy = (k, v) => set({ ...settings, privacy: { ...p, [k]: v } });
  const info = () => api.blockerInfo().then(setBlocker, () => {});
  useEffect(() => {
    info();
  }, []);
  // The count is asked once the store has rebuilt the rules for the new level.
  const setStrength = (v) => Promise.resolve(setPrivacy('blocker', v)).then(info);
  const updateLists = () => {
    setMessage('');
    setUpdating(true);
    api
      .blockerUpdate()
      .then(
        (b) => {
          setBlocker(b);
          setMessage('Lists updated.');
        },
        (e) => setMessage(String(e)),
      )
      .finally(() => setUpdating(false));
  };
  return (
    <div class="set-body" data-section="privacy">
      <section class="set-card">
        <h3>Ad &amp; tracker blocker</h3>
        <p class="set-note">
          Blocks requests to known ad and tracking servers (EasyList-style rules). It only touches ads and trackers: school or workplace filters,
          monitoring and their block pages are never blocked.
        </p>
        <div class="set-row">
          <span>
            Strength
            <small class="blocker-rules">{rulesLine(blocker.rules)}</small>
          </span>
          <div class="seg" role="radiogroup" aria-label="Strength">
            {k_strengths.map(([v, label]) => (
              <button type="button" key={v} data-strength={v} class={p.blocker === v ? 'on' : ''} onClick={() => setStrength(v)}>
                {label}
              </button>
            ))}
          </div>
        </div>
        <p class="set-note">
          Trackers blocks analytics and tracking only. Balanced also blocks ad networks. Strict adds the full EasyList and EasyPrivacy lists
          (download them below); some sites may break, and you can switch the blocker off per site from the shield.
        </p>
        {p.blocker === 'strict' && (
          <div class="set-row" data-block="lists">
            <span>
              EasyList + EasyPrivacy
              <small>{listsLine(blocker.listsUpdated)}</small>
            </span>
            <button type="button" disabled={updating} onClick={updateLists}>
              {updating ? 'Downloading…' : 'Download / update lists'}
            </button>
          </div>
        )}
      </section>
      <section class="set-card">
        <h3>Privacy</h3>
        <Switch label="Send Do Not Track" note="Asks sites not to track you (DNT and Global Privacy Control). Sites may ignore it." checked={p.dnt} onChange={(v) => setPrivacy('dnt', v)} />
        <Switch
          label="HTTPS-only mode"
          note="Upgrades every site to a secure connection; if a site can't do HTTPS you're asked first."
          checked={p.httpsOnly}
          onChange={(v) => setPrivacy('httpsOnly', v)}
        />
      </section>
      <section class="set-card" data-block="clear-on-exit">
        <h3>Clear when Vyrebrowser closes</h3>
        <Switch label="Cookies and site data" note="Signs you out of sites." checked={!!onExit.cookies} onChange={(v) => setExit('cookies', v)} />
        <Switch label="Cached images and files" checked={!!onExit.cache} onChange={(v) => setExit('cache', v)} />
        <Switch label="Browsing history" checked={!!onExit.history} onChange={(v) => setExit('history', v)} />
        <Switch label="Download list" checked={!!onExit.downloads} onChange={(v) => setExit('downloads', v)} />
      </section>
      <ClearNow message={message} setMessage={setMessage} />
    </div>
  );
}

const k_sections = [['privacy', 'Privacy & blocker']];

export function SettingsPage({ url, settings, set, version, blocker, setBlocker }) {
  const wanted = (url.split('#')[1] || '').trim();
  const [section, setSection] = useState(k_sections.some(([id]) => id === wanted) ? wanted : k_sections[0][0]);
  useEffect(() => {
    if (k_sections.some(([id]) => id === wanted)) setSection(wanted);
  }, [wanted]);
  return (
    <section class="internal settings-page">
      <nav class="set-nav">
        {k_sections.map(([id, title]) => (
          <button type="button" key={id} class={section === id ? 'on' : ''} onClick={() => setSection(id)}>
            {title}
          </button>
        ))}
        <small>Changes apply instantly.</small>
      </nav>
      <div class="set-main">
        <h2>{k_sections.find(([id]) => id === section)[1]}</h2>
        {section === 'privacy' && <PrivacySection settings={settings} set={set} blocker={blocker} setBlocker={setBlocker} />}
        <footer class="set-foot">Vyrebrowser {version}</footer>
      </div>
    </section>
  );
}

export function BookmarksPage({ bookmarks, save, open }) {
  const [folder, setFolder] = useState('Bar');
  const [search, setSearch] = useState('');
  const list = listedBookmarks(bookmarks, folder, search);
  return (
    <section class="internal bookmarks-page">
      <header class="bm-head">
        <h2>Bookmarks</h2>
        <input placeholder="Search bookmarks" value={search} onInput={(e) => setSearch(e.currentTarget.value)} />
      </header>
      <div class="bm-columns">
        <nav class="bm-folders">
          {bookmarks.folders.map((f) => (
            <button
              type="button"
              key={f}
              class={!search && f === folder ? 'on' : ''}
              onClick={() => {
                setFolder(f);
                setSearch('');
              }}
            >
              {f === 'Bar' ? 'Bookmarks bar' : f} <small>{bookmarks.items.filter((b) => b.folder === f).length}</small>
            </button>
          ))}
        </nav>
        <ul class="bm-list">
          {!list.length && <li class="bm-empty">{search.trim() ? 'No matches.' : 'No bookmarks here yet. Star a page to add it.'}</li>}
          {list.map((b) => (
            <li class="bm-item" key={b.id}>
              <button type="button" class="bm-open" onClick={() => open(b.url)}>
                <b>{b.title}</b> <small>{shortUrl(b.url)}</small>
              </button>
              <button type="button" aria-label="Move up" onClick={() => save(moveBookmark(bookmarks, b.id, -1))}>
                ↑
              </button>
              <button type="button" aria-label="Move down" onClick={() => save(moveBookmark(bookmarks, b.id, 1))}>
                ↓
              </button>
              <button type="button" onClick={() => save(removeBookmark(bookmarks, b.id))}>
                Delete
              </button>
            </li>
          ))}
        </ul>
      </div>
    </section>
  );
}

export function TodoCard({ todo, save }) {
  const [text, setText] = useState('');
  return (
    <div class="nt-card nt-todo">
      <h3>To-do</h3>
      <ul>
        {todo.items.map((x) => (
          <li key={x.id} class={x.done ? 'done' : ''}>
            <input type="checkbox" checked={x.done} onChange={() => save(toggleTodo(todo, x.id))} aria-label={x.text} />
            <span>{x.text}</span>
            <button type="button" aria-label="Remove" onClick={() => save(removeTodo(todo, x.id))}>
              ×
            </button>
          </li>
        ))}
      </ul>
      <input
        placeholder="Add a task…"
        value={text}
        onInput={(e) => setText(e.currentTarget.value)}
        onKeyDown={(e) => {
          if (e.key !== 'Enter') return;
          save(addTodo(todo, text));
          setText('');
        }}
      />
    </div>
  );
}
