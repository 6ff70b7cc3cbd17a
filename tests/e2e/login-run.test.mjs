// `./vyre run` as a new user meets it: a fresh root, no display, the local account service
// beside the shell. Sign up, choose a code, and the shell starts past the gate.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { join } from 'node:path';
import { freePort, freshRoot, pageByLabel, evaluate, waitFor, cleanup, buildDir, fillInput, loginScreen, clickButton } from './harness.mjs';

const top = fileURLToPath(new URL('../..', import.meta.url));

// The share of pixels that differ from the first one: a blank window has none.
async function busyShare(page) {
  const { data } = await page.Page.captureScreenshot({ format: 'png' });
  return evaluate(page, `new Promise((resolve) => {
    const img = new Image();
    img.onload = () => {
      const c = document.createElement('canvas');
      c.width = img.width; c.height = img.height;
      const g = c.getContext('2d');
      g.drawImage(img, 0, 0);
      const px = g.getImageData(0, 0, c.width, c.height).data;
      let differ = 0;
      for (let i = 0; i < px.length; i += 4 * 97) {
        if (Math.abs(px[i] - px[0]) + Math.abs(px[i + 1] - px[1]) + Math.abs(px[i + 2] - px[2]) > 24) differ += 1;
      }
      resolve(differ / (px.length / (4 * 97)));
    };
    img.src = 'data:image/png;base64,${data}';
  })`);
}

const click = clickButton;
const fill = (page, selector, value) => evaluate(page, `(() => {
  const el = document.querySelector(${JSON.stringify(selector)});
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(el, ${JSON.stringify(value)});
  el.dispatchEvent(new Event('input', { bubbles: true }));
  return true;
})()`);
const screen = loginScreen;

test('./vyre run: a new user signs up on the local service and reaches the desktop', async (t) => {
  const root = freshRoot();
  const port = await freePort();
  const env = { ...process.env, VYRE_SIM_ROOT: root, VYRE_REMOTE_DEBUG_PORT: String(port), VYRE_BUILD_DIR: buildDir };
  delete env.DISPLAY;
  delete env.VYRE_ACCOUNT_URL;
  const run = spawn(join(top, 'vyre'), ['run', 'shell'], { env, detached: true, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  run.stdout.on('data', (d) => (output += d));
  run.stderr.on('data', (d) => (output += d));
  t.after(() => {
    try { process.kill(-run.pid, 'SIGKILL'); } catch {}
    cleanup(root);
  });
  await waitFor(() => /\[account service\] listening on http:\/\/127\.0\.0\.1:\d+/.test(output), { what: 'the account service', timeout: 120000 });
  const page = await pageByLabel(port, 'login', { timeout: 60000 });
  t.after(() => page.close());

  await waitFor(async () => (await screen(page)) === 'terms', { what: 'the terms' });
  assert.ok((await busyShare(page)) > 0.02, 'the terms screen paints');
  assert.ok(await click(page, 'I accept'));
  await waitFor(async () => (await screen(page)) === 'signIn', { what: 'the sign-in screen' });
  assert.ok(await click(page, 'Create account'));
  await fill(page, 'input[name=email]', 'new@example.com');
  await fill(page, 'input[name=name]', 'New User');
  await fill(page, 'input[name=password]', 'first-secret');
  await evaluate(page, `(document.querySelector('form.login-signin').requestSubmit(), true)`);
  await waitFor(async () => (await screen(page)) === 'chooseCode', { what: 'the choose-code screen' });
  assert.ok((await busyShare(page)) > 0.02, 'the choose-code screen paints');
  await fill(page, 'input[name=code]', '2468');
  await fill(page, 'input[name=repeat]', '2468');
  assert.ok(await click(page, 'Set code & continue'));
  const bar = await pageByLabel(port, 'bar', { timeout: 60000 });
  t.after(() => bar.close());
  assert.match(output, /\[account service\] signed up new@example.com/);
});
