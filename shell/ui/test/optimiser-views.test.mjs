// The optimiser's sections over a recording bridge: undo all with both failure forms, a scan of
// only Info findings and a Defender scan that stopped, and the absent Display tab reported once.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { h, render } from 'preact';
import { act } from 'preact/test-utils';
import { fakeBridge, settle } from './fakes.mjs';
import { bundleViews, installDom, src } from './dom.mjs';

const { document, window, mount } = installDom();

const { ChangeLog, CleanUp, DesktopIcons, Optimise, SecurityScan, loadPart, reportMissing, setBridge } =
  await bundleViews(`export { default as ChangeLog } from ${src('views/optimiser/5ChangeLogUndo.jsx')};
      export { default as Optimise } from ${src('views/optimiser/2Optimise.jsx')};
      export { default as CleanUp } from ${src('views/optimiser/3CleanUp.jsx')};
      export { default as DesktopIcons } from ${src('views/settings/sections/desktopIcons.jsx')};
      export { default as SecurityScan } from ${src('views/optimiser/1SecurityScan.jsx')};
      export { loadPart, reportMissing } from ${src('views/optimiser/parts.js')};
      export { setBridge } from ${src('lib/bridge.js')};`);

async function flush() {
  await act(async () => {
    for (let i = 0; i < 6; i += 1) await settle();
  });
}

// Dialogs are drawn over the whole page, outside the section's own element.
const button = (text) => [...document.querySelectorAll('button')].find((b) => b.textContent.trim().startsWith(text));
const noticeText = () => mount.querySelector('.notice')?.textContent ?? '';

test('undo all shows a failed walk, a script reporting errors and success, and reloads the journal', async (t) => {
  const journal = [
    { id: 'a', kind: 'startwithwindows', ts: '', undone: true },
    { id: 'b', kind: 'registry', path: 'HKCU:\\X', name: 'V', existed: false, newValue: 1, ts: '' },
  ];
  let undo = () => {
    throw 'the saved lock-screen picture is missing';
  };
  const bridge = fakeBridge({ answer: (name) => (name === 'opt_changes' ? journal : name === 'opt_undo_all' ? undo() : null) });
  setBridge(bridge);
  t.after(() => act(() => render(null, mount)));
  act(() => render(h(ChangeLog, {}), mount));
  await flush();
  assert.deepEqual([...mount.querySelectorAll('tbody tr td:nth-child(2)')].map((c) => c.textContent), [
    'HKCU:\\X\\V: (not set) → 1',
    'Start with Windows (HKCU Run\\Vyreshell)',
  ]);
  const attempts = [
    ['error', 'the saved lock-screen picture is missing'],
    ['error', 'Reverted 2 change(s). ads.tips: access denied Sign out.'],
    ['ok', 'Reverted 1 change(s).'],
  ];
  for (const [kind, text] of attempts) {
    button('Undo all changes').click();
    await flush();
    assert.equal(document.querySelector('.modal h3').textContent, 'Undo all changes?');
    assert.equal(document.querySelector('.modal-body p').textContent, 'These 1 change(s) will be reverted, newest first:');
    button('Yes, undo everything').click();
    await flush();
    assert.equal(mount.querySelector(`.notice.${kind}`)?.textContent, text);
    assert.equal(document.querySelector('.modal'), null);
    if (kind === 'error' && text.startsWith('the saved')) undo = () => ({ ok: false, reverted: 2, errors: ['ads.tips: access denied'], note: 'Sign out.' });
    else undo = () => ({ ok: true, reverted: 1 });
  }
  assert.equal(bridge.calls.filter((c) => c.name === 'opt_changes').length, 4, 'the journal is read again after each undo');
});

test('a scan of only Info findings, a stopped Defender scan and a file check', async (t) => {
  const bridge = fakeBridge({
    answer: (name, args) => {
      if (name === 'defender_threats') throw 'defender_threats is not available yet.';
      if (name === 'opt_scan') return [{ risk: 'Info', item: 'ok.exe', category: 'Startup (registry)', path: 'C:\\ok.exe' }];
      if (name === 'defender_scan') return { update: '', scan: '', exitCode: 2147942402, threats: [] };
      return null;
    },
  });
  setBridge(bridge);
  t.after(() => act(() => render(null, mount)));
  act(() => render(h(SecurityScan, {}), mount));
  await flush();
  assert.equal(noticeText(), 'defender_threats is not available yet.');
  button('Scan startup').click();
  await flush();
  assert.deepEqual([...mount.querySelectorAll('.opt-chip')].map((c) => c.textContent), ['all', 'High (0)', 'Medium (0)', 'Low (0)']);
  assert.equal(mount.querySelector('.opt-empty').textContent, 'Nothing in this category.');
  act(() => button('Defender full scan').click());
  assert.equal(noticeText(), 'Full scan running — this can take an hour. You can keep using the PC.');
  assert.equal(button('Defender quick scan').disabled, true);
  await flush();
  assert.deepEqual(bridge.calls.find((c) => c.name === 'defender_scan').args, { kind: 'full' });
  assert.equal(mount.querySelector('.notice').className, 'notice warn');
  assert.match(noticeText(), /exit code 2147942402/);
  assert.equal(button('Defender quick scan').disabled, false);
});

