// The start menu on the test host: the sum row and its copy on the real clipboard, the file
// search, a recent file, Escape's order and the power confirmation; then the settings window's
// "App groups" section. One host serves every test. With VYRE_SCREENSHOT_DIR set, pictures of
// the menu and the section.
import { spawnSync } from 'node:child_process';
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  dataFolder, freePort, freshRoot, startProgram, sim, seedSettings, pageByLabel, pageByView, evaluate, waitFor, cleanup, k_whats_new_release,
} from './harness.mjs';

const k_wait = { timeout: 60000 };
const shots = process.env.VYRE_SCREENSHOT_DIR;
const entry = `import(document.querySelector('script[type=module]').src)`;
const k_bridge = readFileSync(new URL('../../framework/js/bridge.js', import.meta.url), 'utf8').replace(/^export /gm, '');

let root;
let host;
let port;
let start;
let profile;

// The X clipboard as another program would paste it.
const clipboard = () => {
  const r = spawnSync('xclip', ['-o', '-selection', 'clipboard'], { encoding: 'utf8', timeout: 10000 });
  if (r.error) throw new Error(`xclip: ${r.error.message}`);
  return r.stdout;
};

async function screenshot(page, name) {
  if (!shots) return;
  mkdirSync(shots, { recursive: true });
  const { data } = await page.Page.captureScreenshot({ format: 'png' });
  writeFileSync(join(shots, name), Buffer.from(data, 'base64'));
}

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
  seedSettings(root, {
    tutorialDone: true,
    whatsNewSeen: k_whats_new_release,
    dock: { pinned: [{ name: 'Orbit Music', appId: 'OrbitAudio.OrbitMusic' }, { name: 'Kestrel Code', appId: 'Kestrel.KestrelCode' }] },
  });
  profile = join(dataFolder(root), '..', '..', '..');
  const recent = join(profile, 'AppData', 'Roaming', 'Microsoft', 'Windows', 'Recent');
  mkdirSync(recent, { recursive: true });
  writeFileSync(join(recent, 'Quarterly <b>plan.lnk'), 'x');
  mkdirSync(join(profile, 'Documents'), { recursive: true });
  writeFileSync(join(profile, 'Documents', 'zq notes.txt'), 'x');
  port = await freePort();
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

test('the home view draws whole, with the media card while something plays', async () => {
  await waitFor(() => evaluate(start, `!!document.querySelector('.start-recent-row') && !!document.querySelector('.start-chip.start-todo')`),
    { ...k_wait, what: 'the home view' });
  assert.equal(await evaluate(start, `document.querySelector('.start-greeting').textContent.startsWith('Good ')`), true);
  assert.equal(await evaluate(start, `[...document.querySelectorAll('.start-tile span')].map((e) => e.textContent).join()`), 'Orbit Music,Kestrel Code');
  assert.equal(await evaluate(start, `!!document.querySelector('canvas.start-fx')`), true);
  // Nobody answers the weather here yet: no chip, and nothing else missing.
  assert.equal(await evaluate(start, `!!document.querySelector('.start-weather')`), false);
  assert.equal(await evaluate(start, `!!document.querySelector('.start-media')`), false);
  await host.send('emit-to', 'start', 'media://state', { active: true, title: '<b>Night</b> Drive', artist: 'Orbit', playing: true });
  await waitFor(() => evaluate(start, `document.querySelector('.start-media-title')?.textContent === '<b>Night</b> Drive'`),
    { ...k_wait, what: 'the media card' });
  assert.equal(await evaluate(start, `document.querySelectorAll('.start-media b').length`), 1, 'the title is text');
  await screenshot(start, 'start-home.png');
  // Its button asks a service that is not there yet; the card stays.
  await evaluate(start, `(document.querySelector('.start-media-toggle').click(), true)`);
  await host.send('emit-to', 'start', 'media://state', { active: false, title: '' });
  await waitFor(() => evaluate(start, `!document.querySelector('.start-media')`), { ...k_wait, what: 'the card gone' });
});

