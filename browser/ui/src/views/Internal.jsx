// The page's own pages shown in the content area: the bookmarks page and the to-do card of the
// new-tab page. The settings page is in settings/.
import { useState } from 'preact/hooks';
import {
  addBookmark,
  addFolder,
  addTodo,
  deleteFolder,
  dropBookmark,
  folderLabel,
  k_fixed_folders,
  listedBookmarks,
  moveBookmark,
  moveToFolder,
  removeBookmark,
  removeTodo,
  saveBookmark,
  shortUrl,
  toggleTodo,
} from '../lib/bookmarks.js';

const k_bm_type = 'vyre/bm';
const dragged = (e) => (e.dataTransfer.types.includes(k_bm_type) ? e.dataTransfer.getData(k_bm_type) : '');

// Lets a bookmark be dropped on the element: marks it while one is over it.
function dropTarget(onDrop) {
  return {
    onDragOver: (e) => {
      if (!e.dataTransfer.types.includes(k_bm_type)) return;
      e.preventDefault();
      e.dataTransfer.dropEffect = 'move';
      e.currentTarget.classList.add('drop-target');
    },
    onDragLeave: (e) => e.currentTarget.classList.remove('drop-target'),
    onDrop: (e) => {
      e.currentTarget.classList.remove('drop-target');
      const id = dragged(e);
      if (!id) return;
      e.preventDefault();
      onDrop(id);
    },
  };
}

function BookmarkForm({ bm, folders, onSave, onCancel }) {
  const [title, setTitle] = useState(bm.title);
  const [url, setUrl] = useState(bm.url);
  const [folder, setFolder] = useState(bm.folder);
  return (
    <form
      class="bm-edit"
      onSubmit={(e) => {
        e.preventDefault();
        if (url.trim()) onSave({ ...bm, title, url: url.trim(), folder });
      }}
      onKeyDown={(e) => e.key === 'Escape' && onCancel()}
    >
      <label>
        Name
        <input value={title} onInput={(e) => setTitle(e.currentTarget.value)} autofocus />
      </label>
      <label>
        URL
        <input value={url} onInput={(e) => setUrl(e.currentTarget.value)} spellcheck={false} />
      </label>
      <label>
        Folder
        <select value={folder} onChange={(e) => setFolder(e.currentTarget.value)}>
          {folders.map((f) => (
            <option key={f} value={f}>
              {folderLabel(f)}
            </option>
          ))}
        </select>
      </label>
      <div class="bm-edit-buttons">
        <button type="button" onClick={onCancel}>
          Cancel
        </button>
        <button type="submit" class="primary" disabled={!url.trim()}>
          Save
        </button>
      </div>
    </form>
  );
}

function BookmarkIcon({ bm }) {
  if (bm.icon) return <img class="bm-icon" src={bm.icon} alt="" draggable={false} />;
  const letter = (bm.title || shortUrl(bm.url) || '?').trim().slice(0, 1).toUpperCase();
  return (
    <span class="bm-icon bm-letter" aria-hidden="true">
      {letter}
    </span>
  );
}

export function BookmarksPage({ bookmarks, save, open }) {
  const [folder, setFolder] = useState('Bar');
  const [search, setSearch] = useState('');
  const [editing, setEditing] = useState(null);
  const [newFolder, setNewFolder] = useState('');
  const shown = bookmarks.folders.includes(folder) ? folder : bookmarks.folders[0];
  const list = listedBookmarks(bookmarks, shown, search);
  const choose = (f) => {
    setFolder(f);
    setSearch('');
  };
  return (
    <section class="internal bookmarks-page">
      <header class="bm-head">
        <h2>Bookmarks</h2>
        <input type="search" placeholder="Search bookmarks" aria-label="Search bookmarks" value={search} onInput={(e) => setSearch(e.currentTarget.value)} />
        <button
          type="button"
          class="primary"
          onClick={() => {
            const next = addBookmark(bookmarks, shown);
            save(next);
            setSearch('');
            setEditing(next.items[next.items.length - 1].id);
          }}
        >
          Add
        </button>
      </header>
      <div class="bm-columns">
        <nav class="bm-folders">
          {bookmarks.folders.map((f) => (
            <div key={f} class={!search && f === shown ? 'bm-folder on' : 'bm-folder'} {...dropTarget((id) => save(moveToFolder(bookmarks, id, f)))}>
              <button type="button" class="bm-folder-name" onClick={() => choose(f)}>
                {folderLabel(f)} <small>{bookmarks.items.filter((b) => b.folder === f).length}</small>
              </button>
              {!k_fixed_folders.includes(f) && (
                <button
                  type="button"
                  class="bm-folder-delete"
                  title="Delete folder (bookmarks move to Other)"
                  aria-label="Delete folder (bookmarks move to Other)"
                  onClick={() => {
                    save(deleteFolder(bookmarks, f));
                    choose('Other');
                  }}
                >
                  ×
                </button>
              )}
            </div>
          ))}
          <input
            class="bm-new-folder"
            placeholder="New folder"
            aria-label="New folder"
            value={newFolder}
            onInput={(e) => setNewFolder(e.currentTarget.value)}
            onKeyDown={(e) => {
              if (e.key !== 'Enter' || !newFolder.trim()) return;
              save(addFolder(bookmarks, newFolder));
              choose(newFolder.trim());
              setNewFolder('');
            }}
          />
        </nav>
        <ul class="bm-list">
          {!list.length && <li class="bm-empty">{search.trim() ? 'No matches.' : 'No bookmarks here yet. Star a page to add it.'}</li>}
          {list.map((b) =>
            editing === b.id ? (
              <li class="bm-item editing" key={b.id}>
                <BookmarkForm
                  bm={b}
                  folders={bookmarks.folders}
                  onSave={(bm) => {
                    save(saveBookmark(bookmarks, bm));
                    setEditing(null);
                  }}
                  onCancel={() => setEditing(null)}
                />
              </li>
            ) : (
              <li
                class="bm-item"
                key={b.id}
                data-bm={b.id}
                draggable
                onDragStart={(e) => {
                  e.dataTransfer.setData(k_bm_type, b.id);
                  e.dataTransfer.effectAllowed = 'move';
                }}
                {...dropTarget((id) => save(dropBookmark(bookmarks, id, b.id)))}
              >
                <button type="button" class="bm-open" title={b.url} onClick={() => open(b.url)}>
                  <BookmarkIcon bm={b} />
                  <b>{b.title}</b> <small>{shortUrl(b.url)}</small>
                </button>
                <button type="button" aria-label="Move up" title="Move up" onClick={() => save(moveBookmark(bookmarks, b.id, -1))}>
                  ↑
                </button>
                <button type="button" aria-label="Move down" title="Move down" onClick={() => save(moveBookmark(bookmarks, b.id, 1))}>
                  ↓
                </button>
                <button type="button" onClick={() => setEditing(b.id)}>
                  Edit
                </button>
                <button type="button" onClick={() => save(removeBookmark(bookmarks, b.id))}>
                  Delete
                </button>
              </li>
            ),
          )}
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
