import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  canAddProfile,
  chooseResolution,
  driverLacks,
  numberOf,
  pickRunning,
  primaryModes,
  profileResolutions,
  ratesAt,
  resolutions,
} from '../src/lib/displayModes.js';

const modes = [
  { width: 1920, height: 1080, hz: 144 },
  { width: 1920, height: 1080, hz: 60 },
  { width: 1600, height: 900, hz: 60 },
  { width: 1280, height: 1024, hz: 75 },
];

test('resolutions keep the list order and rates come highest first', () => {
  assert.deepEqual(resolutions(modes), ['1920×1080', '1600×900', '1280×1024']);
  assert.deepEqual(ratesAt([...modes].reverse(), '1920×1080'), [144, 60]);
  assert.deepEqual(chooseResolution({ resolution: '1600×900', hz: 60, scaling: 'default' }, modes, '1920×1080'), {
    resolution: '1920×1080',
    hz: 144,
    scaling: 'default',
  });
  assert.deepEqual(ratesAt(modes, 'nonsense'), []);
});

test('the primary display, or the first, gives the profile choices', () => {
  const a = { primary: false, modes: [modes[2]] };
  const b = { primary: true, modes: [modes[0]] };
  assert.deepEqual(primaryModes([a, b]), [modes[0]]);
  assert.deepEqual(primaryModes([a]), [modes[2]]);
  assert.deepEqual(primaryModes([]), []);
  assert.deepEqual(profileResolutions({ width: 1920, height: 1080 }, ['1920×1080', '1600×900']), ['1920×1080', '1600×900']);
  assert.deepEqual(profileResolutions({ width: 1440, height: 1080 }, ['1920×1080']), ['1440×1080', '1920×1080']);
});

test('the add form', () => {
  const form = { name: 'Game', exe: 'game.EXE', width: 1440, height: 1080 };
  const cases = [
    [form, true],
    [{ ...form, name: '' }, false],
    [{ ...form, exe: 'game.ex' }, false],
    [{ ...form, width: 0 }, false],
    [{ ...form, height: 0 }, false],
  ];
  for (const [f, ok] of cases) assert.equal(canAddProfile(f), ok, JSON.stringify(f));
  assert.equal(driverLacks(form, ['1920×1080']), true);
  assert.equal(driverLacks(form, ['1440×1080']), false);
  assert.equal(driverLacks({ ...form, width: 0 }, []), false);
  assert.deepEqual([numberOf('1440'), numberOf('abc'), numberOf(''), numberOf('-3')], [1440, 0, 0, 0]);
  assert.equal(pickRunning({ name: '', exe: '' }, 'Cs2.EXE').name, 'Cs2');
  assert.equal(pickRunning({ name: 'Mine', exe: '' }, 'cs2.exe').name, 'Mine');
});
