// Stardust Tycoon: collectors, run upgrades, shards and cores, and pay for the time away.
// Every function takes the state record; `now` is milliseconds since the epoch.

export const k_collectors = [
  ['Telescope', 'Telescopes', 'lenses', 'search', 0.1, 15, 'Spots stray stardust.'],
  ['Star catcher', 'Star catchers', 'nets', 'star', 1, 100, 'A net on a very long pole.'],
  ['Comet farm', 'Comet farms', 'fences', 'plane', 8, 1100, 'Comets shed dust as they pass.'],
  ['Nebula mine', 'Nebula mines', 'drills', 'wave', 47, 12000, 'Digs dust out of clouds.'],
  ['Black-hole forge', 'Black-hole forges', 'anvils', 'bolt', 260, 130000, 'Squeezes light into dust.'],
  ['Galaxy', 'Galaxies', 'spirals', 'globe', 1400, 1.4e6, 'A whole galaxy, working for you.'],
  ['Satellite array', 'Satellite arrays', 'dishes', 'wifi', 7800, 2e7, 'Listens for dust between the stars.'],
  ['Moon base', 'Moon bases', 'domes', 'moon', 44000, 3.3e8, 'A crew sweeping the moon for dust.'],
  ['Star forge', 'Star forges', 'bellows', 'sun', 260000, 5.1e9, 'Hammers new stars out of old ones.'],
  ['Wormhole', 'Wormholes', 'gates', 'refresh', 1.6e6, 7.5e10, 'Borrows stardust from other skies.'],
  ['Quasar', 'Quasars', 'beams', 'power', 1e7, 1e12, 'The brightest thing there is, bottled.'],
  ['Multiverse', 'Multiverses', 'mirrors', 'columns', 6.5e7, 1.4e13, 'Every universe pitches in.'],
].map(([name, plural, material, icon, rate, cost, note]) => ({ name, plural, material, icon, rate, cost, note }));

export const k_ranks = [
  [0, 'Stargazer'], [1e3, 'Dust collector'], [1e5, 'Comet rancher'], [1e7, 'Nebula baron'], [1e9, 'Galaxy tycoon'],
  [1e12, 'Keeper of the night'], [1e15, 'Star architect'], [1e18, 'Lord of the skies'], [1e21, 'Night itself'],
];

const pct = (x) => Math.round(x * 100);
const k_headStart = [0, 500, 5000, 50000, 500000, 5000000];
const k_autoRates = [0, 2, 5, 10];
const k_kit = [0, 10, 25, 50];

// Shop rows: id, name, icon, max, cost(L), description, "Now" text(L).
export const k_shardShop = [
  ['bright', 'Brighter stars', 'sun', 20, (L) => L + 1, '+25% stardust from everything, every level.', (L) => `+${25 * L}%`],
  ['heavy', 'Heavy hands', 'plus', 10, (L) => 2 * (L + 1), 'Every tap is worth twice as much.', (L) => `×${2 ** L}`],
  ['lucky', 'Lucky taps', 'star', 5, (L) => 3 * (L + 1), 'A chance for any tap to be worth ×10.', (L) => `${5 * L}% chance`],
  ['bargain', 'Bargain hunter', 'sliders', 10, (L) => 2 * (L + 1), 'Collectors cost 4% less, every level.', (L) => `-${pct(1 - 0.96 ** L)}%`],
  ['clever', 'Clever buyer', 'tasks', 5, (L) => 2 * (L + 1), 'Upgrades cost 10% less, every level.', (L) => `-${pct(1 - 0.9 ** L)}%`],
  ['head', 'Head start', 'bolt', 5, (L) => 3 * (L + 1), 'Start every new run with stardust in the bank.', (L, fmt) => fmt(k_headStart[L] ?? 0)],
  ['quick', 'Quick start', 'skip', 5, (L) => 2 * (L + 1), 'Start every new run with Bigger net levels.', (L) => `+${L} levels`],
  ['nights', 'Long nights', 'clock', 5, (L) => 2 * (L + 1), "Keeps earning 4 more hours while you're away.", (L) => `${12 + 4 * L}h`],
  ['shift', 'Night shift', 'sleep', 3, (L) => 3 * (L + 1), 'Collectors earn more while Settings is closed.', (L) => `×${L + 1}`],
  ['magnet', 'Comet magnet', 'plane', 3, (L) => 4 * (L + 1), 'Comets come more often and carry more.', (L) => `×${L + 1}`],
  ['sense', 'Shard sense', 'shuffle', 10, (L) => L + 2, '+10% Moon shards from every rebirth.', (L) => `+${10 * L}%`],
  ['vet', 'Veteran', 'shield', 5, (L) => 4 * (L + 1), "+2% stardust for every rebirth you've done (up to 100).", (L) => `+${2 * L}% each`],
].map(([id, name, icon, max, cost, desc, now]) => ({ id, name, icon, max, cost, desc, now }));

