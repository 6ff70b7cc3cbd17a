import assert from 'node:assert/strict';
import { test } from 'node:test';
import { addTodo, listedBookmarks, moveBookmark, newId, removeTodo, shortUrl, toggleTodo } from '../src/lib/bookmarks.js';

const bm = {
  items: [
    { id: 'a', title: 'Alpha', url: 'https://www.alpha.example/', folder: 'Bar' },
    { id: 'b', title: 'Beta', url: 'https://beta.example/', folder: 'Work' },
    { id: 'c', title: 'Gamma', url: 'http://gamma.example/x', folder: 'Bar' },
  ],
  folders: ['Bar', 'Work'],
};

test('the bookmarks page lists a folder, or every match of a search across folders', () => {
  assert.deepEqual(listedBookmarks(bm, 'Bar', '').map((b) => b.id), ['a', 'c']);
  assert.deepEqual(listedBookmarks(bm, 'Bar', ' BETA ').map((b) => b.id), ['b']);
  assert.deepEqual(listedBookmarks(bm, 'Bar', 'example/x').map((b) => b.id), ['c']);
  assert.equal(shortUrl('https://www.alpha.example/'), 'alpha.example/');
  // Moving skips items of other folders and stops at the ends.
  assert.deepEqual(moveBookmark(bm, 'c', -1).items.map((b) => b.id), ['c', 'b', 'a']);
  assert.equal(moveBookmark(bm, 'a', -1), bm);
  assert.equal(moveBookmark(bm, 'b', 1), bm);
});

test('to-do items are added trimmed, flipped and removed', () => {
  let todo = addTodo({ items: [] }, '  buy milk ');
  assert.equal(todo.items[0].text, 'buy milk');
  assert.match(todo.items[0].id, /^[0-9a-z]{8}$/);
  assert.equal(addTodo(todo, '   '), todo);
  todo = toggleTodo(todo, todo.items[0].id);
  assert.equal(todo.items[0].done, true);
  assert.deepEqual(removeTodo(todo, todo.items[0].id).items, []);
  assert.match(newId(), /^[0-9a-z]{8}$/);
});

test('folders: the fixed pair by default, added trimmed once, deleted into "Other"', async () => {
  const { addFolder, deleteFolder, loadBookmarks } = await import('../src/lib/bookmarks.js');
  for (const stored of [null, {}, { folders: [] }, { items: [{ id: 'a', title: 'A', url: 'u', folder: 'Bar' }] }]) {
    assert.deepEqual(loadBookmarks(stored).folders, ['Bar', 'Other'], JSON.stringify(stored));
  }
  assert.deepEqual(loadBookmarks({ items: [null, { id: 'x' }], folders: ['Bar', 'Work', 'Bar'] }), { items: [{ id: 'x' }], folders: ['Bar', 'Work'] });
  assert.deepEqual(addFolder(bm, '  Fun ').folders, ['Bar', 'Work', 'Fun']);
  assert.equal(addFolder(bm, 'Work'), bm);
  assert.equal(addFolder(bm, '   '), bm);
  const gone = deleteFolder(bm, 'Work');
  assert.deepEqual(gone.folders, ['Bar', 'Other']);
  assert.deepEqual(gone.items.map((b) => b.folder), ['Bar', 'Other', 'Bar']);
  assert.equal(deleteFolder(gone, 'Other'), gone);
  assert.equal(deleteFolder(gone, 'Bar'), gone);
});

test('bookmarks are added, edited in place, dragged into a folder or onto another bookmark', async () => {
  const { addBookmark, dropBookmark, moveToFolder, saveBookmark } = await import('../src/lib/bookmarks.js');
  const added = addBookmark(bm, 'Work');
  assert.deepEqual({ ...added.items[3], id: '' }, { id: '', title: 'New bookmark', url: 'https://', folder: 'Work' });
  const edited = saveBookmark(bm, { id: 'b', title: 'Beta 2', url: 'https://beta.example/2', folder: 'Later' });
  assert.deepEqual(edited.items[1], { id: 'b', title: 'Beta 2', url: 'https://beta.example/2', folder: 'Later' });
  assert.deepEqual(edited.folders, ['Bar', 'Work', 'Later']);
  assert.equal(saveBookmark(bm, { id: 'zz', title: 'x', url: 'y', folder: 'New' }), bm);
  assert.deepEqual(moveToFolder(bm, 'a', 'Work').items.map((b) => b.folder), ['Work', 'Work', 'Bar']);
  assert.equal(moveToFolder(bm, 'a', 'Nowhere'), bm);
  const ids = (b) => b.items.map((x) => `${x.id}:${x.folder}`).join(' ');
  assert.equal(ids(dropBookmark(bm, 'c', 'a')), 'c:Bar a:Bar b:Work');
  assert.equal(ids(dropBookmark(bm, 'a', 'c')), 'b:Work c:Bar a:Bar');
  assert.equal(ids(dropBookmark(bm, 'b', 'c')), 'a:Bar c:Bar b:Bar');
  assert.equal(dropBookmark(bm, 'a', 'a'), bm);
  assert.equal(dropBookmark(bm, 'q', 'a'), bm);
});
