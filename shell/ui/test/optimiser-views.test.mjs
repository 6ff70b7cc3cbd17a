// The optimiser's sections over a recording bridge: undo all with both failure forms, a scan of
// only Info findings and a Defender scan that stopped, and the absent Display tab reported once.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { h, render } from 'preact';
import { act } from 'preact/test-utils';
import { fakeBridge, settle } from './fakes.mjs';
import { bundleViews, installDom, src } from './dom.mjs';

const { document, mount } = installDom();

const { ChangeLog, SecurityScan, loadPart, reportMissing, setBridge } =
  await bundleViews(`export { default as ChangeLog } from ${src('views/optimiser/5ChangeLogUndo.jsx')};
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

test('a part the build lacks loads as nothing and is reported once', async () => {
  const sent = [];
  assert.equal(await loadPart('NoSuchTab', () => Promise.reject(new Error('missing'))), null);
  reportMissing('NoSuchTab', 'The Display tab', async (msg) => sent.push(msg));
  reportMissing('NoSuchTab', 'The Display tab', async (msg) => sent.push(msg));
  await settle();
  assert.deepEqual(sent, ['The Display tab is not available yet.']);
});