export const k_coreShop = [
  ['nova', 'Supernova', 'sun', 10, (L) => L + 1, 'All stardust ×3, every level.', (L) => `×${3 ** L}`],
  ['bloom', 'Shard bloom', 'star', 10, (L) => L + 1, '+50% Moon shards from every rebirth.', (L) => `+${50 * L}%`],
  ['harvest', 'Shard harvest', 'gear', 10, (L) => L + 1, '+2 extra Moon shards from every rebirth.', (L) => `+${2 * L}`],
  ['eternal', 'Eternal net', 'plus', 5, (L) => L + 2, 'Every tap ×10, every level.', (L) => `×${10 ** L}`],
  ['stronger', 'Master craft', 'bolt', 2, (L) => 3 * (L + 1), 'Collector upgrades give more than ×2.', (L) => `×${2 + 0.5 * L}`],
  ['auto', 'Auto-tapper', 'timer', 3, (L) => 2 * (L + 1), 'Taps the moon for you while this page is open.', (L) => `${k_autoRates[L] ?? 0}/s`],
  ['kit', 'Starter kit', 'folder', 3, (L) => 2 * (L + 1), 'Begin every run with Telescopes and Star catchers.', (L) => `${k_kit[L] ?? 0} each`],
  ['infinite', 'Endless night', 'clock', 3, (L) => 2 * (L + 1), "Keeps earning 24 more hours while you're away.", (L) => `+${24 * L}h`],
].map(([id, name, icon, max, cost, desc, now]) => ({ id, name, icon, max, cost, desc, now }));

const k_tiers = [['Polished', 1, 10], ['Reinforced', 10, 50], ['Golden', 25, 500], ['Quantum', 50, 50000], ['Cosmic', 100, 5e6], ['Eternal', 150, 5e8]];
const k_tapNames = ['Lucky gloves', 'Star-touched fingers', 'Moon magnet', 'Cosmic reach', 'Hand of the night', 'Tap of the void'];
const k_roman = ['I', 'II', 'III', 'IV', 'V', 'VI', 'VII', 'VIII', 'IX', 'X', 'XI', 'XII'];

// The 94 run upgrades. `need` is what opens them: owned collectors or the run's stardust.
export const k_upgrades = (() => {
  const out = [];
  k_collectors.forEach((col, t) => {
    k_tiers.forEach(([adj, owned, factor], r) => {
      out.push({ id: `g${t}t${r}`, kind: 'tier', t, name: `${adj} ${col.material}`, base: col.cost * factor, owned, icon: col.icon });
    });
  });
  k_tapNames.forEach((name, t) => out.push({ id: `tap${t}`, kind: 'tap', name, base: 0.5 * 10 ** (3 + 2 * t), run: 10 ** (3 + 2 * t), icon: 'plus' }));
  k_roman.forEach((n, t) => out.push({ id: `syn${t}`, kind: 'syn', name: `Cosmic synergy ${n}`, base: 2e4 * 10 ** t, run: 1e4 * 10 ** t, icon: 'star' }));
  k_roman.slice(0, 4).forEach((n, t) => out.push({ id: `com${t}`, kind: 'com', name: `Comet tails ${n}`, base: 10 ** (5 + 3 * t), run: 10 ** (5 + 3 * t), icon: 'plane' }));
  return out;
})();

