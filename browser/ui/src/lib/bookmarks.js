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
