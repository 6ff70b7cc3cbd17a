// The settings window's Optimise page: the Remove bloat card lists the stand-in's Store apps in
// their groups and removes the chosen one, and the Power plan card switches the plan; both land
// in the change journal.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { dataFolder, evaluate, openSeededShell, screenshot, waitFor } from './harness.mjs';

const k_wait = { timeout: 60000 };
const k_balanced = '381b4222-f694-41f0-9685-ff5bb260df2e';
const k_high = '8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c';

const journal = (root) => {
  const path = join(dataFolder(root), 'changes.json');
  return existsSync(path) ? JSON.parse(readFileSync(path, 'utf8')) : [];
};
const noticeText = (page, card) => evaluate(page, `document.querySelector('${card} .notice')?.textContent ?? ''`);

test('the bloat and power-plan cards remove an app and switch the plan', async (t) => {
  const { root, login, open, call } = await openSeededShell(t);
  await call(login, `openSettings('optimise')`);
  const page = await open('settings');

  await waitFor(() => evaluate(page, `document.querySelectorAll('.bloat-app').length > 0`), { ...k_wait, what: 'the bloat list' });
  const groups = await evaluate(page, `[...document.querySelectorAll('.bloat-group')].map((g) => [g.querySelector('h4').textContent,
    [...g.querySelectorAll('.bloat-app')].map((a) => [a.textContent.trim(), a.querySelector('input').checked])])`);
  assert.deepEqual(groups, [
    ['Recommended', [['Candy Crush and other King games (promoted)', true], ['Clipchamp', true], ['Feedback Hub', true],
      ['Get Help', true], ['News', true], ['People', true]]],
    ['Optional (some people use these)', [['Media Player', false], ['Weather', false]]],
  ]);
  await waitFor(() => evaluate(page, `document.querySelector('.power-plan .row-label small')?.textContent === 'Now: Balanced'`),
    { ...k_wait, what: 'the active plan' });
  await evaluate(page, `document.querySelector('[data-title="Remove bloat"]').scrollIntoView({ block: 'center' }), true`);
  await screenshot(page, 'optimise-cards.png');

  // Only News stays ticked.
  await evaluate(page, `([...document.querySelectorAll('.bloat-app')].forEach((a) => {
    const input = a.querySelector('input');
    if (input.checked !== (a.textContent.trim() === 'News')) input.click();
  }), true)`);
  await waitFor(() => evaluate(page, `document.querySelector('.bloat-remove').textContent === ' Remove 1…'`), { ...k_wait, what: 'one chosen' });
  await evaluate(page, `(document.querySelector('.bloat-remove').click(), true)`);
  await waitFor(() => evaluate(page, `document.querySelector('.modal h3')?.textContent === 'Remove 1 app?'`), { ...k_wait, what: 'the confirmation' });
  assert.deepEqual(await evaluate(page, `[...document.querySelectorAll('.bloat-chosen li')].map((l) => l.textContent)`), ['News']);
  await screenshot(page, 'optimise-bloat-confirm.png');
  await evaluate(page, `(document.querySelector('.modal .btn.danger').click(), true)`);
  await waitFor(async () => (await noticeText(page, '.bloat')) === 'Removed 1: News. Undo all changes brings them back.',
    { ...k_wait, what: 'the removal notice' });
  await waitFor(() => evaluate(page, `![...document.querySelectorAll('.bloat-app')].some((a) => a.textContent.trim() === 'News')`),
    { ...k_wait, what: 'the list read again' });
  const appx = journal(root).filter((e) => e.kind === 'appx');
  assert.equal(appx.length, 1);
  assert.equal(appx[0].name, 'Microsoft.BingNews');

  await evaluate(page, `(() => {
    const select = document.querySelector('.power-plan select');
    select.value = '${k_high}';
    select.dispatchEvent(new Event('change', { bubbles: true }));
    return true;
  })()`);
  await waitFor(() => evaluate(page, `!document.querySelector('.power-switch').disabled`), { ...k_wait, what: 'the switch button' });
  await evaluate(page, `(document.querySelector('.power-switch').click(), true)`);
  await waitFor(() => evaluate(page, `document.querySelector('.modal h3')?.textContent === 'Switch power plan?'`), { ...k_wait, what: 'the question' });
  assert.equal(await evaluate(page, `document.querySelector('.modal .btn.primary').textContent`), 'Use High performance');
  await evaluate(page, `(document.querySelector('.modal .btn.primary').click(), true)`);
  await waitFor(async () => (await noticeText(page, '.power-plan')) === 'Power plan is now "High performance". Undo all changes switches back.',
    { ...k_wait, what: 'the switched notice' });
  await waitFor(() => evaluate(page, `document.querySelector('.power-plan .row-label small')?.textContent === 'Now: High performance'`),
    { ...k_wait, what: 'the list read again' });
  const plans = journal(root).filter((e) => e.kind === 'powerplan-app');
  assert.deepEqual(plans.map((e) => e.previous), [k_balanced]);
  await evaluate(page, `document.querySelector('[data-title="Power plan"]').scrollIntoView({ block: 'center' }), true`);
  await screenshot(page, 'optimise-power-plan.png');
});
