// The page's own pages shown in the content area: the bookmarks page and the to-do card of the
// new-tab page. The settings page is in settings/.
import { useState } from 'preact/hooks';
import { addTodo, listedBookmarks, moveBookmark, removeBookmark, removeTodo, shortUrl, toggleTodo } from '../lib/bookmarks.js';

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
