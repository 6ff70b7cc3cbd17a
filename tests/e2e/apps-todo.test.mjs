// The to-do panel where the control centre's Tasks page mounts it: add, tick, delete and "Clear
// done", stored in todo.json; the start menu's chip follows.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  dataFolder, freePort, freshRoot, startProgram, sim, seedSettings, pageByView, evaluate, waitFor, cleanup, k_whats_new_release,
} from './harness.mjs';

const k_wait = { timeout: 60000 };

let root;
let host;
let port;
const clients = [];

const callApi = (client, call) =>
  evaluate(client, `import(document.querySelector('script[type=module]').src).then((m) => m.api.${call})`);
const stored = () => {
  const p = join(dataFolder(root), 'todo.json');
  return existsSync(p) ? JSON.parse(readFileSync(p, 'utf8')) : null;
};

before(async () => {
  root = freshRoot();
  sim(root, 'init');
  seedSettings(root, { tutorialDone: true, whatsNewSeen: k_whats_new_release });
  port = await freePort();
  host = startProgram('shell_host', { root, port });
  await Promise.race([host.ready, host.exited.then((e) => Promise.reject(new Error(`host ended ${JSON.stringify(e)}: ${host.output}`)))]);
});

after(async () => {
  for (const c of clients) await c.close().catch(() => {});
  host?.kill('SIGKILL');
  await host?.exited;
  cleanup(root);
});

test('the Tasks page adds, ticks, deletes and clears done tasks', async () => {
  const bar = await pageByView(port, 'bar', k_wait);
  clients.push(bar);
  await callApi(bar, 'toggleControl()');
  const cc = await pageByView(port, 'control', k_wait);
  clients.push(cc);
  await waitFor(() => evaluate(cc, `!!document.querySelector('.cc-tab')`), k_wait);
  await evaluate(cc, `([...document.querySelectorAll('.cc-tab')].find((t) => t.textContent.includes('Tasks')).click(), true)`);
  await waitFor(() => evaluate(cc, `document.querySelector('.todo-empty')?.textContent === 'Nothing to do. Add a task below.'`),
    { ...k_wait, what: 'the empty list' });
  // As a user does: type, wait for the button to take the text, click, see the row.
  const rows = () => evaluate(cc, `document.querySelectorAll('.todo-row').length`);
  const add = async (text) => {
    const before = await rows();
    await evaluate(cc, `(() => {
      const i = document.querySelector('.todo-input');
      i.value = ${JSON.stringify(text)};
      i.dispatchEvent(new Event('input', { bubbles: true }));
      return true;
    })()`);
    await waitFor(() => evaluate(cc, `!document.querySelector('.todo-plus').disabled`), { ...k_wait, what: `the add button for ${text}` });
    await evaluate(cc, `(document.querySelector('.todo-plus').click(), true)`);
    await waitFor(async () => (await rows()) === before + 1, { ...k_wait, what: `the row of ${text}` });
  };
  await add('  <b>first</b>  ');
  await add('second');
  await add('third');
  await waitFor(() => stored()?.length === 3, { ...k_wait, what: 'three stored' });
  assert.equal(stored()[0].text, '<b>first</b>');
  assert.equal(await evaluate(cc, `document.querySelectorAll('.todo-text b').length`), 0);
  assert.equal(await evaluate(cc, `document.querySelector('.todo-left').textContent`), '3 left');
  await evaluate(cc, `(document.querySelectorAll('.todo-tick')[0].click(), true)`);
  await waitFor(() => stored()?.[0].done === true, { ...k_wait, what: 'ticked' });
  await evaluate(cc, `(document.querySelectorAll('.todo-delete')[2].click(), true)`);
  await waitFor(() => stored()?.length === 2, { ...k_wait, what: 'deleted' });
  await evaluate(cc, `(document.querySelector('.todo-clear').click(), true)`);
  await waitFor(() => JSON.stringify(stored()?.map((t) => t.text)) === '["second"]', { ...k_wait, what: 'cleared' });

  // The start menu counts the open tasks.
  await callApi(bar, 'startToggle()');
  const start = await pageByView(port, 'start', k_wait);
  clients.push(start);
  await waitFor(() => evaluate(start, `document.querySelector('.start-todo')?.textContent === '1 to-do left'`),
    { ...k_wait, what: 'the start chip' });
});
