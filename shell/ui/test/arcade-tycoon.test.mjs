import assert from 'node:assert/strict';
import { test } from 'node:test';
import * as ty from '../src/views/settings/arcade/rules/tycoon.js';

const now = 1_700_000_000_000;
const fresh = (patch = {}) => Object.assign(ty.freshState(now), patch);
const owned = (pairs) => {
  const o = new Array(12).fill(0);
  for (const [t, n] of pairs) o[t] = n;
  return o;
};

test('prices, income and taps', () => {
  const one = fresh({ owned: owned([[0, 1]]) });
  assert.ok(Math.abs(ty.income(one) - 0.1) < 1e-12);
  assert.equal(ty.collectorPrice(one, 0), 18);
  assert.equal(ty.collectorPrice(fresh(), 0), 15);
  assert.equal(ty.collectorPrice(fresh({ up: { bargain: 2 } }), 1), Math.ceil(100 * 0.96 ** 2));
  assert.deepEqual([0, 1, 2].map((click) => ty.netPrice(fresh({ click }))), [50, 300, 1800]);
  const cases = [
    // state, one tap's value
    [fresh({ click: 2 }), 4],
    [fresh(), 1],
    [fresh({ up: { heavy: 2 } }), 4],
    [fresh({ pup: { eternal: 1 } }), 10],
    [fresh({ up: { bright: 2 } }), 1.5],
    [fresh({ click: 1, owned: owned([[1, 10]]) }), 2 + 10 * 0.01 * 1],
    [fresh({ click: 1, owned: owned([[1, 10]]), bought: ['tap0'] }), 2 + 10 * 0.01 * 2],
  ];
  for (const [s, want] of cases) assert.ok(Math.abs(ty.tapValue(s) - want) < 1e-9, `${want} vs ${ty.tapValue(s)}`);
  // Lucky taps multiply by ten with chance 0.05 a level.
  const lucky = fresh({ up: { lucky: 2 } });
  assert.deepEqual(ty.tap(lucky, () => 0.09), { amount: 10, lucky: true });
  assert.deepEqual(ty.tap(lucky, () => 0.1), { amount: 1, lucky: false });
  assert.equal(lucky.total, 11);
  // Tier upgrades multiply their collector; synergies and veteran the whole.
  const up = fresh({ owned: owned([[1, 10]]), bought: ['g1t0', 'g1t1', 'syn0'], pup: { stronger: 2 }, rebirths: 150, up: { vet: 1 } });
  assert.ok(Math.abs(ty.income(up) - 10 * 9 * 1.1 * 3) < 1e-9);
});

test('buying collectors by ×1, ×10 and Max', () => {
  const s = fresh({ dust: 100 });
  assert.deepEqual(ty.buyOffer(s, 0, 1), { count: 1, price: 15, affordable: true });
  assert.equal(ty.buyOffer(s, 0, 10).affordable, false);
  const max = ty.buyOffer(s, 0, 'max');
  assert.equal(max.count, 4);
  assert.equal(max.price, 15 + 18 + 20 + 23);
  assert.ok(ty.buyCollector(s, 0, 'max'));
  assert.equal(s.owned[0], 4);
  assert.equal(s.dust, 100 - 76);
  assert.deepEqual(ty.buyOffer(fresh({ dust: 0 }), 2, 'max'), { count: 0, price: 1100, affordable: false });
  const rich = fresh({ dust: 1e300 });
  assert.equal(ty.maxBuy(rich, 0).count, 500);
});

test('shards, cores and the cap on time away', () => {
  const cases = [
    [{ run: 49999 }, 0], [{ run: 50000 }, 1], [{ run: 50000, pup: { harvest: 1 } }, 3], [{ run: 200000 }, 2],
    [{ run: 10000, pup: { harvest: 3 } }, 0], [{ run: 50000, pup: { bloom: 2 } }, 2],
  ];
  for (const [patch, want] of cases) assert.equal(ty.rebirthShards(fresh(patch)), want, JSON.stringify(patch));
  assert.equal(ty.runForShards(fresh(), 2), 200000);
  for (const [earned, cores, next] of [[149, 0, 150], [150, 1, 600], [600, 2, 1350]]) {
    const s = fresh({ shardsEarned: earned });
    assert.equal(ty.prestigeCores(s), cores);
    assert.equal(ty.nextCoreAt(s), next);
  }
  const away = fresh({ owned: owned([[1, 1]]), last: now - 20 * 3600 * 1000 });
  const paid = ty.payAway(away, now);
  assert.equal(paid.paid, 12 * 3600);
  assert.equal(paid.capped, true);
  assert.equal(away.dust, 12 * 3600);
  assert.equal(ty.awayText(paid.secs), '20h 0m');
  const longer = fresh({ owned: owned([[1, 1]]), last: now - 20 * 3600 * 1000, up: { nights: 1, shift: 1 }, pup: { infinite: 1 } });
  assert.equal(ty.payAway(longer, now).paid, 20 * 3600 * 2);
  // A clock that went back pays nothing.
  const back = fresh({ owned: owned([[1, 1]]), last: now + 60_000 });
  assert.equal(ty.payAway(back, now).paid, 0);
  assert.equal(back.last, now);
  assert.deepEqual([59, 61, 3725].map(ty.awayText), ['59s', '1m', '1h 2m']);
  assert.equal(ty.awayNoteShown({ paid: 5, secs: 59 }), false);
  assert.equal(ty.awayNoteShown({ paid: 0.5, secs: 600 }), false);
  assert.equal(ty.awayNoteShown({ paid: 1, secs: 60 }), true);
});

