import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import {
  activityTarget,
  chatTurn,
  chooseMove,
  danceStyle,
  fightStep,
  dummyStep,
  fightSetup,
  k_activities,
  k_moves,
  landBlow,
  marshmallowColour,
  muzzlePoint,
  newFight,
  newLiving,
  nextActivity,
  nextScene,
  sayLine,
  scenePlaces,
  stepLiving,
  stickmanOptions,
  throwScores,
  tugPull,
  tugWins,
} from '../src/lib/stickman.js';

function seeded(seed) {
  let s = seed >>> 0;
  return () => {
    s = (Math.imul(s, 1664525) + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}
const always = (v) => () => v;

describe('the Stickman options', () => {
  test('count is rounded and clamped to 1..3, mode picks the scene', () => {
    for (const [buddy, want] of [
      [{ count: 5, mode: 'chill' }, { count: 3, mode: 'chill', fighting: false }],
      [{ count: 0 }, { count: 1, mode: 'chill', fighting: false }],
      [{}, { count: 1, mode: 'chill', fighting: false }],
      [null, { count: 1, mode: 'chill', fighting: false }],
      [{ count: 1.6, mode: 'fists' }, { count: 2, mode: 'fists', fighting: true }],
      [{ count: 2.4, mode: 'military' }, { count: 2, mode: 'military', fighting: true }],
      [{ count: 3, mode: 'medieval' }, { count: 3, mode: 'medieval', fighting: true }],
      [{ count: -2, mode: 'party' }, { count: 1, mode: 'party', fighting: false }],
      [{ count: 'x', mode: '' }, { count: 1, mode: 'chill', fighting: false }],
    ]) {
      assert.deepEqual(stickmanOptions(buddy), want, JSON.stringify(buddy));
    }
  });
});

describe('the living figures', () => {
  test('an activity never repeats and a wave never follows a wave', () => {
    const random = seeded(5);
    let previous = 'wave';
    let waves = 0;
    for (let i = 0; i < 2000; i += 1) {
      const next = nextActivity(previous, random);
      assert.ok(Object.hasOwn(k_activities, next));
      assert.notEqual(next, previous, `after ${previous}`);
      if (next === 'wave') waves += 1;
      previous = next;
    }
    assert.ok(waves > 0, 'waves do happen');
    assert.equal(nextActivity('read', always(0.05)), 'wave');
    assert.notEqual(nextActivity('wave', always(0.05)), 'wave');
  });

  test('the place to go lies within the stage, and a narrow stage keeps it at 56', () => {
    for (const [spot, lane, width, r, x] of [
      [0.25, 0, 600, 0.5, 56 + 0.25 * 488],
      [0.5, 1, 600, 0.5, 56 + 0.84 * 488],
      [0.72, 2, 600, 0.5, 56 + ((0.72 + 0.68) % 1) * 488],
      [0, 0, 600, 0, 56],
      [1 - 1e-9, 0, 600, 1, 544],
      [0.5, 0, 100, 0.5, 56],
      [0.5, 0, 40, 1, 56],
    ]) {
      assert.ok(Math.abs(activityTarget(spot, lane, width, always(r)) - x) < 1e-6, `${spot} ${lane} ${width}`);
    }
  });

  test('a basketball throw goes in by its cycle and the seed', () => {
    assert.deepEqual([0, 1, 2, 3, 4, 5].map((cycle) => throwScores(4, cycle)), [true, false, true, true, false, true]);
    assert.deepEqual([0, 1, 2].map((cycle) => throwScores(0, cycle)), [false, true, true]);
  });

  test('lines greet the user by name', () => {
    assert.equal(sayLine('Hey {name}, {name}!', 'Ada'), 'Hey Ada, Ada!');
  });

  test('shared scenes place the figures as their kind asks, inside the stage', () => {
    for (const [kind, count, width, xs] of [
      ['catch', 2, 400, [108, 292]],
      ['catch', 3, 400, [72, 200, 328]],
      ['dance', 2, 400, [135, 265]],
      ['dance', 3, 400, [80, 200, 320]],
      ['campfire', 3, 400, [120, 280, 50]],
      ['chat', 3, 400, [148, 200, 252]],
      ['dance', 3, 200, [28, 100, 172]],
    ]) {
      assert.deepEqual(scenePlaces(kind, count, width), xs, `${kind} ${count} ${width}`);
    }
  });

  test('two shared scenes in a row are never the same', () => {
    const random = seeded(9);
    let last = null;
    for (let i = 0; i < 500; i += 1) {
      const next = nextScene(last, random);
      assert.notEqual(next, last);
      last = next;
    }
  });
});

describe('the fighters', () => {
  test('set-up places the fighters and the training dummy', () => {
    assert.deepEqual(fightSetup(1, 'fists', 400), { xs: [136], dummy: 248 });
    assert.deepEqual(fightSetup(1, 'military', 400), { xs: [70], dummy: 354 });
    assert.deepEqual(fightSetup(2, 'medieval', 400), { xs: [120, 280], dummy: null });
    assert.deepEqual(fightSetup(3, 'fists', 400), { xs: [72, 200, 328], dummy: null });
  });

  test('moves are chosen by weight', () => {
    const counts = {};
    const random = seeded(3);
    for (let i = 0; i < 12000; i += 1) {
      const m = chooseMove('fists', random).id;
      counts[m] = (counts[m] || 0) + 1;
    }
    // Weights 4, 3, 2, 2, 1 of 12.
    for (const [id, share] of [['jab', 4], ['cross', 3], ['uppercut', 2], ['kick', 2], ['roundhouse', 1]]) {
      assert.ok(Math.abs(counts[id] / 1000 - share) < 0.4, `${id}: ${counts[id]}`);
    }
    assert.equal(chooseMove('military', always(0.99)).id, 'shoot');
  });

  test('a landing blow is blocked, ducked, lands or knocks out', () => {
    const [jab] = k_moves.fists;
    const kick = k_moves.fists[3];
    const [slash] = k_moves.medieval;
    const guard = { state: 'guard', facing: -1, hp: 100, speed: 0 };
    for (const [mode, move, victim, r, outcome, hp] of [
      ['medieval', slash, guard, 0.1, 'block', 100],
      ['medieval', slash, { ...guard, facing: 1 }, 0.1, 'hit', 83],
      ['medieval', slash, { ...guard, state: 'hit' }, 0.1, 'hit', 83],
      ['fists', jab, guard, 0.1, 'duck', 100],
      ['fists', kick, guard, 0.1, 'hit', 87],
      ['fists', jab, guard, 0.5, 'hit', 93],
      ['fists', jab, { ...guard, hp: 7 }, 0.5, 'ko', 0],
    ]) {
      const out = landBlow({ mode, move, attackerFacing: 1, victim, random: always(r) });
      assert.deepEqual([out.outcome, out.hp], [outcome, hp], `${mode} ${move.id} ${JSON.stringify(victim)} ${r}`);
    }
    const ko = landBlow({ mode: 'fists', move: jab, attackerFacing: -1, victim: { ...guard, hp: 3 }, random: always(0.5) });
    assert.equal(ko.speed, -110);
    assert.equal(landBlow({ mode: 'medieval', move: slash, attackerFacing: 1, victim: guard, random: always(0.1) }).text, 'CLANG!');
  });

  test('the dummy swings back to rest and never past 0.9', () => {
    let s = { angle: 0, speed: 20 };
    let widest = 0;
    for (let i = 0; i < 400; i += 1) {
      s = dummyStep(s.angle, s.speed, 0.016);
      widest = Math.max(widest, Math.abs(s.angle));
    }
    assert.ok(widest <= 0.9);
    assert.ok(Math.abs(s.angle) < 0.05, `settles: ${s.angle}`);
  });
});

describe('the shared scenes over time', () => {
  test('tug of war sways, then pulls to the seed side, and the losers fall past 85 %', () => {
    for (const [t, seed, side, pull, fall] of [
      [0, 4, -1, 0, 0],
      [13.9, 3, 1, 0, 0],
      [16, 3, 1, 0.5, 0],
      [17.4, 4, -1, 0.85, 0],
      [17.5, 4, -1, 0.875, 0.5],
      [17.7, 4, -1, 0.925, 1],
      [18, 7, 1, 1, 1],
      [25, 2, -1, 1, 1],
    ]) {
      const out = tugPull(t, seed);
      assert.equal(out.side, side, `side at seed ${seed}`);
      assert.ok(Math.abs(out.pull - pull) < 1e-9, `pull at ${t}: ${out.pull}`);
      assert.ok(Math.abs(out.fall - fall) < 1e-9, `fall at ${t}: ${out.fall}`);
      assert.ok(Math.abs(out.offset) <= 46 + 1e-9, `offset at ${t}`);
    }
    // Before the pull the rope stays near the middle; at its end it sits wholly on the winning side.
    assert.ok(Math.abs(tugPull(5, 1).offset) <= 7);
    assert.equal(tugPull(18, 1).offset, 46);
    assert.equal(tugPull(18, 0).offset, -46);
    for (const [x, side, wins] of [[120, -1, true], [280, -1, false], [280, 1, true], [120, 1, false]]) {
      assert.equal(tugWins(x, 200, side), wins, `${x} ${side}`);
    }
  });

  test('every dancer gets all three styles, and dancers differ at once', () => {
    for (const lane of [0, 1, 2]) {
      assert.deepEqual(new Set([0, 6, 12].map((t) => danceStyle(lane, t))).size, 3, `lane ${lane}`);
    }
    for (const t of [0, 7.5, 13]) {
      assert.equal(new Set([0, 1, 2].map((lane) => danceStyle(lane, t))).size, 3, `at ${t}`);
    }
  });

  test('chat pairs take 4-second turns, alternating with three, and high-five late in each turn', () => {
    for (const [t, count, pair, highFive] of [
      [0, 2, [0, 1], false],
      [2.7, 2, [0, 1], false],
      [2.72, 2, [0, 1], true],
      [3.68, 2, [0, 1], true],
      [3.7, 2, [0, 1], false],
      [5, 2, [0, 1], false],
      [1, 3, [0, 1], false],
      [5, 3, [1, 2], false],
      [7, 3, [1, 2], true],
      [9, 3, [0, 1], false],
      [15, 3, [1, 2], true],
    ]) {
      assert.deepEqual(chatTurn(t, count), { pair, highFive }, `${t} with ${count}`);
    }
  });

  test('a marshmallow browns over the campfire', () => {
    for (const [t, colour] of [[-1, '#faf4e6'], [0, '#faf4e6'], [9, '#ba9e82'], [18, '#7a481e'], [40, '#7a481e']]) {
      assert.equal(marshmallowColour(t), colour, `at ${t}`);
    }
  });
});

describe('the shots', () => {
  test('a shot starts 18 pixels beyond the hand along the forearm', () => {
    for (const [elbow, hand, at] of [
      [{ x: 0, y: 0 }, { x: 11, y: 0 }, { x: 29, y: 0 }],
      [{ x: 50, y: 10 }, { x: 39, y: 10 }, { x: 21, y: 10 }],
      [{ x: 0, y: 0 }, { x: 3, y: 4 }, { x: 3 + 10.8, y: 4 + 14.4 }],
    ]) {
      const p = muzzlePoint(elbow, hand);
      assert.ok(Math.abs(p.x - at.x) < 1e-9 && Math.abs(p.y - at.y) < 1e-9, `${JSON.stringify(hand)}: ${JSON.stringify(p)}`);
    }
  });
});

describe('a scene over time', () => {
  test('a minute of sparring knocks fighters out and keeps everyone on the stage', () => {
    for (const mode of ['fists', 'medieval', 'military']) {
      const random = seeded(7);
      const fight = newFight(2, mode, 400);
      fight.ground = 150;
      for (let i = 0; i < 3600; i += 1) {
        fightStep(fight, 1 / 60, 400, random);
        for (const f of fight.fighters) {
          assert.ok(f.x >= 28 - 8 && f.x <= 400 - 28 + 8, `${mode}: x ${f.x}`);
          assert.ok(f.hp >= 0 && f.hp <= 100, `${mode}: hp ${f.hp}`);
        }
      }
      assert.ok(fight.fighters.every((f) => f.ko > 0), `${mode}: ${fight.fighters.map((f) => f.ko)}`);
    }
  });

  test('rifle shots at the training dummy leave at most eight holes', () => {
    const fight = newFight(1, 'military', 400);
    fight.ground = 150;
    const random = seeded(7);
    for (let i = 0; i < 1200; i += 1) fightStep(fight, 1 / 60, 400, random);
    assert.equal(fight.dummy.holes.length, 8);
  });

  test('living figures come together in shared scenes, and the last one is kept', () => {
    const random = seeded(3);
    let last = null;
    const store = { get: () => last, set: (kind) => { last = kind; } };
    const state = newLiving(3, 400, random);
    const kinds = [];
    for (let i = 0; i < 60 * 200; i += 1) {
      stepLiving(state, 1 / 60, 400, 'Ana', random, store);
      if (state.scene && state.scene.kind !== kinds.at(-1)) kinds.push(state.scene.kind);
    }
    assert.ok(kinds.length >= 2, kinds.join());
    assert.equal(last, kinds.at(-1));
    for (const f of state.figures) assert.ok(f.x >= 0 && f.x <= 400, `x ${f.x}`);
  });
});
