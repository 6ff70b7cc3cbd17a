// The start menu on the test host: the sum row, the file search, a recent file, Escape's order and
// the power confirmation. One host serves every test.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  dataFolder, freePort, freshRoot, startProgram, sim, seedSettings, pageByView, evaluate, waitFor, cleanup,
} from './harness.mjs';

const k_whats_new_release = /k_whats_new_release = "([^"]+)"/.exec(
  readFileSync(new URL('../../shell/commands/commands.h', import.meta.url), 'utf8'))[1];
const k_wait = { timeout: 60000 };

let root;
let host;
let start;
let profile;

const type = (text) => evaluate(start, `(() => {
  const i = document.querySelector('.start-input');
  i.value = ${JSON.stringify(text)};
  i.dispatchEvent(new Event('input', { bubbles: true }));
  return true;
})()`);
const key = (k) => evaluate(start, `(document.querySelector('.start-input').dispatchEvent(
  new KeyboardEvent('keydown', { key: ${JSON.stringify(k)}, bubbles: true, cancelable: true })), true)`);
const rows = () => evaluate(start, `[...document.querySelectorAll('.start-row')].map((r) => r.dataset.kind + ':' + r.querySelector('.start-row-name').textContent)`);
const launches = () => {
  const p = join(root, 'sim', 'launches.jsonl');
  return existsSync(p) ? readFileSync(p, 'utf8').trim().split('\n').filter(Boolean).map((l) => JSON.parse(l)) : [];
};

before(async () => {
  root = freshRoot();
  sim(root, 'init');
  seedSettings(root, { tutorialDone: true, whatsNewSeen: k_whats_new_release });
  profile = join(dataFolder(root), '..', '..', '..');
  const recent = join(profile, 'AppData', 'Roaming', 'Microsoft', 'Windows', 'Recent');
  mkdirSync(recent, { recursive: true });
  writeFileSync(join(recent, 'Quarterly <b>plan.lnk'), 'x');
  mkdirSync(join(profile, 'Documents'), { recursive: true });
  writeFileSync(join(profile, 'Documents', 'zq notes.txt'), 'x');
  const port = await freePort();
  host = startProgram('shell_host', { root, port });
  await Promise.race([host.ready, host.exited.then((e) => Promise.reject(new Error(`host ended ${JSON.stringify(e)}: ${host.output}`)))]);
  const bar = await pageByView(port, 'bar', k_wait);
  await evaluate(bar, `import(document.querySelector('script[type=module]').src).then((m) => m.api.startToggle()).then(() => true)`);
  await bar.close();
  start = await pageByView(port, 'start', k_wait);
  await waitFor(() => evaluate(start, `!!document.querySelector('.start-input')`), { ...k_wait, what: 'the start menu' });
});

after(async () => {
  await start?.close().catch(() => {});
  host?.kill('SIGKILL');
  await host?.exited;
  cleanup(root);
});

test('a sum shows first and files are searched for two letters only', async () => {
  await type('2+3*4');
  await waitFor(async () => (await rows())[0] === 'sum:= 14', { ...k_wait, what: 'the sum row' });
  await type('z');
  await new Promise((r) => setTimeout(r, 400));
  assert.ok(!(await rows()).some((r) => r.startsWith('file:')), 'one letter asks no files');
  await type('zq');
  await waitFor(async () => (await rows()).includes('file:zq notes.txt'), { ...k_wait, what: 'the file hit' });
  await type('');
});

test('a recent file opens through open_user_file and names stay text', async () => {
  await waitFor(() => evaluate(start, `[...document.querySelectorAll('.start-recent-row span')].map((e) => e.textContent).includes('Quarterly <b>plan')`),
    { ...k_wait, what: 'the recent file' });
  assert.equal(await evaluate(start, `document.querySelectorAll('.start-recent b').length`), 1, 'only the heading is bold');
  const before = launches().length;
  await evaluate(start, `(document.querySelector('.start-recent-row').click(), true)`);
  await waitFor(() => launches().length > before, { ...k_wait, what: 'the open' });
  assert.match(launches().at(-1).file, /Recent\/Quarterly <b>plan\.lnk$/);
});

test('Escape closes the confirmation, then clears the query; Cancel closes a confirmation', async () => {
  await evaluate(start, `(document.querySelector('.start-power-btn[data-action="restart"]').click(), true)`);
  await waitFor(() => evaluate(start, `document.querySelector('.start-confirm b')?.textContent === 'Restart?'`), { ...k_wait, what: 'the question' });
  await evaluate(start, `(document.querySelector('.start-cancel').click(), true)`);
  await waitFor(() => evaluate(start, `!document.querySelector('.start-confirm')`), { ...k_wait, what: 'cancelled' });
  await type('abc');
  await evaluate(start, `(document.querySelector('.start-power-btn[data-action="sleep"]').click(), true)`);
  await waitFor(() => evaluate(start, `!!document.querySelector('.start-confirm')`), k_wait);
  await key('Escape');
  await waitFor(() => evaluate(start, `!document.querySelector('.start-confirm') && document.querySelector('.start-input').value === 'abc'`),
    { ...k_wait, what: 'the confirmation closed first' });
  await key('Escape');
  await waitFor(() => evaluate(start, `document.querySelector('.start-input').value === ''`), { ...k_wait, what: 'the query cleared' });
});
