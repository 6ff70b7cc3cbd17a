// The optimiser end to end: its window opened twice is one, with its frame, tabs and the System
// tab's sections; the settings window's Optimise tab ends with the same sections; and, with the
// shell's own scripts run in the stand-in's PowerShell, the scan and its filters, "Check with
// Defender", a Defender scan, apply accepted and declined, clean-up with only the Recycle Bin
// and with Windows Temp, "Measure now", undo all and the desktop-icons buttons. A test whose
// commands still answer "... is not available yet." is skipped with that text. With
// VYRE_SCREENSHOT_DIR set, pictures of the window and the settings tab.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import {
  buildDir,
  dataFolder,
  evaluate,
  openSeededShell,
  screenshot,
  shellEntry,
  sim,
  waitFor,
} from './harness.mjs';

const k_wait = { timeout: 60000 };
const k_unbuilt = / is not available yet\.$/;

// Clicks the first element matching `selector` whose trimmed text starts with `text`.
const click = (page, selector, text) => evaluate(page, `(() => {
  const all = [...document.querySelectorAll(${JSON.stringify(selector)})];
  const el = ${text === undefined ? 'all[0]' : `all.find((e) => e.textContent.trim().startsWith(${JSON.stringify(text)}))`};
  if (!el || el.disabled) return false;
  el.click();
  return true;
})()`);

const textOf = (page, selector) => evaluate(page, `document.querySelector(${JSON.stringify(selector)})?.textContent.trim() ?? ''`);
const textsOf = (page, selector) => evaluate(page, `[...document.querySelectorAll(${JSON.stringify(selector)})].map((e) => e.textContent.trim())`);

// The section of the page titled `title`, as a selector scope.
const section = (title) => `[data-title=${JSON.stringify(title)}]`;
const k_sections = ['1 · Security scan', '2 · Optimise', '3 · Clean up', '4 · Before / after', '5 · Change log & undo'];

// The first of these wrapper calls that answers "<command> is not available yet.", or ''.
async function unbuilt(s, page, calls) {
  for (const call of calls) {
    const answer = await evaluate(page, `${shellEntry}.then((m) => m.api.${call}).then(() => '', (e) => String(e))`);
    if (k_unbuilt.test(answer)) return answer;
  }
  return '';
}

// The stand-in's elevation prompt: the control that accepts or declines it, and its record.
const simHelp = () => spawnSync(join(buildDir, 'win/sim/vyre-sim'), ['--help'], { encoding: 'utf8' }).stdout ?? '';
const k_no_runas = 'the stand-in has no elevation prompt control yet';
const hasRunas = () => /\brunas\b/.test(simHelp());
const answerRunas = (root, answer) => sim(root, 'set-runas', answer);
const runasPrompts = (root) => sim(root, 'runas-prompts').trim().split('\n').filter(Boolean).length;

const optimiserWindows = (root) => JSON.parse(sim(root, 'get', 'windows')).filter((w) => w.title === 'Vyreshell Optimiser');

// The shell with its optimiser window open on the System tab.
async function openSystemTab(t) {
  const s = await openSeededShell(t);
  await s.call(s.login, 'openOptimiser()');
  const page = await s.open('optimiser');
  await waitFor(() => evaluate(page, `!!document.querySelector('.op-tab[data-tab=system]')`), { ...k_wait, what: 'the tabs' });
  assert.ok(await click(page, '.op-tab[data-tab=system]'));
  await waitFor(async () => (await textsOf(page, '.op-page .section-head h2')).length === 5, { ...k_wait, what: 'the five sections' });
  return { s, page };
}

