// The settings window's Optimise page: the Remove bloat card lists the stand-in's Store apps in
// their groups and removes the chosen ones (one of them refused), the Power plan card switches
// the plan, both land in the change journal, and an account without such apps is told so.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { dataFolder, evaluate, openSeededShell, screenshot, sim, waitFor } from './harness.mjs';

const k_wait = { timeout: 60000 };
const k_balanced = '381b4222-f694-41f0-9685-ff5bb260df2e';
const k_high = '8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c';

const journal = (root) => {
  const path = join(dataFolder(root), 'changes.json');
  return existsSync(path) ? JSON.parse(readFileSync(path, 'utf8')) : [];
};
const noticeText = (page, card) => evaluate(page, `document.querySelector('${card} .notice')?.textContent ?? ''`);

const k_packages = [
  { name: 'Microsoft.BingNews' },
  { name: 'Microsoft.GetHelp', refuse: 'Deployment failed with HRESULT: 0x80073D02, the package is in use.' },
  { name: 'Microsoft.People', arch: 'x64' },
  { name: 'Microsoft.People', arch: 'x86' },
  { name: 'Microsoft.VCLibs.140.00', framework: true },
  { name: 'Microsoft.BingWeather' },
];

const bloatGroups = (page) =>
  evaluate(page, `[...document.querySelectorAll('.bloat-group')].map((g) => [g.querySelector('h4').textContent,
    [...g.querySelectorAll('.bloat-app')].map((a) => [a.textContent.trim(), a.querySelector('input').checked])])`);

test('the bloat and power-plan cards remove apps and switch the plan', async (t) => {
  const { root, login, open, call } = await openSeededShell(t);
  sim(root, 'set-store-packages', JSON.stringify(k_packages));
  await call(login, `openSettings('optimise')`);
  const page = await open('settings');

  await waitFor(() => evaluate(page, `document.querySelectorAll('.bloat-app').length > 0`), { ...k_wait, what: 'the bloat list' });
  // Frameworks are not listed, a package of two architectures once, the recommended ones ticked.
  assert.deepEqual(await bloatGroups(page), [
    ['Recommended', [['Get Help', true], ['News', true], ['People', true]]],
    ['Optional (some people use these)', [['Weather', false]]],
  ]);
  await waitFor(() => evaluate(page, `document.querySelector('.power-plan .row-label small')?.textContent === 'Now: Balanced'`),
    { ...k_wait, what: 'the active plan' });
  await screenshot(page, 'optimise-cards.png');

  // The header's button hears the count from the card's body after the body has drawn.
  await waitFor(() => evaluate(page, `document.querySelector('.bloat-remove').textContent === ' Remove 3…'`),
    { ...k_wait, what: 'the count on the remove button' });
  await evaluate(page, `(document.querySelector('.bloat-remove').click(), true)`);
  await waitFor(() => evaluate(page, `document.querySelector('.modal h3')?.textContent === 'Remove 3 apps?'`), { ...k_wait, what: 'the confirmation' });
  assert.deepEqual(await evaluate(page, `[...document.querySelectorAll('.bloat-chosen li')].map((l) => l.textContent)`),
    ['Get Help', 'News', 'People']);
  await screenshot(page, 'optimise-bloat-confirm.png');
  await evaluate(page, `(document.querySelector('.modal .btn.danger').click(), true)`);
  // Windows refuses one; the others go, and the list read again ticks what is left: the other
  // architecture of People stays installed.
  await waitFor(() => evaluate(page, `document.querySelector('.bloat .notice.warn')?.textContent ===
    "Removed 2: News, People. Couldn't remove Get Help. Undo all changes brings them back."`), { ...k_wait, what: 'the removal notice' });
  await waitFor(async () => JSON.stringify(await bloatGroups(page)) === JSON.stringify([
    ['Recommended', [['Get Help', true], ['People', true]]],
    ['Optional (some people use these)', [['Weather', false]]],
  ]), { ...k_wait, what: 'the list read again' });
  assert.equal(await evaluate(page, `!!document.querySelector('.modal')`), false);
  assert.deepEqual(journal(root).filter((e) => e.kind === 'appx').map((e) => e.name), ['Microsoft.BingNews', 'Microsoft.People']);
  assert.deepEqual(sim(root, 'store-packages').trim().split('\n').map((f) => f.split('_')[0]),
    ['Microsoft.GetHelp', 'Microsoft.People', 'Microsoft.VCLibs.140.00', 'Microsoft.BingWeather']);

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
  assert.equal(await evaluate(page, `document.querySelector('.modal-body').textContent`),
    'Windows switches from Balanced to High performance (powercfg /setactive). Undo all changes puts Balanced back.');
  await evaluate(page, `(document.querySelector('.modal .btn.primary').click(), true)`);
  await waitFor(async () => (await noticeText(page, '.power-plan')) === 'Power plan is now "High performance". Undo all changes switches back.',
    { ...k_wait, what: 'the switched notice' });
  await waitFor(() => evaluate(page, `document.querySelector('.power-plan .row-label small')?.textContent === 'Now: High performance'`),
    { ...k_wait, what: 'the list read again' });
  assert.equal(sim(root, 'active-power-plan').trim(), k_high);
  assert.deepEqual(journal(root).filter((e) => e.kind === 'powerplan-app').map((e) => e.previous), [k_balanced]);
  await evaluate(page, `document.querySelector('[data-title="Power plan"]').scrollIntoView({ block: 'center' }), true`);
  await screenshot(page, 'optimise-power-plan.png');

  // Opened again on an account without any of them, the card says so.
  sim(root, 'set-store-packages', JSON.stringify([{ name: 'Microsoft.WindowsStore' }]));
  await evaluate(page, `(document.querySelector('.st-nav-item[data-page=apps]').click(), true)`);
  await waitFor(() => evaluate(page, `!document.querySelector('.bloat')`), { ...k_wait, what: 'another page' });
  await evaluate(page, `(document.querySelector('.st-nav-item[data-page=optimise]').click(), true)`);
  await waitFor(() => evaluate(page, `document.querySelector('.bloat .notice.ok')?.textContent === 'No known bloat left on this account.'`),
    { ...k_wait, what: 'the empty list' });
  assert.equal(await evaluate(page, `document.querySelector('.bloat-remove').disabled`), true);
});