test('a sum shows first, its copy reaches the clipboard, and files are searched for two letters only', async () => {
  await type('2+3*4');
  await waitFor(async () => (await rows())[0] === 'sum:= 14', { ...k_wait, what: 'the sum row' });
  await screenshot(start, 'start-sum.png');
  await key('Enter');
  await waitFor(() => clipboard() === '14', { ...k_wait, what: 'the sum on the clipboard' });
  await type('0.1+0.2');
  await waitFor(async () => (await rows())[0] === 'sum:= 0.3', { ...k_wait, what: 'the rounded sum' });
  await evaluate(start, `(document.querySelector('.start-row[data-kind="sum"]').click(), true)`);
  await waitFor(() => clipboard() === '0.3', { ...k_wait, what: 'the clicked sum on the clipboard' });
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

test('App groups: add, rename on blur, colour and remove, each stored and announced', async () => {
  await evaluate(start, `${entry}.then((m) => m.api.openSettings('apps')).then(() => true)`);
  const page = await pageByLabel(port, 'settings', k_wait);
  // The bar, done with here, hears every groups://changed through a bridge of the test's own.
  const bar = await pageByView(port, 'bar', k_wait);
  await evaluate(bar, `(async () => {
    ${k_bridge}
    globalThis.__groups = [];
    await listen('groups://changed', (m) => globalThis.__groups.push(m.payload));
    return true;
  })()`);
  try {
    await waitFor(() => evaluate(page, `document.querySelectorAll('.ag-row').length === 9`), { ...k_wait, what: 'the groups' });
    const file = join(dataFolder(root), 'groups.json');
    const stored = () => (existsSync(file) ? JSON.parse(readFileSync(file, 'utf8')) : null);
    const announced = () => evaluate(bar, `globalThis.__groups.at(-1) ?? null`);
    const lastRow = `[...document.querySelectorAll('.ag-row')].at(-1)`;
    const setValue = (selector, value, event) => evaluate(page, `(() => {
      const el = ${selector};
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(el, ${JSON.stringify(value)});
      el.dispatchEvent(new Event(${JSON.stringify(event)}, { bubbles: true }));
      return true;
    })()`);

    await evaluate(page, `(document.querySelector('.ag-add').click(), true)`);
    await waitFor(() => stored()?.groups.length === 10, { ...k_wait, what: 'the new group stored' });
    const added = stored().groups.at(-1);
    assert.match(added.id, /^g-\d+$/);
    assert.deepEqual({ name: added.name, color: added.color }, { name: 'New group', color: '#7aa2f7' });
    await waitFor(async () => (await announced())?.groups?.at(-1)?.id === added.id, { ...k_wait, what: 'groups://changed' });
    await screenshot(page, 'settings-app-groups.png');

    // Typing saves nothing; leaving the field saves the name, trimmed, and it shows as text.
    const name = `${lastRow}.querySelector('.ag-name')`;
    await setValue(name, '  <b>Work</b> & play ', 'input');
    await new Promise((r) => setTimeout(r, 300));
    assert.equal(stored().groups.at(-1).name, 'New group');
    await evaluate(page, `(${name}.dispatchEvent(new FocusEvent('blur')), ${name}.dispatchEvent(new FocusEvent('focusout', { bubbles: true })), true)`);
    await waitFor(() => stored().groups.at(-1).name === '<b>Work</b> & play', { ...k_wait, what: 'the name stored' });
    await waitFor(async () => (await announced())?.groups?.at(-1)?.name === '<b>Work</b> & play', { ...k_wait, what: 'the rename announced' });
    await waitFor(() => evaluate(page, `${name}.value === '<b>Work</b> & play'`), { ...k_wait, what: 'the saved name shown' });
    assert.equal(await evaluate(page, `document.querySelectorAll('.ag b').length`), 0, 'names are text');

    await setValue(`${lastRow}.querySelector('.ag-color')`, '#112233', 'input');
    await waitFor(() => stored().groups.at(-1).color === '#112233', { ...k_wait, what: 'the colour stored' });
    await waitFor(async () => (await announced())?.groups?.at(-1)?.color === '#112233', { ...k_wait, what: 'the colour announced' });

    assert.equal(await evaluate(page, `document.querySelectorAll('.ag-remove').length`), 1, 'built-in groups stay');
    await evaluate(page, `(${lastRow}.querySelector('.ag-remove').click(), true)`);
    await waitFor(() => stored().groups.length === 9 && !stored().groups.some((g) => g.id === added.id), { ...k_wait, what: 'the group removed' });
    await waitFor(async () => (await announced())?.groups?.length === 9, { ...k_wait, what: 'the removal announced' });
    assert.equal(await evaluate(page, `document.querySelectorAll('.ag-row').length`), 9);
  } finally {
    await page.close().catch(() => {});
    await bar.close().catch(() => {});
  }
});
