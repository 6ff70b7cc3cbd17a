import assert from 'node:assert/strict';
import { test } from 'node:test';
import { addNote, confirmBody, controlTiles, switchAction } from '../src/views/controlModel.js';

const snapshot = {
  airplane: false,
  dnd: true,
  keepAwake: false,
  micMuted: null,
  muted: null,
  radios: { wifi: true, bluetooth: null },
};

test('tile states and their lines', () => {
  const lines = (snap, settings, stats) =>
    Object.fromEntries(controlTiles(snap, settings, stats).map((t) => [t.id, `${t.icon} ${t.line}`]));
  assert.deepEqual(lines(snapshot, { home: { gameMode: false } }, { muted: true }), {
    wifi: 'wifi On',
    bt: 'bluetooth Not available',
    dnd: 'bellOff On',
    sound: 'mute Off',
    mic: 'mic Not available',
    awake: 'coffee Off',
    plane: 'plane Off',
    game: 'play Off',
    night: 'moon Windows settings',
  });
  const other = { ...snapshot, dnd: false, micMuted: true, muted: false, keepAwake: true };
  const l = lines(other, {}, { muted: true });
  assert.equal(l.dnd, 'bell Off');
  assert.equal(l.mic, 'micOff Off');
  assert.equal(l.sound, 'volume On', 'the snapshot wins over the statistics');
  assert.equal(l.awake, 'coffee On');
  assert.equal(l.game, 'play On', 'game mode counts on when unknown');
  assert.equal(lines({ ...snapshot, micMuted: false }, {}, null).mic, 'mic On');
  assert.equal(lines(snapshot, {}, null).sound, 'volume On');
});

function holder(initial) {
  const box = { snap: initial, error: 'old', sounds: [] };
  return {
    box,
    update: (fn) => (box.snap = fn(box.snap)),
    setError: (e) => (box.error = e),
    play: (name) => box.sounds.push(name),
  };
}

test('a switch shows the new value at once and keeps it when the command succeeds', async () => {
  const h = holder({ dnd: false });
  let seen;
  const ok = await switchAction({ key: 'dnd', value: true, command: async () => (seen = h.box.snap.dnd), ...h });
  assert.equal(ok, true);
  assert.equal(seen, true);
  assert.deepEqual(h.box, { snap: { dnd: true }, error: '', sounds: ['toggleOn'] });
});

test('a failing switch puts the old value back and shows the failure as text', async () => {
  const h = holder({ muted: false, dnd: true });
  const ok = await switchAction({
    key: 'muted',
    value: true,
    command: () => Promise.reject('set_volume is not available yet.'),
    ...h,
  });
  assert.equal(ok, false);
  assert.deepEqual(h.box, { snap: { muted: false, dnd: true }, error: 'set_volume is not available yet.', sounds: ['toggleOn'] });
});

test('the note list puts new ones first and keeps 30, repeated ids included', () => {
  let notes = [];
  for (let i = 0; i < 35; i += 1) notes = addNote(notes, { id: 7, title: `n${i}`, body: '', ts: 7 });
  assert.equal(notes.length, 30);
  assert.equal(notes[0].title, 'n34');
  assert.equal(notes[29].title, 'n5');
});

test('the power questions', () => {
  assert.equal(confirmBody('sleep'), 'The PC goes to sleep now.');
  for (const action of ['restart', 'signout', 'shutdown']) {
    assert.equal(confirmBody(action), 'Save your work first: open apps will be closed.');
  }
});
