// What the optimiser's sections compute from the commands' answers.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  asList,
  changeText,
  cleanEstimate,
  cleanResultText,
  cleanStatus,
  defenderCheckable,
  defenderScanNotice,
  failureOf,
  fileCheckResult,
  filterFindings,
  metricsTable,
  preselected,
  riskCounts,
  startupChanges,
  undoAllNotice,
} from '../src/lib/optimiser.js';

test('lists: an array as it is, one value as a list of it, nothing as empty', () => {
  const one = { risk: 'High' };
  const arr = [1, 2];
  assert.equal(asList(arr), arr);
  assert.deepEqual(asList(one), [one]);
  assert.deepEqual(asList(0), [0]);
  assert.deepEqual(asList(null), []);
  assert.deepEqual(asList(undefined), []);
});

test('findings: Info is never counted or shown; a single finding counts as one', () => {
  const info = [{ risk: 'Info', item: 'a' }, { risk: 'Info', item: 'b' }];
  assert.deepEqual(riskCounts(info), { High: 0, Medium: 0, Low: 0 });
  assert.deepEqual(filterFindings(info, 'all'), []);
  const single = { risk: 'Medium', item: 'x' };
  assert.deepEqual(riskCounts(single), { High: 0, Medium: 1, Low: 0 });
  const mixed = [{ risk: 'High' }, { risk: 'Low' }, { risk: 'High' }, { risk: 'Info' }];
  assert.equal(filterFindings(mixed, 'all').length, 3);
  assert.equal(filterFindings(mixed, 'High').length, 2);
  assert.equal(filterFindings(mixed, 'Medium').length, 0);
});

test('only drive paths of runnable files can be checked with Defender', () => {
  for (const [path, ok] of [
    ['C:\\Users\\a\\AppData\\Roaming\\x.EXE', true],
    ['d:\\tools\\run.ps1', true],
    ['C:\\a\\b.hta', true],
    ['C:\\a\\b.txt', false],
    ['\\\\server\\share\\x.exe', false],
    ['x.exe', false],
    ['"C:\\a\\b.exe" /s', false],
    ['', false],
    [null, false],
  ]) {
    assert.equal(defenderCheckable(path), ok, String(path));
  }
});

test('a Defender scan reads as no threats, detections, or a warning on a scanner failure', () => {
  assert.deepEqual(defenderScanNotice({ exitCode: 0, threats: [] }), { kind: 'ok', text: 'Defender scan finished: no threats found.' });
  assert.deepEqual(defenderScanNotice({ exitCode: 2, threats: { ThreatID: 1 } }), {
    kind: 'warn',
    text: 'Defender reports 1 detection(s) — see below.',
  });
  // A failed scan is never reported as a clean one.
  const failed = defenderScanNotice({ exitCode: -2147024891, threats: [] });
  assert.equal(failed.kind, 'warn');
  assert.match(failed.text, /exit code -2147024891/);
  assert.doesNotMatch(failed.text, /no threats/);
  assert.match(defenderScanNotice({ exitCode: 1, threats: [{}, {}] }).text, /exit code 1.*2 detection\(s\)/);
  assert.equal(fileCheckResult({ threatFound: true, output: '' }).text, 'Defender: THREAT');
  assert.equal(fileCheckResult({ threatFound: false }).text, 'Defender: clean');
  assert.equal(fileCheckResult({ threatFound: false, exitCode: 5 }).kind, 'warn');
});

test('answers with ok false read as their error, or their errors joined', () => {
  assert.equal(failureOf({ ok: false, error: 'Nothing selected.' }), 'Nothing selected.');
  assert.equal(failureOf({ ok: false, errors: ['a: x', 'b: y'] }), 'a: x; b: y');
  assert.equal(failureOf({ ok: true, applied: [] }), null);
  assert.equal(failureOf([{ ok: false }]), null);
});

test('the plan preselects what is neither applied nor opt-in; start-up switches split by direction', () => {
  const plan = [
    { id: 'a', alreadyApplied: false, optIn: false },
    { id: 'b', alreadyApplied: true, optIn: false },
    { id: 'c', alreadyApplied: false, optIn: true },
  ];
  assert.deepEqual(preselected(plan), ['a']);
  assert.deepEqual(preselected([plan[1], plan[2]]), []);
  const items = [
    { key: 'HKCU:\\Run|On', enabled: true },
    { key: 'HKLM:\\Run|Off', enabled: false },
    { key: 'HKCU:\\Run|Same', enabled: true },
    { key: 'HKLM:\\Run|SecurityHealth', enabled: true, protected: true },
  ];
  const switches = { 'HKCU:\\Run|On': false, 'HKLM:\\Run|Off': true, 'HKCU:\\Run|Same': true, 'HKLM:\\Run|SecurityHealth': false };
  assert.deepEqual(startupChanges(items, switches), { disable: ['HKCU:\\Run|On'], enable: ['HKLM:\\Run|Off'] });
});