const lvl = (map, id) => {
  const v = Number(map?.[id]);
  return Number.isFinite(v) && v > 0 ? Math.floor(v) : 0;
};
const num = (v, fallback = 0) => (typeof v === 'number' && Number.isFinite(v) ? v : fallback);
const levels = (v) => {
  const out = {};
  if (v && typeof v === 'object' && !Array.isArray(v)) for (const [k, x] of Object.entries(v)) if (Number.isFinite(x) && x > 0) out[k] = Math.floor(x);
  return out;
};

export function freshState(now) {
  return { dust: 0, total: 0, owned: new Array(12).fill(0), click: 0, last: now, run: 0, bought: [], shards: 0, shardsEarned: 0, rebirths: 0, up: {}, cores: 0, prestiges: 0, pup: {} };
}

// The stored record repaired, or null when it does not parse or has no number for `dust`.
export function parseState(text, now) {
  let v;
  try {
    v = JSON.parse(text);
  } catch {
    return null;
  }
  if (!v || typeof v !== 'object' || typeof v.dust !== 'number' || !Number.isFinite(v.dust)) return null;
  const s = freshState(now);
  s.dust = v.dust;
  s.total = num(v.total);
  const owned = Array.isArray(v.owned) ? v.owned : [];
  s.owned = s.owned.map((_, i) => (Number.isFinite(owned[i]) && owned[i] > 0 ? Math.floor(owned[i]) : 0));
  s.click = num(v.click);
  s.last = num(v.last, now);
  s.run = num(v.run, s.total);
  s.bought = Array.isArray(v.bought) ? v.bought.filter((x) => typeof x === 'string') : [];
  s.shards = num(v.shards);
  s.shardsEarned = num(v.shardsEarned);
  s.rebirths = num(v.rebirths);
  s.up = levels(v.up);
  s.cores = num(v.cores);
  s.prestiges = num(v.prestiges);
  s.pup = levels(v.pup);
  return s;
}

export const upLevel = (s, id) => lvl(s.up, id);
export const pupLevel = (s, id) => lvl(s.pup, id);
const boughtCount = (s, prefix) => s.bought.filter((id) => id.startsWith(prefix)).length;

export function rankOf(total) {
  let name = k_ranks[0][1];
  for (const [at, n] of k_ranks) if (total >= at) name = n;
  return name;
}

export const upgradeFactor = (s) => 2 + 0.5 * pupLevel(s, 'stronger');

export function collectorMultiplier(s, t) {
  const tiers = k_tiers.filter((_, r) => s.bought.includes(`g${t}t${r}`)).length;
  return upgradeFactor(s) ** tiers;
}

export function globalMultiplier(s) {
  return (
    (1 + 0.25 * upLevel(s, 'bright')) *
    3 ** pupLevel(s, 'nova') *
    (1 + 0.1 * boughtCount(s, 'syn')) *
    (1 + 0.02 * upLevel(s, 'vet') * Math.min(s.rebirths, 100))
  );
}

export const collectorIncome = (s, t) => k_collectors[t].rate * s.owned[t] * collectorMultiplier(s, t) * globalMultiplier(s);

export function income(s) {
  let sum = 0;
  k_collectors.forEach((col, t) => (sum += col.rate * s.owned[t] * collectorMultiplier(s, t)));
  return sum * globalMultiplier(s);
}

export const collectorPrice = (s, t, n = s.owned[t]) => Math.ceil(k_collectors[t].cost * 1.15 ** n * 0.96 ** upLevel(s, 'bargain'));

export function priceOfMany(s, t, count) {
  let sum = 0;
  for (let k = 0; k < count; k += 1) sum += collectorPrice(s, t, s.owned[t] + k);
  return sum;
}

