// The Optimise page's bloat and power-plan cards: their groups and texts, the removal notice with
// removals the change log missed, and the warning on a Defender scan that ended with an error.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { bloatGroups, confirmTitle, removalNotice, removeButtonText } from '../src/views/settings/bloatModel.js';
import { canSwitch, nowText } from '../src/views/settings/powerPlanModel.js';
import { scanExitWarning } from '../src/lib/defenderScan.js';

test('bloat groups keep the list order and drop an empty group', () => {
  const apps = [
    { name: 'a', label: 'A', recommended: true },
    { name: 'w', label: 'Weather', recommended: false },
    { name: 'b', label: 'B', recommended: true },
  ];
  assert.deepEqual(
    bloatGroups(apps).map((g) => [g.title, g.items.map((a) => a.name)]),
    [
      ['Recommended', ['a', 'b']],
      ['Optional (some people use these)', ['w']],
    ],
  );
  assert.deepEqual(bloatGroups([apps[1]]).map((g) => g.title), ['Optional (some people use these)']);
  assert.deepEqual(bloatGroups(null), []);
  assert.equal(removeButtonText(0), ' Remove …');
  assert.equal(removeButtonText(3), ' Remove 3…');
  assert.equal(confirmTitle(1), 'Remove 1 app?');
  assert.equal(confirmTitle(2), 'Remove 2 apps?');
});

test('the removal notice promises Undo only for what the change log holds', () => {
  const cases = [
    [{ removed: ['News', 'Tips'], failed: [] }, 'ok', 'Removed 2: News, Tips. Undo all changes brings them back.'],
    [
      { removed: ['News'], failed: [{ name: 'Get Help', error: 'in use' }] },
      'warn',
      "Removed 1: News. Couldn't remove Get Help. Undo all changes brings them back.",
    ],
    [
      { removed: [], failed: [{ name: 'x', error: 'not on the list or not installed' }] },
      'warn',
      "Removed 0: nothing. Couldn't remove x. Undo all changes brings them back.",
    ],
    [
      { removed: ['News', 'Tips'], failed: [], notLogged: ['Tips'] },
      'warn',
      "Removed 2: News, Tips. The change log couldn't record Tips, so Undo all changes can't bring it back; reinstall from the Store if needed. Undo all changes brings back News.",
    ],
    [
      { removed: ['News', 'Tips'], failed: [], notLogged: ['News', 'Tips'] },
      'warn',
      "Removed 2: News, Tips. The change log couldn't record News, Tips, so Undo all changes can't bring them back; reinstall from the Store if needed.",
    ],
  ];
  for (const [answer, kind, text] of cases) assert.deepEqual(removalNotice(answer), { kind, text });
});

test('the power-plan row reads the active plan and switches only to another one', () => {
  const plans = [
    { guid: 'a', name: 'Balanced', active: true },
    { guid: 'b', name: 'High performance', active: false },
  ];
  assert.equal(nowText(plans), 'Now: Balanced');
  assert.equal(nowText([{ ...plans[0], active: false }]), 'Reading…');
  assert.equal(canSwitch(plans, 'a'), false);
  assert.equal(canSwitch(plans, 'b'), true);
  assert.equal(canSwitch(plans, ''), false);
});

test('a Defender scan that ended with any code but 0 or 2 is warned about', () => {
  assert.equal(scanExitWarning({ exitCode: 0 }), null);
  assert.equal(scanExitWarning({ exitCode: 2 }), null);
  assert.match(scanExitWarning({ exitCode: -2142207965 }), /exit code 0x80508023/);
  assert.match(scanExitWarning({ exitCode: 1 }), /exit code 0x00000001/);
});
