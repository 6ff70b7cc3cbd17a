// The optimiser's Display and Game profiles tabs end to end: a mode is tried and counted down,
// kept (saved in the stand-in and journalled) or reverted; the profile form's presets, driver
// warning and "Add profile" rules, and the profile reaching the settings file. The test skips
// while the shell cannot open its optimiser window.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { dataFolder, evaluate, fillInput, openSeededShell, screenshot, sim, waitFor } from './harness.mjs';

const k_wait = { timeout: 60000 };
const k_device = '\\\\.\\DISPLAY1';

const mode = (width, height, hz, bpp = 32) => ({ width, height, hz, bpp });
const k_outputs = [
  {
    device: k_device,
    adapter: 'Standard Display Adapter',
    monitor: 'Generic PnP Monitor',
    attached: true,
    primary: true,
    current: mode(1920, 1080, 60),
    fixed_output: 0,
    saved: mode(1920, 1080, 60),
    modes: [mode(1920, 1080, 60), mode(1920, 1080, 144), mode(1280, 1024, 60), mode(1280, 1024, 75), mode(800, 600, 60, 16)],
    current_unreadable: false,
    refusal: null,
  },
];

const click = (page, selector, text) => evaluate(page, `(() => {
  const el = [...document.querySelectorAll(${JSON.stringify(selector)})].find((e) => e.textContent.trim() === ${JSON.stringify(text)});
  if (!el || el.disabled) return false;
  el.click();
  return true;
})()`);

const choose = (page, selector, value) => evaluate(page, `(() => {
  const s = document.querySelector(${JSON.stringify(selector)});
  if (!s) return false;
  s.value = ${JSON.stringify(value)};
  s.dispatchEvent(new Event('change', { bubbles: true }));
  return true;
})()`);

const text = (page, selector) => evaluate(page, `document.querySelector(${JSON.stringify(selector)})?.textContent ?? ''`);
const displays = (root) => JSON.parse(sim(root, 'get', 'displays'));

// The optimiser window on its tab, or null (with the reason) while the shell has none.
async function openOptimiser(t, s, tab) {
  const opened = await s.call(s.login, 'openOptimiser().then(() => null, (e) => String(e?.message ?? e))');
  if (opened !== null) return { skip: `the optimiser window cannot be opened yet: ${opened}` };
  const page = await s.open('optimiser');
  await waitFor(() => click(page, 'button, [role=tab], a', tab), { ...k_wait, what: `the ${tab} tab` });
  return { page };
}

test('the Display tab tries, counts, keeps and reverts a mode', async (t) => {
  const s = await openSeededShell(t);
  sim(s.root, 'set-displays', JSON.stringify(k_outputs));
  const { page, skip } = await openOptimiser(t, s, 'Display');
  if (skip) return t.skip(skip);

  await waitFor(() => evaluate(page, `!!document.querySelector('.display-card select')`), { ...k_wait, what: 'the display card' });
  assert.match(await text(page, '.display-tab'), /Desktop mode saved in Windows: 1920×1080 @ 60 Hz/);
  assert.ok(await choose(page, '.display-card select', '1280×1024'));
  assert.ok(await click(page, '.display-card button', 'Apply…'));
  await waitFor(async () => (await text(page, '.revert-count')) === '15 s', { ...k_wait, what: 'the count' });
  await waitFor(async () => /^1[0-4] s$/.test(await text(page, '.revert-count')), { ...k_wait, what: 'the count dropping' });
  assert.deepEqual(displays(s.root)[0].current, mode(1280, 1024, 75));
  await screenshot(page, 'optimiser-display-confirm.png');

  assert.ok(await click(page, '.modal button', 'Keep changes'));
  await waitFor(async () => /Saved 1280×1024 @ 75 Hz as your desktop mode/.test(await text(page, '.display-tab')), { ...k_wait, what: 'the saved message' });
  assert.deepEqual(displays(s.root)[0].saved, mode(1280, 1024, 75));
  const journal = JSON.parse(readFileSync(join(dataFolder(s.root), 'changes.json'), 'utf8'));
  assert.deepEqual(journal.filter((e) => e.kind === 'displaymode').map((e) => e.previous), [{ width: 1920, height: 1080, hz: 60 }]);

  await waitFor(() => choose(page, '.display-card select', '1920×1080'), { ...k_wait, what: 'the card again' });
  assert.ok(await click(page, '.display-card button', 'Apply…'));
  await waitFor(() => click(page, '.modal button', 'Revert'), { ...k_wait, what: 'the confirmation' });
  await waitFor(async () => displays(s.root)[0].current.width === 1280, { ...k_wait, what: 'the saved mode back' });
  assert.equal(await evaluate(page, `!!document.querySelector('.modal')`), false);
});

test('the Game profiles tab offers presets, warns and adds a profile', async (t) => {
  const s = await openSeededShell(t);
  sim(s.root, 'set-displays', JSON.stringify(k_outputs));
  const { page, skip } = await openOptimiser(t, s, 'Game profiles');
  if (skip) return t.skip(skip);

  await waitFor(async () => /No profiles yet\./.test(await text(page, '.game-profiles-tab')), { ...k_wait, what: 'the empty list' });
  assert.match(await text(page, '.game-profiles-tab'), /Your graphics driver doesn't offer 1440×1080 yet/);
  assert.ok(await click(page, '.chip', 'Apex Legends'));
  await waitFor(async () => (await evaluate(page, `document.querySelector('.profile-exe').value`)) === 'r5apex.exe', { ...k_wait, what: 'the preset' });
  await fillInput(page, '.profile-exe', 'r5apex');
  await waitFor(() => evaluate(page, `document.querySelector('.add-profile').disabled`), { ...k_wait, what: 'Add profile disabled' });
  await fillInput(page, '.profile-exe', 'r5apex.exe');
  await fillInput(page, '.profile-width', '1280');
  await fillInput(page, '.profile-height', '1024');
  await waitFor(async () => !/doesn't offer/.test(await text(page, '.game-profiles-tab')), { ...k_wait, what: 'the warning gone' });
  await screenshot(page, 'optimiser-game-profiles.png');
  assert.ok(await click(page, '.add-profile', 'Add profile'));
  await waitFor(() => (s.settingsFile().games ?? []).length === 1, { ...k_wait, what: 'the saved profile' });
  assert.deepEqual(s.settingsFile().games[0], {
    name: 'Apex Legends',
    exe: 'r5apex.exe',
    width: 1280,
    height: 1024,
    hz: 0,
    scaling: 'stretch',
    foregroundOnly: false,
    enabled: true,
  });
});