test('the optimiser opened twice is one window with its frame, tabs and System sections', async (t) => {
  const s = await openSeededShell(t);
  await s.call(s.login, 'openOptimiser()');
  const page = await s.open('optimiser');
  await s.call(s.login, 'openOptimiser()');
  await waitFor(() => optimiserWindows(s.root).some((w) => w.visible), { ...k_wait, what: 'the optimiser shown' });
  assert.equal(optimiserWindows(s.root).length, 1);

  await waitFor(() => evaluate(page, `!!document.querySelector('.op-title')`), { ...k_wait, what: 'the frame' });
  assert.equal((await textOf(page, '.op-drag')).replace(/\s+/g, ' '), 'vyreshell optimiser');
  assert.deepEqual(await textsOf(page, '.op-tab'), ['Display', 'Game profiles', 'System']);
  assert.equal(await textOf(page, '.op-tab.on'), 'Display');
  assert.ok(await evaluate(page, `!!document.querySelector('.op-winbtn[title=Minimise]') && !!document.querySelector('.op-winbtn[title=Close]')`));

  // The Display and Game profiles tabs are loaded by name: each shows its own page.
  const shows = (cls) => evaluate(page, `!!document.querySelector('.op-main > .${cls}') && !document.querySelector('.op-missing')`);
  await waitFor(() => shows('display-tab'), { ...k_wait, what: 'the Display tab' });
  await screenshot(page, 'optimiser-display.png');
  assert.ok(await click(page, '.op-tab[data-tab=games]'));
  await waitFor(() => shows('game-profiles-tab'), { ...k_wait, what: 'the Game profiles tab' });
  assert.ok(await click(page, '.op-tab[data-tab=display]'));
  await waitFor(() => shows('display-tab'), { ...k_wait, what: 'the Display tab again' });

  assert.ok(await click(page, '.op-tab[data-tab=system]'));
  await waitFor(async () => (await textsOf(page, '.op-page .section-head h2')).length === 5, { ...k_wait, what: 'the five sections' });
  assert.deepEqual(await textsOf(page, '.op-page .section-head h2'), k_sections);
  assert.equal(await textOf(page, `${section('1 · Security scan')} .section-head p`),
    'Report only. Nothing is deleted or moved; quarantine happens only through Windows Defender after you confirm.');
  assert.deepEqual(await textsOf(page, `${section('1 · Security scan')} .opt-actions button`),
    ['Defender quick scan', 'Defender full scan', 'Scan startup, tasks, services…']);
  assert.equal(await textOf(page, `${section('2 · Optimise')} .opt-actions button`), 'Show what can be optimised');
  assert.equal(await textOf(page, `${section('3 · Clean up')} .opt-actions button`), 'Measure what can be freed');
  assert.equal(await textOf(page, `${section('4 · Before / after')} .opt-actions button`), 'Measure now');
  assert.deepEqual(await textsOf(page, `${section('5 · Change log & undo')} .opt-actions button`),
    ['Open backups', 'System Restore…', 'Undo all changes']);
  await screenshot(page, 'optimiser-system.png');

  // Minimised and opened again, it comes back as the same window.
  await click(page, '.op-winbtn[title=Minimise]');
  await s.call(s.login, 'openOptimiser()');
  await waitFor(() => optimiserWindows(s.root).some((w) => w.visible), { ...k_wait, what: 'the optimiser back' });
  assert.equal(optimiserWindows(s.root).length, 1);
});

test("the settings window's Optimise tab ends with the five sections and opens the optimiser", async (t) => {
  const s = await openSeededShell(t);
  await s.call(s.login, "openSettings('optimise')");
  const page = await s.open('settings');
  await waitFor(async () => (await textOf(page, '.st-head h1')) === 'Optimise', { ...k_wait, what: 'the Optimise tab' });
  await waitFor(async () => (await textsOf(page, '.st-page .section-head h2')).filter((x) => k_sections.includes(x)).length === 5,
    { ...k_wait, what: 'the five sections' });
  const titles = await textsOf(page, '.st-page .section-head h2');
  assert.deepEqual(titles.slice(-5), k_sections, JSON.stringify(titles));
  assert.match(await textOf(page, '.opt-banner'), /^Display resolution and per-game resolutions live in the Optimiser app\.\s*Open Optimiser$/);
  await screenshot(page, 'settings-optimise.png');
  await evaluate(page, `document.querySelector(${JSON.stringify(section(k_sections[0]))}).scrollIntoView(), true`);
  await screenshot(page, 'settings-optimise-sections.png');
  assert.ok(await click(page, '.opt-banner button', 'Open Optimiser'));
  await s.open('optimiser');
  await waitFor(() => optimiserWindows(s.root).some((w) => w.visible), { ...k_wait, what: 'the optimiser from settings' });
});

