// The settings window's "Running apps" section: a stand-in process is listed with its name as
// text, the shell's own processes are not, and "End task" ends it.
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { cleanup, evaluate, freePort, freshRoot, pageByLabel, sim, startProgram, waitFor } from './harness.mjs';

const entry = `import(document.querySelector('script[type=module]').src)`;
const k_wait = { timeout: 60000 };
const shots = process.env.VYRE_SCREENSHOT_DIR;

const running = (root, pid) => JSON.parse(sim(root, 'get', 'processes')).some((p) => p.pid === pid);

test('End task ends the stand-in process and says so', async (t) => {
  const root = freshRoot();
  t.after(() => cleanup(root));
  sim(root, 'init');
  const pid = Number(sim(root, 'start-process', 'C:\\Apps\\<b>Notes</b>.EXE').trim());
  // Far above any real process of this machine, so the row is among the 40 listed.
  sim(root, 'set-process-memory', String(pid), String(2 ** 42));
  const port = await freePort();
  const shell = startProgram('vyreshell', { root, port });
  t.after(() => shell.kill('SIGKILL'));
  const login = await pageByLabel(port, 'login', k_wait);
  t.after(() => login.close());
  await evaluate(login, `${entry}.then((m) => m.api.openSettings('optimise'))`);
  const page = await pageByLabel(port, 'settings', k_wait);
  t.after(() => page.close());

  const row = `[...document.querySelectorAll('.ra-row')].find((r) => r.querySelector('.ra-name').textContent === '<b>Notes</b>')`;
  await waitFor(() => evaluate(page, `!!${row}`), { ...k_wait, what: 'the process row' });
  assert.equal(await evaluate(page, `${row}.title`), 'C:\\Apps\\<b>Notes</b>.EXE');
  assert.equal(await evaluate(page, `document.querySelectorAll('.ra b').length`), 0, 'names are text');
  // The shell and its web views run beside it, and neither is listed: not the shell's own process
  // nor the web engine's helpers, which stand for the web view's processes.
  const names = await evaluate(page, `[...document.querySelectorAll('.ra-name')].map((n) => n.textContent.toLowerCase())`);
  for (const own of ['vyreshell', 'msedgewebview2', 'qtwebengineprocess']) assert.ok(!names.includes(own), `${own} is listed: ${names}`);
  // Nor is anything else of the computer the stand-in runs on: this test's runner, the display.
  for (const host of ['node', 'xvfb']) assert.ok(!names.some((n) => n.startsWith(host)), `${host} is listed: ${names}`);
  if (shots) {
    mkdirSync(shots, { recursive: true });
    const { data } = await page.Page.captureScreenshot({ format: 'png' });
    writeFileSync(join(shots, 'running-apps.png'), Buffer.from(data, 'base64'));
  }

  await evaluate(page, `(${row}.querySelector('.ra-end').click(), true)`);
  await waitFor(() => evaluate(page, `document.querySelector('.modal h3')?.textContent === 'End <b>Notes</b>?'`),
    { ...k_wait, what: 'the confirmation' });
  await evaluate(page, `(document.querySelector('.modal .btn.danger').click(), true)`);
  await waitFor(() => evaluate(page, `document.querySelector('.ra-status')?.textContent === 'Ended <b>Notes</b> (1 process).'`),
    { ...k_wait, what: 'the ended status' });
  assert.equal(running(root, pid), false);
  await waitFor(() => evaluate(page, `!${row}`), { ...k_wait, what: 'the reloaded list' });
});
