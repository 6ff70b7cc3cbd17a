// Widget windows of several kinds on the shell's test host, opened by the shell for the enabled
// widgets of the settings: each draws its content from the settings and the native answers, and a toy's stored value outlives the program. With
// VYRE_SCREENSHOT_DIR set, each widget is saved as a picture.
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { cleanup, evaluate, freePort, freshRoot, pageByLabel, seedSettings, sim, startProgram, waitFor, k_whats_new_release} from './harness.mjs';

const k_wait = { timeout: 60000 };
const shots = process.env.VYRE_SCREENSHOT_DIR;
const entry = `import(document.querySelector('script[type=module]').src)`;

const widget = (kind, w, h, more = {}) => ({ kind, enabled: true, x: 40, y: 40, w, h, style: '', lines: [], place: null, ...more });
const k_widgets = [
  widget('clock', 300, 140, { style: 'words' }),
  widget('note', 280, 240),
  widget('fetch', 520, 270),
  widget('progress', 300, 230, { style: 'bars' }),
  widget('buddy', 440, 240),
  widget('games', 300, 370),
];

let root;
let host;
let port;
const clients = [];

async function startHost() {
  port = await freePort();
  host = startProgram('shell_host', { root, port });
  await Promise.race([
    host.ready,
    host.exited.then((e) => Promise.reject(new Error(`host ended ${JSON.stringify(e)}: ${host.output}`))),
  ]);
}

// Ends the host the way the user quits the shell, so the engine writes its storage out; one that
// does not end in time is killed.
async function stopHost({ quit = false } = {}) {
  if (quit && clients.length) {
    evaluate(clients[0], `${entry}.then((m) => m.api.quit())`).catch(() => {});
    await Promise.race([host.exited, new Promise((r) => setTimeout(r, 30000))]);
  }
  for (const c of clients.splice(0)) await c.close().catch(() => {});
  host?.kill('SIGKILL');
  await host?.exited;
}

before(async () => {
  root = freshRoot();
  sim(root, 'init');
  seedSettings(root, {
    tutorialDone: true,
    whatsNewSeen: k_whats_new_release,
    note: 'Buy milk',
    widgets: k_widgets,
  });
  await startHost();
});

after(async () => {
  await stopHost();
  cleanup(root);
});

// The page in the window the shell opened for an enabled widget of the kind.
async function openWidget(kind) {
  const client = await pageByLabel(port, `widget-${kind}`, k_wait);
  clients.push(client);
  await client.Page.enable();
  return client;
}

async function screenshot(client, name) {
  if (!shots) return;
  mkdirSync(shots, { recursive: true });
  const { data } = await client.Page.captureScreenshot({ format: 'png' });
  writeFileSync(join(shots, name), Buffer.from(data, 'base64'));
}

// How many pixels of the canvas the expression finds are drawn on.
const inkedPixels = (selector) => `(() => {
  const c = document.querySelector(${JSON.stringify(selector)});
  if (!c || !c.width || !c.height) return 0;
  const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  let n = 0;
  for (let i = 3; i < d.length; i += 4) if (d[i] > 0) n += 1;
  return n;
})()`;

test('the kinds draw their content in their frames', async () => {
  const cases = [
    ['clock', `document.querySelector('.words-first')?.textContent.startsWith("It's")`],
    ['note', `document.querySelector('.note-text')?.value === 'Buy milk' && document.querySelector('.note-status').textContent === 'Saved · 2 words'`],
    // The card lists every entry sysfetch answers but the heading, under a rule as long as it;
    // while the command fails it keeps its logo and colour blocks with no lines.
    ['fetch', `${entry}.then((m) => m.api.sysfetch()).then(
      (list) => document.querySelectorAll('.fetch-line').length === list.length - 1
        && document.querySelector('.fetch-rule').textContent.length === Math.min(24, list.find((e) => e.key === 'title').value.length),
      () => document.querySelectorAll('.fetch-line').length === 0)
      .then((lines) => lines && document.querySelectorAll('.fetch-blocks span').length === 8 && !!document.querySelector('.fetch-logo'))`],
    ['progress', `document.querySelectorAll('.progress-row').length === 4`],
    ['buddy', `${inkedPixels('.stickman-canvas')} > 50`],
  ];
  for (const [kind, drawn] of cases) {
    const page = await openWidget(kind);
    await waitFor(() => evaluate(page, drawn), { ...k_wait, what: `widget-${kind} drawn` });
    assert.equal(await evaluate(page, `document.documentElement.dataset.view`), 'widget');
    assert.ok(await evaluate(page, `document.querySelector('.widget').classList.contains('widget-${kind}')`));
    await screenshot(page, `widget-${kind}.png`);
  }
});

test('the games remember their tab after the program restarts', async () => {
  let page = await openWidget('games');
  const chosen = () => evaluate(page, `document.querySelector('.toy-tabs button.on')?.textContent ?? ''`);
  await waitFor(async () => (await chosen()) === 'X · O', { ...k_wait, what: 'the first tab' });
  await evaluate(page, `[...document.querySelectorAll('.toy-tabs button')].find((b) => b.textContent === '2048').click()`);
  await waitFor(() => evaluate(page, `document.querySelectorAll('.g2048-tile:not(.empty)').length === 2`), { ...k_wait, what: 'a new 2048 board' });
  await screenshot(page, 'widget-games.png');
  await stopHost({ quit: true });

  await startHost();
  page = await openWidget('games');
  await waitFor(async () => (await chosen()) === '2048', { ...k_wait, what: 'the stored tab after the restart' });
  assert.match(await evaluate(page, `document.querySelector('.game-below').textContent`), /^Best \d+$/);
});
