import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  chooseScreen,
  codeDigits,
  createWheelGate,
  keyOpens,
  k_too_slow,
  lockMessage,
  localSetupProblem,
  newCodeProblem,
  raceLoginDone,
  swipeOpens,
  wrongCodeText,
  clockText,
  clipMessage,
} from '../src/views/loginModel.js';
import { addNote, noteAge, rateText, sizeText, statTiles, tileFill } from '../src/views/loginPanelsModel.js';

test('the screen follows terms, account and profile', () => {
  const on = (o) => ({ enabled: true, signedIn: false, hasPin: false, ...o });
  const cases = [
    [{ termsAccepted: false, account: on({ signedIn: true, hasPin: true }) }, 'terms'],
    [{ termsAccepted: true, account: on({ signedIn: true, hasPin: true }) }, 'enterCode'],
    [{ termsAccepted: true, account: on({ signedIn: true }) }, 'chooseCode'],
    [{ termsAccepted: true, account: on({}) }, 'signIn'],
    [{ termsAccepted: true, account: { enabled: false }, profile: { exists: true } }, 'localLock'],
    [{ termsAccepted: true, account: { enabled: false }, profile: { exists: false } }, 'localSetup'],
  ];
  for (const [state, want] of cases) assert.equal(chooseScreen(state), want, JSON.stringify(state));
});

test('a wrong code tells the tries left from five down', () => {
  const cases = [
    [4, "Wrong code. 4 tries left before you'll need your email and password."],
    [3, "Wrong code. 3 tries left before you'll need your email and password."],
    [1, "Wrong code. 1 try left before you'll need your email and password."],
    [6, 'Wrong code. Try again.'],
    [undefined, 'Wrong code. Try again.'],
  ];
  for (const [left, want] of cases) assert.equal(wrongCodeText(left), want);
});

test('code fields keep digits only, at most ten, and a new code is checked', () => {
  assert.equal(codeDigits('12ab34'), '1234');
  assert.equal(codeDigits('١٢٣٤'), '');
  assert.equal(codeDigits('123456789012'), '1234567890');
  assert.equal(newCodeProblem('123', '123'), 'Your code must be 4 to 10 digits.');
  assert.equal(newCodeProblem('1234', '1235'), "The two codes don't match.");
  assert.equal(newCodeProblem('1234', '1234'), '');
});

test('what opens the lock screen', () => {
  const h = 1000;
  assert.equal(swipeOpens({ up: 50, ms: 50, height: h }), true);
  assert.equal(swipeOpens({ up: 50, ms: 500, height: h }), false);
  assert.equal(swipeOpens({ up: 251, ms: 5000, height: h }), true);
  assert.equal(swipeOpens({ up: 40, ms: 10, height: h }), false);
  const wheel = createWheelGate();
  assert.equal(wheel(-100), false);
  assert.equal(wheel(-21), true);
  assert.equal(wheel(-100), false);  // counted again from 0
  assert.equal(wheel(200), false);
  for (const [key, repeat, want] of [['a', false, true], ['Enter', false, true], ['Tab', false, false], ['Meta', false, false], ['a', true, false]])
    assert.equal(keyOpens({ key, repeat }), want, key);
});

test('the final step loses to its 45 s limit and clears the timer', async (t) => {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  const never = raceLoginDone(() => new Promise(() => {}));
  t.mock.timers.tick(44999);
  let settled = false;
  never.catch(() => (settled = true));
  await Promise.resolve();
  assert.equal(settled, false);
  t.mock.timers.tick(1);
  await assert.rejects(never, new Error(k_too_slow));
  await assert.rejects(raceLoginDone(() => Promise.reject('Enter your code to continue.')), /Enter your code/);
  assert.equal(await raceLoginDone(() => Promise.resolve(null)), null);
});

test('the lock screen and set-up texts', () => {
  assert.equal(lockMessage({ cooldown: 12 }, 'x'), 'Too many tries. Wait 12 s.');
  assert.equal(lockMessage({ cooldown: 0 }, 'Sign in to continue.'), 'Sign in to continue.');
  assert.equal(localSetupProblem({ name: '  ' }), 'Please enter your name.');
  assert.equal(localSetupProblem({ name: 'A', withPassword: true, password: 'ééé', repeat: 'ééé' }), 'Passwords need at least 4 characters.');
  assert.equal(localSetupProblem({ name: 'A', withPassword: true, password: 'abcd', repeat: 'abce' }), "The two passwords don't match.");
  assert.equal(localSetupProblem({ name: 'A', withPassword: false }), '');
  const d = new Date(2026, 0, 1, 15, 4);
  assert.equal(clockText(d, true), '15:04');
  assert.equal(clockText(d, false), '03:04');
  assert.equal(clockText(new Date(2026, 0, 1, 0, 30), false), '12:30');
});

test('panel ages, sizes, tiles and the kept notifications', () => {
  const now = 10_000_000;
  for (const [age, want] of [[59, 'now'], [90, '2 min ago'], [3599, '60 min ago'], [3600, '1 h ago'], [-50, 'now']])
    assert.equal(noteAge(now - age * 1000, now), want, String(age));
  assert.equal(sizeText(0), '0 B');
  assert.equal(sizeText(1536), '2 KB');
  assert.equal(sizeText(5 * 1024 ** 2 + 1024 ** 2 / 2), '5.5 MB');
  assert.equal(rateText(2048), '2 KB/s');
  assert.equal(tileFill(0.01), 5);
  let notes = [];
  for (let i = 0; i < 25; i += 1) notes = addNote(notes, { id: i });
  assert.equal(notes.length, 20);
  assert.equal(notes[0].id, 24);
  const noBattery = statTiles({ cpu: 10, ramUsed: 2 * 1024 ** 3, ramTotal: 8 * 1024 ** 3, battery: null, disk: [0, 0] });
  assert.deepEqual(noBattery.map((x) => [x.label, x.value]), [['CPU', '10%'], ['RAM', '2.0G'], ['Disk', '—']]);
  assert.equal(statTiles({ cpu: 1, battery: 50 })[2].label, 'Battery');
});

test('long messages are cut with an ellipsis, whole characters kept', () => {
  const cases = [
    ['', 10, ''],
    ['short', 10, 'short'],
    ['0123456789', 10, '0123456789'],
    ['0123456789A', 10, '012345678…'],
    ['word word word', 10, 'word word…'],
    ['😀'.repeat(12), 10, `${'😀'.repeat(9)}…`],
    [undefined, 10, ''],
  ];
  for (const [text, max, want] of cases) assert.equal(clipMessage(text, max), want, String(text));
  assert.equal(Array.from(clipMessage('x'.repeat(5_000_000))).length, 240);
});