test('the clean estimate counts unblocked targets, admin ones only when Windows Temp is in', () => {
  const scan = {
    targets: [
      { name: 'User temp', bytes: 1000, needsAdmin: false, blockedBy: null },
      { name: 'Windows temp', bytes: 500, needsAdmin: true, blockedBy: null },
      { name: 'Chrome', bytes: 9000, needsAdmin: false, blockedBy: 'chrome is running - close it first' },
    ],
  };
  assert.equal(cleanEstimate(scan, false), 1000);
  assert.equal(cleanEstimate(scan, true), 1500);
  assert.equal(cleanEstimate(null, true), 0);
  assert.deepEqual(scan.targets.map(cleanStatus), ['ready', 'needs admin (option below)', 'chrome is running - close it first']);
  const text = cleanResultText({
    results: [
      { name: 'User temp', bytes: 2048, files: 3, skipped: 0 },
      { name: 'Windows temp', skipped: 'needs administrator rights' },
      { name: 'Edge', bytes: 1024, files: 1, skipped: 2 },
      { name: 'Recycle Bin', emptied: true },
    ],
  });
  assert.equal(text, 'Freed 3 KB. Windows temp: needs administrator rights; Edge: 2');
  assert.equal(cleanResultText({ results: { name: 'User temp', bytes: 0, skipped: 0 } }), 'Freed 0 B.');
});

test('measurements show their difference from the first one ever stored', () => {
  const m = (boot, ram, free, label = 'manual') => ({
    ts: '2026-01-02T03:04:05.0000000+00:00',
    label,
    boot: boot === null ? { bootMs: null, note: 'x' } : { bootMs: boot },
    ramUsedGB: ram,
    disks: free === null ? [] : [{ drive: 'C:', freeGB: free }],
  });
  const [only] = metricsTable([m(20000, 8, 100)]);
  assert.deepEqual([only.boot.text, only.ram.text, only.free.text], ['20.0 s', '8.00 GB', '100.00 GB']);
  assert.equal(only.boot.diff, null);
  const rows = metricsTable([m(20000, 8, 100), m(18500, 8.004, 101.5), m(null, 9, 99)]);
  assert.deepEqual(rows[1].boot.diff, { text: ' (-1.50 s)', good: true });
  assert.equal(rows[1].ram.diff, null, 'below 0.005 shows nothing');
  assert.deepEqual(rows[1].free.diff, { text: ' (+1.50 GB)', good: true });
  assert.equal(rows[2].boot.text, '—');
  assert.equal(rows[2].boot.diff, null);
  assert.deepEqual(rows[2].ram.diff, { text: ' (+1.00 GB)', good: false });
  assert.deepEqual(rows[2].free.diff, { text: ' (-1.00 GB)', good: false });
  // A baseline without a value shows no differences; a measurement without C: reads 0.
  const noBase = metricsTable([m(null, 0, null), m(15000, 6, 50)]);
  assert.equal(noBase[0].free.text, '0.00 GB');
  assert.deepEqual([noBase[1].boot.diff, noBase[1].ram.diff, noBase[1].free.diff], [null, null, null]);
  // Only the last eight show, still against the first.
  const many = Array.from({ length: 10 }, (_, i) => m(20000 - i * 1000, 8, 100, `n${i}`));
  const shown = metricsTable(many);
  assert.deepEqual(shown.map((r) => r.label), ['n2', 'n3', 'n4', 'n5', 'n6', 'n7', 'n8', 'n9']);
  assert.equal(shown[0].boot.diff.text, ' (-2.00 s)');
});

test('change texts by kind', () => {
  for (const [entry, text] of [
    [{ kind: 'registry', path: 'HKCU:\\X', name: 'V', existed: true, oldValue: 1, newValue: 0 }, 'HKCU:\\X\\V: 1 → 0'],
    [{ kind: 'registry', path: 'HKCU:\\X', name: 'HideIcons', existed: false, oldValue: null, newValue: 1 }, 'HKCU:\\X\\HideIcons: (not set) → 1'],
    [{ kind: 'powerplan', previousName: 'Balanced', applied: '8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c' }, 'Power plan: Balanced → 8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c'],
    [{ kind: 'wallpaper', previous: 'C:\\w.jpg' }, 'Wallpaper (original: C:\\w.jpg)'],
    [{ kind: 'wallpaper', previous: '' }, 'Wallpaper (original: per-monitor)'],
    [{ kind: 'startwithwindows' }, 'Start with Windows (HKCU Run\\Vyreshell)'],
    [{ kind: 'desktopmove' }, 'desktopmove'],
  ]) {
    assert.equal(changeText(entry), text);
  }
});

test('undo all reads as ok, or as an error with the failed reversals', () => {
  assert.deepEqual(undoAllNotice({ ok: true, reverted: 3 }), { kind: 'ok', text: 'Reverted 3 change(s).' });
  assert.deepEqual(undoAllNotice({ ok: true }), { kind: 'ok', text: 'Reverted 0 change(s).' });
  assert.deepEqual(
    undoAllNotice({ ok: false, reverted: 1, errors: ['ads.tips: access denied', 'game.dvr: gone'], note: 'Sign out and back in for visual settings to refresh.' }),
    { kind: 'error', text: 'Reverted 1 change(s). ads.tips: access denied; game.dvr: gone Sign out and back in for visual settings to refresh.' },
  );
});