test("the settings window's desktop-icons buttons hide the icons and show them again", async (t) => {
  const s = await openSeededShell(t);
  await s.call(s.login, "openSettings('apps')");
  const page = await s.open('settings');
  const buttons = () => textsOf(page, `${section('Desktop icons')} .opt-actions button`);
  await waitFor(async () => JSON.stringify(await buttons()) === JSON.stringify(['Hide desktop icons…']), { ...k_wait, what: 'the hide button' });
  // The question is asked before anything runs.
  assert.ok(await click(page, `${section('Desktop icons')} button`, 'Hide desktop icons'));
  await waitFor(async () => (await textOf(page, '.modal h3')) === 'Hide desktop icons?', { ...k_wait, what: 'the question' });
  await evaluate(page, `document.querySelector(${JSON.stringify(section('Desktop icons'))}).scrollIntoView(), true`);
  await screenshot(page, 'settings-desktop-icons.png');
  assert.ok(await click(page, '.modal button', 'Cancel'));
  await waitFor(() => evaluate(page, `!document.querySelector('.modal')`), { ...k_wait, what: 'the question gone' });
  const missing = await unbuilt(s, page, ['optApply([], [], [])', "optUndoTweak(['desktop.hide-icons'])"]);
  if (missing) return t.skip(missing);
  if (!hasRunas()) return t.skip(k_no_runas);

  // Nothing hidden by the shell: nothing to undo, and the way to do it by hand.
  answerRunas(s.root, 'accept');
  assert.ok(await click(page, `${section('Desktop icons')} button`, 'Hide desktop icons'));
  await waitFor(() => evaluate(page, `!!document.querySelector('.modal')`), { ...k_wait, what: 'the question' });
  assert.equal(await textOf(page, '.modal h3'), 'Hide desktop icons?');
  assert.ok(await click(page, '.modal button', 'Yes, hide them'));
  await waitFor(async () => (await textOf(page, `${section('Desktop icons')} .notice`)) === 'Desktop icons hidden. Your shortcuts are untouched and still in the launcher.',
    { ...k_wait, what: 'the icons hidden' });
  await waitFor(async () => JSON.stringify(await buttons()) === JSON.stringify(['Show desktop icons again']), { ...k_wait, what: 'the show button' });
  assert.ok(await click(page, `${section('Desktop icons')} button`, 'Show desktop icons again'));
  await waitFor(async () => (await textOf(page, `${section('Desktop icons')} .notice`)) === 'Desktop icons are back.', { ...k_wait, what: 'the icons back' });
  await waitFor(async () => JSON.stringify(await buttons()) === JSON.stringify(['Hide desktop icons…']), { ...k_wait, what: 'the hide button again' });
});

test('the security scan, its filters and a Defender check of one finding', async (t) => {
  const { s, page } = await openSystemTab(t);
  const missing = await unbuilt(s, page, ['optScan()', "defenderScanFile('C:\\\\Windows\\\\notepad.exe')"]);
  if (missing) return t.skip(missing);
  // An unsigned program in the roaming application data, started from the user's Run key.
  const appdata = join(dataFolder(s.root), '..', '..', 'Roaming', 'Tools');
  mkdirSync(appdata, { recursive: true });
  writeFileSync(join(appdata, 'helper.exe'), 'MZ');
  const user = dataFolder(s.root).split('/').at(-4);
  sim(s.root, 'reg-set', 'HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run', 'Helper', 'REG_SZ',
    `C:\\Users\\${user}\\AppData\\Roaming\\Tools\\helper.exe`);

  const scope = section('1 · Security scan');
  assert.ok(await click(page, `${scope} .opt-scan-run`));
  await waitFor(() => evaluate(page, `!!document.querySelector('${scope} .opt-chips')`), { ...k_wait, what: 'the findings' });
  const chips = await textsOf(page, `${scope} .opt-chip`);
  assert.equal(chips[0], 'all');
  const counts = Object.fromEntries(chips.slice(1).map((c) => /^(\w+) \((\d+)\)$/.exec(c)).map((m) => [m[1], Number(m[2])]));
  assert.deepEqual(Object.keys(counts), ['High', 'Medium', 'Low']);
  const rows = () => textsOf(page, `${scope} .opt-finding td:nth-child(2) b`);
  assert.ok((await rows()).includes('Helper'), JSON.stringify(await rows()));
  assert.equal((await rows()).length, counts.High + counts.Medium + counts.Low);
  for (const risk of ['High', 'Medium', 'Low']) {
    assert.ok(await click(page, `${scope} .opt-chip[data-risk=${risk}]`));
    await waitFor(() => evaluate(page, `document.querySelector('${scope} .opt-chip.on')?.dataset.risk === '${risk}'`), { ...k_wait, what: `the ${risk} filter` });
    if (counts[risk] === 0) assert.equal(await textOf(page, `${scope} .opt-empty`), 'Nothing in this category.');
    else assert.equal((await rows()).length, counts[risk]);
  }
  assert.ok(await click(page, `${scope} .opt-chip[data-risk=all]`));
  await screenshot(page, 'optimiser-scan.png');

  // "Check with Defender" stands beside the finding and is replaced by the answer.
  const helperCheck = `[...document.querySelectorAll('${scope} .opt-finding')].find((r) => r.querySelector('b')?.textContent === 'Helper')`;
  assert.ok(await evaluate(page, `(() => { const b = ${helperCheck}?.querySelector('.opt-check button'); if (!b) return false; b.click(); return true; })()`));
  const checked = () => evaluate(page, `${helperCheck}?.querySelector('.opt-checked')?.textContent ?? ''`);
  await waitFor(async () => !['', 'checking…'].includes(await checked()), { ...k_wait, what: 'the Defender check' });
  assert.match(await evaluate(page, `${helperCheck}.querySelector('.opt-checked').textContent`), /^Defender: (THREAT|clean)$/);
});