test('a rebirth and a prestige keep what lasts and start the run from the bonuses', () => {
  const s = fresh({ dust: 9e5, total: 1e6, run: 200000, owned: owned([[0, 40], [3, 2]]), click: 4, bought: ['g0t0'], up: { head: 2, quick: 1 }, pup: { kit: 1 }, shards: 5, shardsEarned: 148, rebirths: 3 });
  assert.equal(ty.rebirth(s), 2);
  assert.deepEqual(
    [s.dust, s.total, s.run, s.click, s.bought, s.owned.slice(0, 4), s.shards, s.shardsEarned, s.rebirths],
    [5000, 1e6, 0, 1, [], [10, 10, 0, 0], 7, 150, 4],
  );
  assert.equal(ty.rebirth(s), 0, 'nothing to give: nothing happens');
  assert.equal(ty.prestige(s), 1);
  assert.deepEqual([s.shards, s.shardsEarned, s.up, s.cores, s.prestiges, s.total, s.dust, s.click], [0, 0, {}, 1, 1, 1e6, 0, 0]);
  assert.deepEqual(s.owned.slice(0, 2), [10, 10], 'the core shop stays');
});

test('shops and run upgrades', () => {
  assert.equal(ty.k_upgrades.length, 94);
  assert.equal(new Set(ty.k_upgrades.map((u) => u.id)).size, 94);
  const s = fresh({ shards: 3 });
  const bright = ty.k_shardShop.find((r) => r.id === 'bright');
  assert.ok(ty.buyShop(s, bright, false));
  assert.ok(ty.buyShop(s, bright, false));
  assert.equal(ty.buyShop(s, bright, false), false, 'level 2 costs 3; none left');
  assert.deepEqual([s.up.bright, s.shards], [2, 0]);
  const stronger = ty.k_coreShop.find((r) => r.id === 'stronger');
  const top = fresh({ cores: 100, pup: { stronger: 2 } });
  assert.equal(ty.shopOffer(top, stronger, true).atMax, true);
  assert.equal(ty.buyShop(top, stronger, true), false);
  assert.equal(ty.k_shardShop.find((r) => r.id === 'bargain').now(3), '-12%');
  // Open upgrades by price; "Buy all" stops at the first it cannot pay.
  const r = fresh({ dust: 200, owned: owned([[0, 10], [1, 1]]), run: 1000, up: { clever: 1 } });
  assert.deepEqual(ty.openUpgrades(r).map((u) => u.id), ['g0t0', 'tap0', 'g0t1', 'g1t0']);
  assert.equal(ty.upgradePrice(r, ty.openUpgrades(r)[0]), 135);
  assert.equal(ty.buyAllUpgrades(r), 1);
  assert.deepEqual(r.bought, ['g0t0']);
  assert.equal(ty.upgradeCondition(ty.k_upgrades.find((u) => u.id === 'g0t0'), String), 'Own 1 Telescope');
  assert.equal(ty.upgradeCondition(ty.k_upgrades.find((u) => u.id === 'syn1'), String), 'Collect 100000 stardust this run');
  assert.deepEqual([0, 999, 1000, 1e21].map(ty.rankOf), ['Stargazer', 'Stargazer', 'Dust collector', 'Night itself']);
});

test('a stored record is repaired, or replaced when its dust is not a number', () => {
  const s = ty.parseState(JSON.stringify({ dust: 5, total: 80, owned: [1, 'x', 2], bought: ['g0t0', 7, null], up: { bright: 2, bad: 'x' } }), now);
  assert.equal(s.owned.length, 12);
  assert.deepEqual(s.owned.slice(0, 3), [1, 0, 2]);
  assert.equal(s.run, 80, 'a missing run takes the total');
  assert.deepEqual(s.bought, ['g0t0']);
  assert.deepEqual(s.up, { bright: 2 });
  assert.equal(s.last, now);
  for (const bad of ['{', '[]', '{"dust":"5"}', '{"total":5}', 'null']) assert.equal(ty.parseState(bad, now), null, bad);
  // Comets: the greater of 45 seconds of income and 15 taps, with magnets and tails.
  assert.equal(ty.cometValue(fresh()), 15);
  assert.equal(ty.cometValue(fresh({ owned: owned([[1, 10]]), up: { magnet: 1 }, bought: ['com0'] })), 450 * 2 * 2);
  assert.equal(ty.cometDelay(fresh({ up: { magnet: 1 } }), () => 0), 20);
});