// How many of collector t the stardust pays for, at most 500, and their price.
export function maxBuy(s, t) {
  let count = 0;
  let sum = 0;
  while (count < 500) {
    const p = collectorPrice(s, t, s.owned[t] + count);
    if (sum + p > s.dust) break;
    sum += p;
    count += 1;
  }
  return { count, price: count ? sum : collectorPrice(s, t) };
}

// The buy of the chosen size: { count, price, affordable }.
export function buyOffer(s, t, size) {
  if (size === 'max') {
    const m = maxBuy(s, t);
    return { ...m, affordable: m.count > 0 };
  }
  const count = size === 10 ? 10 : 1;
  const price = priceOfMany(s, t, count);
  return { count, price, affordable: price <= s.dust };
}

export function buyCollector(s, t, size) {
  const offer = buyOffer(s, t, size);
  if (!offer.affordable) return false;
  s.dust -= offer.price;
  s.owned[t] += offer.count;
  return true;
}

export const collectorShown = (s, t) => s.owned[t] > 0 || t === 0 || s.run >= 0.4 * k_collectors[t].cost || s.owned[t - 1] > 0;

export const upgradePrice = (s, u) => Math.ceil(u.base * 0.9 ** upLevel(s, 'clever'));
export const upgradeOpen = (s, u) => (u.kind === 'tier' ? s.owned[u.t] >= u.owned : s.run >= u.run);

export function upgradeText(s, u) {
  if (u.kind === 'tier') return `${k_collectors[u.t].plural} earn ×${upgradeFactor(s)}.`;
  if (u.kind === 'tap') return 'Taps also earn 1% of your stardust per second.';
  if (u.kind === 'syn') return '+10% from every collector.';
  return 'Comets carry twice as much.';
}

export function upgradeCondition(u, fmt) {
  if (u.kind === 'tier') {
    const col = k_collectors[u.t];
    return `Own ${u.owned} ${u.owned === 1 ? col.name : col.plural}`;
  }
  return `Collect ${fmt(u.run)} stardust this run`;
}

const byBase = (a, b) => a.base - b.base;
export const openUpgrades = (s) => k_upgrades.filter((u) => !s.bought.includes(u.id) && upgradeOpen(s, u)).sort(byBase);
export const comingUpgrades = (s) => k_upgrades.filter((u) => !s.bought.includes(u.id) && !upgradeOpen(s, u)).sort(byBase).slice(0, 3);

export function buyUpgrade(s, u) {
  if (s.bought.includes(u.id) || !upgradeOpen(s, u)) return false;
  const price = upgradePrice(s, u);
  if (price > s.dust) return false;
  s.dust -= price;
  s.bought.push(u.id);
  return true;
}

// Buys the open upgrades in order of price until one cannot be paid; answers how many.
export function buyAllUpgrades(s) {
  let n = 0;
  for (const u of openUpgrades(s)) {
    if (!buyUpgrade(s, u)) break;
    n += 1;
  }
  return n;
}

export const netPrice = (s) => Math.ceil(50 * 6 ** s.click);

export function buyNet(s) {
  const price = netPrice(s);
  if (price > s.dust) return false;
  s.dust -= price;
  s.click += 1;
  return true;
}

export function tapValue(s) {
  const A = income(s);
  return (2 ** s.click * globalMultiplier(s) + A * 0.01 * (s.click + boughtCount(s, 'tap'))) * 2 ** upLevel(s, 'heavy') * 10 ** pupLevel(s, 'eternal');
}

export function earn(s, amount) {
  if (!(amount > 0)) return;
  s.dust += amount;
  s.total += amount;
  s.run += amount;
}

// One tap on the moon: { amount, lucky }.
export function tap(s, random) {
  const lucky = random() < 0.05 * upLevel(s, 'lucky');
  const amount = tapValue(s) * (lucky ? 10 : 1);
  earn(s, amount);
  return { amount, lucky };
}

