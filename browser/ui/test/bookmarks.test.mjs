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
