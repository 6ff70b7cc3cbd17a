// The shell's pop-up and start-menu windows opened from a page land where the stand-in's window
// table says, on the stand-in's one 1920x1080 monitor with its 48-pixel taskbar.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  cleanup, evaluate, freePort, freshRoot, pageByLabel, sim, startProgram, waitFor,
} from './harness.mjs';

const api = (page, call) => evaluate(page,
  `import(document.querySelector('script[type=module]').src).then((m) => m.api.${call})`);

function ownWindows(root, pid) {
  return JSON.parse(sim(root, 'get', 'windows'))
    .filter((w) => w.pid === pid && w.class === 'VyreWebWindow');
}

test('the control centre and the start menu open in place and close again', async (t) => {
  const root = freshRoot();
  const port = await freePort();
  const shell = startProgram('vyreshell', { root, port });
  t.after(() => {
    shell.kill('SIGKILL');
    cleanup(root);
  });
  const page = await pageByLabel(port, 'login');
  t.after(() => page.close());
  const byTitle = (title) => ownWindows(root, shell.pid).find((w) => w.title === title);

  // Below the enabled 32-pixel top bar by one gap, at the right edge of the work area.
  assert.equal(await api(page, 'toggleControl({})'), null);
  await waitFor(() => byTitle('Vyreshell Control Centre')?.visible, { what: 'control centre' });
  assert.deepEqual(byTitle('Vyreshell Control Centre').rect, [1532, 40, 1912, 700]);
  assert.equal(await api(page, 'toggleControl({})'), null);
  await waitFor(() => !byTitle('Vyreshell Control Centre'), { what: 'control centre closed' });

  // The start menu fills the work area up to its caps, centred in it: the work area as the
  // framework reports it, which is the display's own here.
  const [left, top, width, height] = await evaluate(page,
    `[screen.availLeft, screen.availTop, screen.availWidth, screen.availHeight]`);
  const x = left + (width - 680) / 2;
  const y = top + (height - 720) / 2;
  assert.equal(await api(page, 'startToggle()'), null);
  await waitFor(() => byTitle('Vyreshell Start')?.visible, { what: 'start menu' });
  assert.deepEqual(byTitle('Vyreshell Start').rect, [x, y, x + 680, y + 720]);
  assert.equal(await api(page, 'startHide()'), null);
  // Closed: hidden, or no longer in the table.
  await waitFor(() => !byTitle('Vyreshell Start')?.visible, { what: 'start menu hidden' });
});