test('nothing preselected keeps Review & apply off until a box or a switch changes; apply sends plan order', async (t) => {
  const plan = [
    { id: 'look.dark', group: 'Look', title: 'Dark', detail: null, alreadyApplied: false, optIn: true, items: [] },
    { id: 'ads.tips', group: 'Ads', title: 'Tips', detail: null, alreadyApplied: true, optIn: false, items: [] },
    { id: 'game.dvr', group: 'Games', title: 'DVR', detail: null, alreadyApplied: false, optIn: true, items: [{ setting: 'HKCU:\\X\\V', current: '1', proposed: '0' }] },
  ];
  const startup = { key: 'HKCU:\\Run|Tool', name: 'Tool', command: 'tool.exe', scope: 'user', enabled: true, protected: false };
  let apply = () => {
    throw 'Administrator permission was not granted (UAC prompt cancelled).';
  };
  const bridge = fakeBridge({
    answer: (name) => (name === 'opt_plan' ? plan : name === 'opt_startup' ? startup : name === 'opt_apply' ? apply() : null),
  });
  setBridge(bridge);
  t.after(() => act(() => render(null, mount)));
  act(() => render(h(Optimise, {}), mount));
  button('Show what can be optimised').click();
  await flush();
  const review = () => mount.querySelector('.opt-review');
  assert.equal(review().disabled, true);
  assert.equal(mount.querySelector('.opt-tweak[data-id="ads.tips"] input').disabled, true);
  act(() => mount.querySelector('.opt-startup [role=switch]').click());
  assert.equal(review().disabled, false);
  assert.equal(mount.querySelector('.opt-startup tr.changed') !== null, true);
  for (const id of ['game.dvr', 'look.dark']) {
    act(() => mount.querySelector(`.opt-tweak[data-id="${id}"] input`).dispatchEvent(new window.Event('change')));
  }
  act(() => review().click());
  await flush();
  assert.match(document.querySelector('.modal-body').textContent, /HKCU:\\X\\V: 1 → 0/);
  assert.match(document.querySelector('.modal-body').textContent, /Disable startup app Tool \(Task Manager's on\/off switch; the app is not removed\)/);
  button('Yes, apply').click();
  await flush();
  assert.deepEqual(bridge.calls.find((c) => c.name === 'opt_apply').args, {
    ids: ['look.dark', 'game.dvr'],
    disableStartup: ['HKCU:\\Run|Tool'],
    enableStartup: [],
  });
  assert.equal(mount.querySelector('.notice.error').textContent, 'Administrator permission was not granted (UAC prompt cancelled).');
  assert.equal(document.querySelector('.modal'), null);
  apply = () => ({ ok: true, applied: ['look.dark', 'game.dvr', 'startup:Tool=off'], backupDir: 'C:\\b', note: 'Some visual changes need a sign-out to show.' });
  act(() => review().click());
  await flush();
  button('Yes, apply').click();
  await flush();
  assert.equal(mount.querySelector('.notice.ok').textContent, 'Applied: look.dark, game.dvr, startup:Tool=off. Backups: C:\\b. Some visual changes need a sign-out to show.');
  assert.equal(bridge.calls.filter((c) => c.name === 'opt_plan').length, 2, 'the plan is loaded again');
});

test('cleaning with only the Recycle Bin measures, cleans and measures again, then rescans', async (t) => {
  const scan = {
    targets: [
      { name: 'User temp (%TEMP%)', bytes: 4096, files: 2, blockedBy: null, needsAdmin: false },
      { name: 'Windows temp (C:\\Windows\\Temp)', bytes: 1024, files: 1, blockedBy: null, needsAdmin: true },
      { name: 'Google Chrome cache', bytes: 2048, files: 1, blockedBy: 'chrome is running - close it first', needsAdmin: false },
    ],
    recycleBinBytes: 1048576,
  };
  const bridge = fakeBridge({
    answer: (name) =>
      name === 'opt_clean_scan' ? scan : name === 'opt_clean' ? { results: [{ name: 'User temp (%TEMP%)', bytes: 4096, files: 2, skipped: 0 }, { name: 'Windows temp (C:\\Windows\\Temp)', skipped: 'needs administrator rights' }, { name: 'Recycle Bin', emptied: true }] } : {},
  });
  setBridge(bridge);
  t.after(() => act(() => render(null, mount)));
  act(() => render(h(CleanUp, {}), mount));
  button('Measure what can be freed').click();
  await flush();
  assert.deepEqual([...mount.querySelectorAll('tbody td:nth-child(4)')].map((c) => c.textContent), [
    'ready',
    'needs admin (option below)',
    'chrome is running - close it first',
  ]);
  act(() => {
    const box = mount.querySelector('input[data-option=recycleBin]');
    box.checked = true;
    box.dispatchEvent(new window.Event('change'));
  });
  act(() => button('Review & clean').click());
  const body = document.querySelector('.modal-body').textContent;
  assert.match(body, /User temp \(%TEMP%\): about 4 KB/);
  assert.match(body, /Google Chrome cache: skipped \(chrome is running - close it first\)/);
  assert.match(body, /Empty the Recycle Bin \(1\.0 MB\) — this cannot be undone/);
  assert.match(body, /Roughly 4 KB from temp\/cache\./);
  assert.doesNotMatch(body, /Windows temp/);
  assert.equal(button('Yes, clean up').className, 'btn danger');
  button('Yes, clean up').click();
  await flush();
  const calls = bridge.calls.map((c) => c.name).filter((n) => n.startsWith('opt_'));
  assert.deepEqual(calls, ['opt_clean_scan', 'opt_measure', 'opt_clean', 'opt_measure', 'opt_clean_scan']);
  assert.deepEqual(bridge.calls.find((c) => c.name === 'opt_clean').args, { recycleBin: true, componentCleanup: false, windowsTemp: false });
  assert.deepEqual(bridge.calls.filter((c) => c.name === 'opt_measure').map((c) => c.args.label), ['before cleanup', 'after cleanup']);
  assert.equal(mount.querySelector('.notice.ok').textContent, 'Freed 4 KB. Windows temp (C:\\Windows\\Temp): needs administrator rights');
});

test('the desktop-icons buttons follow the icons and read both undo answers', async (t) => {
  let hidden = false;
  let undo = { ok: true, reverted: 0, errors: [] };
  let applyAnswer = { ok: false, error: 'Windows did not create a restore point (is System Protection turned on for C:?). Nothing was changed.' };
  const bridge = fakeBridge({
    answer: (name) => (name === 'desktop_plan' ? { iconsHidden: hidden } : name === 'opt_undo_tweak' ? undo : name === 'opt_apply' ? applyAnswer : null),
  });
  setBridge(bridge);
  t.after(() => act(() => render(null, mount)));
  act(() => render(h(DesktopIcons, {}), mount));
  await flush();
  const shown = () => [...mount.querySelectorAll('.opt-actions button')].map((b) => b.textContent);
  assert.deepEqual(shown(), ['Hide desktop icons…']);
  act(() => button('Hide desktop icons').click());
  button('Yes, hide them').click();
  await flush();
  assert.deepEqual(bridge.calls.find((c) => c.name === 'opt_apply').args, { ids: ['desktop.hide-icons'], disableStartup: [], enableStartup: [] });
  assert.equal(mount.querySelector('.notice.error').textContent, applyAnswer.error);
  applyAnswer = { ok: true, applied: ['desktop.hide-icons'] };
  hidden = true;
  act(() => button('Hide desktop icons').click());
  button('Yes, hide them').click();
  await flush();
  assert.equal(mount.querySelector('.notice.ok').textContent, 'Desktop icons hidden. Your shortcuts are untouched and still in the launcher.');
  assert.deepEqual(shown(), ['Show desktop icons again']);
  button('Show desktop icons again').click();
  await flush();
  assert.equal(mount.querySelector('.notice.warn').textContent, "Vyreshell didn't hide them, so there was nothing to undo. Right-click the desktop → View → Show desktop icons.");
  undo = { ok: true, reverted: 1, errors: [] };
  hidden = false;
  button('Show desktop icons again').click();
  await flush();
  assert.equal(mount.querySelector('.notice.ok').textContent, 'Desktop icons are back.');
  assert.deepEqual(shown(), ['Hide desktop icons…']);
});

test('a part the build lacks loads as nothing and is reported once', async () => {
  const sent = [];
  assert.equal(await loadPart('NoSuchTab', () => Promise.reject(new Error('missing'))), null);
  reportMissing('NoSuchTab', 'The Display tab', async (msg) => sent.push(msg));
  reportMissing('NoSuchTab', 'The Display tab', async (msg) => sent.push(msg));
  await settle();
  assert.deepEqual(sent, ['The Display tab is not available yet.']);
});
