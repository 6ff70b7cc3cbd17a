// The shell's own surfaces on the test host: bar, on-screen display and control centre, driven
// through the host's input lines and the pages' own commands. One host serves every test.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  freePort, freshRoot, startProgram, sim, seedSettings, pageByView, evaluate, waitFor, cleanup, CDP,
} from './harness.mjs';

// Waits long enough for a busy machine: every wait ends as soon as its condition holds.
const k_wait = { timeout: 60000 };

let root;
let port;
let host;
const clients = [];

before(async () => {
  root = freshRoot();
  sim(root, 'init');
  seedSettings(root, {
    tutorialDone: true,
    bar: { modules: { left: ['launcher'], center: ['title'], right: ['clock', 'control'] } },
  });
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

async function page(view) {
  const client = await pageByView(port, view, k_wait);
  clients.push(client);
  return client;
}

const callApi = (client, call) =>
  evaluate(client, `import(document.querySelector('script[type=module]').src).then((m) => m.api.${call})`);

// What a view's error ring holds. The first ask for the effects state stays unhandled on purpose
// (the page's theme module says why) and fails while its owner is not built.
async function pageErrors(client) {
  const ring = await evaluate(client, `JSON.stringify(globalThis.__vyreErrors ?? [])`);
  return JSON.parse(ring).filter((e) => !/^effects_state is not available yet\./.test(e.msg));
}

test('the bar shows the seeded modules and a window title as text', async () => {
  const bar = await page('bar');
  await waitFor(() => evaluate(bar, `[...document.querySelectorAll('.bar-slot')].map((s) => s.dataset.key).join(',')
    === 'launcher,title,clock,control'`), { ...k_wait, what: 'the seeded modules' });
  const title = '<img src=x onerror="globalThis.__injected=1"><b>bold</b>';
  await host.send('emit-to', 'bar', 'wm://state', { title, exe: 'Notepad.exe' });
  await waitFor(() => evaluate(bar, `document.querySelector('.title-text')?.textContent === ${JSON.stringify(title)}`),
    { ...k_wait, what: 'the title as text' });
  assert.equal(await evaluate(bar, `document.querySelector('.mod.title').querySelectorAll('img, b').length`), 0);
  assert.equal(await evaluate(bar, `document.querySelector('.title-exe').textContent`), 'notepad');
  assert.equal(await evaluate(bar, `globalThis.__injected ?? 0`), 0);
  assert.deepEqual(await pageErrors(bar), []);
});

test('the on-screen display builds its window, shows each payload and hides after the fade', async () => {
  await host.send('osd', { kind: 'volume', value: 40, muted: false });
  const osd = await page('osd');
  const shown = (phase) => evaluate(osd, `(() => {
    const pill = document.querySelector('.osd-pill');
    return pill ? pill.className + '|' + (document.querySelector('.osd-number')?.textContent ?? '') : '';
  })()`);
  // The page loads after the first call, so it shows that one from osd_last.
  await waitFor(async () => /\|40/.test(await shown()), { ...k_wait, what: 'the first payload' });
  await host.send('osd', { kind: 'brightness', value: 75 });
  await waitFor(async () => /\|75/.test(await shown()), { ...k_wait, what: 'the second payload by osd://show' });
  const visible = () => evaluate(osd, `document.visibilityState`);
  await waitFor(async () => (await visible()) === 'hidden', { ...k_wait, what: 'the window hidden after the fade' });
  // The page fetched its own chunk and none of the other surfaces'.
  const chunks = await evaluate(osd, `performance.getEntriesByType('resource').map((e) => e.name).join(' ')`);
  assert.doesNotMatch(chunks, /Bar|ControlCentre|Settings/);
  assert.deepEqual(await pageErrors(osd), []);
});