export const autoTaps = (s) => k_autoRates[pupLevel(s, 'auto')] ?? 0;
export const cometValue = (s) => Math.max(45 * income(s), 15 * tapValue(s)) * (1 + upLevel(s, 'magnet')) * 2 ** boughtCount(s, 'com');
export const cometDelay = (s, random) => (40 + 50 * random()) / (1 + upLevel(s, 'magnet'));

export const shardFactor = (s) => (1 + 0.5 * pupLevel(s, 'bloom')) * (1 + 0.1 * upLevel(s, 'sense'));

export function rebirthShards(s) {
  const k = Math.floor(Math.sqrt(Math.max(0, s.run) / 50000) * shardFactor(s));
  return k >= 1 ? k + 2 * pupLevel(s, 'harvest') : 0;
}

export const runForShards = (s, k) => (k / shardFactor(s)) ** 2 * 50000;
export const prestigeCores = (s) => Math.floor(Math.sqrt(Math.max(0, s.shardsEarned) / 150));
export const nextCoreAt = (s) => 150 * (prestigeCores(s) + 1) ** 2;
export const capHours = (s) => 12 + 4 * upLevel(s, 'nights') + 24 * pupLevel(s, 'infinite');

// Earnings of `dt` seconds with the page open (hidden or not).
export function tick(s, dt, hidden) {
  const secs = Math.max(0, dt);
  const collected = income(s) * Math.min(secs, capHours(s) * 3600) * (hidden ? 1 + upLevel(s, 'shift') : 1);
  const auto = autoTaps(s) * tapValue(s) * Math.min(secs, 1);
  earn(s, collected + auto);
  return collected + auto;
}

// Pays the time since `last` on opening; a clock that went back pays nothing.
export function payAway(s, now) {
  const secs = Math.max(0, (now - s.last) / 1000);
  const capSecs = capHours(s) * 3600;
  const paid = income(s) * Math.min(secs, capSecs) * (1 + upLevel(s, 'shift'));
  earn(s, paid);
  s.last = now;
  return { secs, paid, capped: secs > capSecs, capHours: capHours(s) };
}

export function awayText(secs) {
  const s = Math.floor(secs);
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  if (h) return `${h}h ${m}m`;
  if (m) return `${m}m`;
  return `${s}s`;
}

export const awayNoteShown = (away) => away.paid >= 1 && away.secs >= 60;

// A new run: what lasts stays, the run starts from Head start, Quick start and the Starter kit.
export function newRun(s) {
  s.dust = k_headStart[upLevel(s, 'head')] ?? 0;
  s.run = 0;
  s.bought = [];
  s.click = upLevel(s, 'quick');
  s.owned = new Array(12).fill(0);
  const kit = k_kit[pupLevel(s, 'kit')] ?? 0;
  s.owned[0] = kit;
  s.owned[1] = kit;
}

export function rebirth(s) {
  const k = rebirthShards(s);
  if (k < 1) return 0;
  s.shards += k;
  s.shardsEarned += k;
  s.rebirths += 1;
  newRun(s);
  return k;
}

export function prestige(s) {
  const c = prestigeCores(s);
  if (c < 1) return 0;
  s.shards = 0;
  s.shardsEarned = 0;
  s.up = {};
  s.cores += c;
  s.prestiges += 1;
  newRun(s);
  return c;
}

// A shop row's next level: { level, price, canBuy }.
export function shopOffer(s, row, core) {
  const level = core ? pupLevel(s, row.id) : upLevel(s, row.id);
  const price = row.cost(level);
  const held = core ? s.cores : s.shards;
  return { level, price, atMax: level >= row.max, canBuy: level < row.max && held >= price };
}

export function buyShop(s, row, core) {
  const offer = shopOffer(s, row, core);
  if (!offer.canBuy) return false;
  const map = core ? s.pup : s.up;
  if (core) s.cores -= offer.price;
  else s.shards -= offer.price;
  map[row.id] = offer.level + 1;
  return true;
}