test('a Defender quick scan reports what it found', async (t) => {
  const { s, page } = await openSystemTab(t);
  const missing = await unbuilt(s, page, ['defenderThreats()']);
  if (missing) return t.skip(missing);
  const scope = section('1 · Security scan');
  assert.ok(await click(page, `${scope} .opt-actions button`, 'Defender quick scan'));
  await waitFor(async () => {
    const text = await textOf(page, `${scope} .notice`);
    return text && text !== 'Quick scan running…' ? text : null;
  }, { ...k_wait, what: 'the scan answer' });
  const notice = await textOf(page, `${scope} .notice`);
  assert.match(notice, /^(Defender scan finished: no threats found\.|Defender reports \d+ detection\(s\) — see below\.)$/);
  assert.equal(await evaluate(page, `[...document.querySelectorAll('${scope} .opt-actions button')].some((b) => b.disabled)`), false);
});

test('apply asks for elevation: declined says so, accepted applies and reloads the plan', async (t) => {
  const { s, page } = await openSystemTab(t);
  const missing = await unbuilt(s, page, ['optPlan()', 'optStartup()', 'optApply([], [], [])']);
  if (missing) return t.skip(missing);
  if (!hasRunas()) return t.skip(k_no_runas);
  const scope = section('2 · Optimise');
  assert.ok(await click(page, `${scope} .opt-actions button`, 'Show what can be optimised'));
  await waitFor(() => evaluate(page, `document.querySelectorAll('${scope} .opt-tweak').length === 20`), { ...k_wait, what: 'the plan' });
  assert.equal(await textOf(page, `${scope} .opt-actions button`), 'Reload');
  await screenshot(page, 'optimiser-plan.png');

  const review = () => evaluate(page, `(() => { const b = document.querySelector('${scope} .opt-review'); if (!b || b.disabled) return false; b.click(); return true; })()`);
  answerRunas(s.root, 'decline');
  assert.ok(await review());
  await waitFor(() => evaluate(page, `document.querySelector('.modal h3')?.textContent === 'Apply these changes?'`), { ...k_wait, what: 'the question' });
  assert.ok(await click(page, '.modal button', 'Yes, apply'));
  await waitFor(async () => (await textOf(page, `${scope} .notice.error`)) === 'Administrator permission was not granted (UAC prompt cancelled).',
    { ...k_wait, what: 'the declined prompt' });
  assert.equal(await evaluate(page, `!!document.querySelector('.modal')`), false);

  answerRunas(s.root, 'accept');
  assert.ok(await review());
  await waitFor(() => evaluate(page, `!!document.querySelector('.modal')`), { ...k_wait, what: 'the question again' });
  assert.ok(await click(page, '.modal button', 'Yes, apply'));
  await waitFor(async () => (await textOf(page, `${scope} .notice.ok`)).startsWith('Applied: '), { ...k_wait, what: 'the applied list' });
  assert.match(await textOf(page, `${scope} .notice.ok`), /^Applied: .+\. Backups: .+\. Some visual changes need a sign-out to show\.$/);
  await waitFor(() => evaluate(page, `document.querySelectorAll('${scope} .opt-tweak.applied').length > 0`), { ...k_wait, what: 'the reloaded plan' });
});

