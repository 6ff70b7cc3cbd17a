// Bookmarks and the to-do list, as the page keeps them; each change is stored whole at once.

export function newId() {
  let id = '';
  while (id.length < 8) id += Math.random().toString(36).slice(2);
  return id.slice(0, 8);
}

// The items the bookmarks page lists: across folders for a search, else the folder's own.
export function listedBookmarks(bookmarks, folder, search) {
  const q = search.trim().toLowerCase();
  if (q) return bookmarks.items.filter((b) => `${b.title} ${b.url}`.toLowerCase().includes(q));
  return bookmarks.items.filter((b) => b.folder === folder);
}

export const shortUrl = (url) => url.replace(/^https?:\/\//, '').replace(/^www\./, '');

export const k_fixed_folders = ['Bar', 'Other'];
export const folderLabel = (folder) => (folder === 'Bar' ? 'Bookmarks bar' : folder);

// The stored object as the page keeps it; a missing or empty folder list is the fixed pair.
export function loadBookmarks(stored) {
  const items = stored && Array.isArray(stored.items) ? stored.items.filter((b) => b && typeof b.id === 'string') : [];
  const names = stored && Array.isArray(stored.folders) ? stored.folders.filter((f) => typeof f === 'string' && f) : [];
  return { items, folders: names.length ? [...new Set(names)] : [...k_fixed_folders] };
}

export function addBookmark(bookmarks, folder) {
  const bm = { id: newId(), title: 'New bookmark', url: 'https://', folder };
  return { ...bookmarks, items: [...bookmarks.items, bm] };
}

// Replaces the item of the same id; a folder not known yet is added.
export function saveBookmark(bookmarks, bm) {
  if (!bookmarks.items.some((b) => b.id === bm.id)) return bookmarks;
  const folders = bookmarks.folders.includes(bm.folder) ? bookmarks.folders : [...bookmarks.folders, bm.folder];
  return { items: bookmarks.items.map((b) => (b.id === bm.id ? { ...b, ...bm } : b)), folders };
}

export function addFolder(bookmarks, text) {
  const name = text.trim();
  if (!name || bookmarks.folders.includes(name)) return bookmarks;
  return { ...bookmarks, folders: [...bookmarks.folders, name] };
}

// A deleted folder's bookmarks go to "Other"; the fixed pair stays.
export function deleteFolder(bookmarks, name) {
  if (k_fixed_folders.includes(name) || !bookmarks.folders.includes(name)) return bookmarks;
  const folders = bookmarks.folders.filter((f) => f !== name);
  return {
    items: bookmarks.items.map((b) => (b.folder === name ? { ...b, folder: 'Other' } : b)),
    folders: folders.includes('Other') ? folders : [...folders, 'Other'],
  };
}

export function moveToFolder(bookmarks, id, folder) {
  if (!bookmarks.folders.includes(folder)) return bookmarks;
  return { ...bookmarks, items: bookmarks.items.map((b) => (b.id === id && b.folder !== folder ? { ...b, folder } : b)) };
}

// A bookmark dropped on another takes its place, and its folder, in the list.
export function dropBookmark(bookmarks, draggedId, targetId) {
  const dragged = bookmarks.items.find((b) => b.id === draggedId);
  const at = bookmarks.items.findIndex((b) => b.id === targetId);
  if (!dragged || at < 0 || draggedId === targetId) return bookmarks;
  const rest = bookmarks.items.filter((b) => b.id !== draggedId);
  const moved = { ...dragged, folder: bookmarks.items[at].folder };
  return { ...bookmarks, items: [...rest.slice(0, at), moved, ...rest.slice(at)] };
}

export function removeBookmark(bookmarks, id) {
  return { ...bookmarks, items: bookmarks.items.filter((b) => b.id !== id) };
}

// Swaps the item with the previous (-1) or next (1) item of its folder; nothing at the ends.
export function moveBookmark(bookmarks, id, step) {
  const items = [...bookmarks.items];
  const i = items.findIndex((b) => b.id === id);
  if (i < 0) return bookmarks;
  let j = i + step;
  while (j >= 0 && j < items.length && items[j].folder !== items[i].folder) j += step;
  if (j < 0 || j >= items.length) return bookmarks;
  [items[i], items[j]] = [items[j], items[i]];
  return { ...bookmarks, items };
}

export function addTodo(todo, text) {
  const t = text.trim();
  if (!t) return todo;
  return { items: [...todo.items, { id: newId(), text: t, done: false }] };
}

export const toggleTodo = (todo, id) => ({ items: todo.items.map((x) => (x.id === id ? { ...x, done: !x.done } : x)) });
export const removeTodo = (todo, id) => ({ items: todo.items.filter((x) => x.id !== id) });