test('clean-up: only the Recycle Bin asks nothing, Windows Temp asks for elevation', async (t) => {
  const { s, page } = await openSystemTab(t);
  const missing = await unbuilt(s, page, ['optCleanScan()', "optMeasure('manual')"]);
  if (missing) return t.skip(missing);
  if (!hasRunas()) return t.skip(k_no_runas);
  const scope = section('3 · Clean up');
  const measure = async (label) => {
    assert.ok(await click(page, `${scope} .opt-actions button`, label));
    await waitFor(() => evaluate(page, `!!document.querySelector('${scope} .opt-review')`), { ...k_wait, what: 'the clean-up estimate' });
  };
  const clean = async (option) => {
    assert.ok(await evaluate(page, `(() => { const b = document.querySelector('${scope} input[data-option=${option}]'); b.click(); return b.checked; })()`));
    assert.ok(await click(page, `${scope} .opt-review`));
    await waitFor(() => evaluate(page, `document.querySelector('.modal h3')?.textContent === 'Delete these files?'`), { ...k_wait, what: 'the question' });
    assert.ok(await click(page, '.modal button', 'Yes, clean up'));
    await waitFor(async () => (await textOf(page, `${scope} .notice`)).startsWith('Freed '), { ...k_wait, what: 'the freed bytes' });
    assert.equal(await evaluate(page, `!!document.querySelector('.modal')`), false);
  };
  await measure('Measure what can be freed');
  answerRunas(s.root, 'accept');
  const before = runasPrompts(s.root);
  await clean('recycleBin');
  assert.equal(runasPrompts(s.root), before, 'no elevation prompt for the Recycle Bin alone');

  // The estimate is measured again after a clean-up; the button waits for it.
  await waitFor(() => evaluate(page, `document.querySelector('${scope} .opt-review')?.disabled === false`), { ...k_wait, what: 'the estimate again' });
  await evaluate(page, `(() => { const b = document.querySelector('${scope} input[data-option=recycleBin]'); if (b.checked) b.click(); return true; })()`);
  await clean('windowsTemp');
  assert.equal(runasPrompts(s.root), before + 1, 'one elevation prompt for Windows Temp');
});

test('"Measure now" adds a row to the before/after table', async (t) => {
  const { s, page } = await openSystemTab(t);
  const missing = await unbuilt(s, page, ['optMetrics()', "optMeasure('manual')"]);
  if (missing) return t.skip(missing);
  const scope = section('4 · Before / after');
  const rows = () => evaluate(page, `document.querySelectorAll('${scope} tbody tr').length`);
  // The probe above took a measurement of its own, which the table shows only once it reloads.
  const stored = () => evaluate(page, `${shellEntry}.then((m) => m.api.optMetrics()).then((l) => l.length)`);
  const first = await stored();
  assert.ok(await click(page, `${scope} .opt-actions button`, 'Measure now'));
  await waitFor(async () => (await rows()) === first + 1, { ...k_wait, what: 'the new measurement' });
  assert.equal(await stored(), first + 1);
  await waitFor(async () => (await textOf(page, `${scope} .opt-actions button`)) === 'Measure now', { ...k_wait, what: 'the button free again' });
  assert.equal(await textOf(page, `${scope} tbody tr:last-child td:nth-child(2)`), 'manual');
});

test('undo all reverts the journal and shows the answer', async (t) => {
  const { s, page } = await openSystemTab(t);
  const missing = await unbuilt(s, page, ['optChanges()', 'optUndoAll()']);
  if (missing) return t.skip(missing);
  // A start-up entry and a power-plan switch the shell made, before the log is read again.
  writeFileSync(join(dataFolder(s.root), 'changes.json'), JSON.stringify([
    { id: 'app-1-0', kind: 'startwithwindows', tweak: 'app:start-with-windows', ts: '', undone: false,
      path: 'HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Run', name: 'Vyreshell' },
    { id: 'app-2-0', kind: 'powerplan-app', tweak: 'app:powerplan', ts: '', undone: false, previous: '' },
  ]));
  assert.ok(await click(page, '.op-tab[data-tab=games]'));
  assert.ok(await click(page, '.op-tab[data-tab=system]'));
  const scope = section('5 · Change log & undo');
  await waitFor(() => evaluate(page, `document.querySelectorAll('${scope} tbody tr').length === 2`), { ...k_wait, what: 'the journal' });
  assert.deepEqual(await textsOf(page, `${scope} tbody td:nth-child(2)`), ['powerplan-app', 'Start with Windows (HKCU Run\\Vyreshell)']);
  assert.ok(await click(page, `${scope} .opt-undo-all`));
  await waitFor(() => evaluate(page, `document.querySelector('.modal h3')?.textContent === 'Undo all changes?'`), { ...k_wait, what: 'the question' });
  assert.equal(await textOf(page, '.modal-body p'), 'These 2 change(s) will be reverted, newest first:');
  assert.ok(await click(page, '.modal button', 'Yes, undo everything'));
  await waitFor(async () => (await textOf(page, `${scope} .notice`)).startsWith('Reverted '), { ...k_wait, what: 'the answer' });
  assert.equal(await textOf(page, `${scope} .notice.ok`), 'Reverted 2 change(s).');
  await waitFor(async () => JSON.stringify(await textsOf(page, `${scope} tbody td:nth-child(3)`)) === JSON.stringify(['undone', 'undone']),
    { ...k_wait, what: 'the entries undone' });
  assert.equal(await evaluate(page, `document.querySelector('${scope} .opt-undo-all').disabled`), true);
});
