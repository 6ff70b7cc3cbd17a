// The blocker's decision on each request against an anchor doing exactly its work, and two other
// filter engines printed beside them for comparison only, on the same lists (EasyList and
// EasyPrivacy) and the same requests.
//
// The anchor runs in bench/blocker_tool beside ours, in the same process on the same parsed
// requests: the same walk over each request's host and its parents, each name looked up in a
// std::unordered_set of the same rules, answering as ours does request by request. The other
// engines (npm packages of bench/blocker, installed here on first use, never by ./vyre test)
// match whole filters, options and paths included, so they block other requests: their figures
// are of other work, and no target is set against them.
import { existsSync, readFileSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';
import { short } from './lib/short.mjs';

const top = new URL('../..', import.meta.url).pathname;
const buildDir = process.env.VYRE_BUILD_DIR ?? join(top, 'build');
const shared = process.env.VYRE_SHARED_DATA ?? join(top, '..', 'shared', 'data');
const lists = join(shared, 'filterlists');
const tool = join(buildDir, 'bench', 'blocker_tool');
if (!existsSync(join(lists, 'easylist.txt')) || !existsSync(tool)) {
  console.log(`blocker: skipped (lists at ${lists}, tool at ${tool})`);
  process.exit(0);
}
const names = ['easylist.txt', 'easyprivacy.txt'];
const texts = names.map((n) => readFileSync(join(lists, n), 'utf8'));
const requests = JSON.parse(readFileSync(join(lists, 'requests.json'), 'utf8'));

const ours = JSON.parse(execFileSync(tool, [join(lists, 'requests.json'), ...names.map((n) => join(lists, n))], { encoding: 'utf8' }));
// Ours against the anchor's hash sets of the same rules, on the medians.
const target = 1.0;
const us = (v) => `${v.toFixed(3).padStart(7)} µs`;
console.log(`blocker decision per request, ${ours.requests} requests × ${ours.rounds} rounds a side, sides alternating`);
console.log(`  ours (flat host sets)        median ${us(ours.decide.median)}   p99 ${us(ours.decide.p99)}`);
console.log(`  anchor (std::unordered_set)  median ${us(ours.anchorDecide.median)}   p99 ${us(ours.anchorDecide.p99)}`);
console.log(`  blocked ${ours.blocked} of ${ours.requests} on both sides; ${ours.rules} block hosts, sets ${(ours.setBytes / 1e6).toFixed(2)} MB`);
const ratio = ours.decide.median / ours.anchorDecide.median;
const p99Ratio = ours.decide.p99 / ours.anchorDecide.p99;
console.log(`  ratio of medians ${ratio.toFixed(2)}x, of p99 ${p99Ratio.toFixed(2)}x (target at most ${target.toFixed(1)}x on the medians): ${ratio <= target ? 'met' : 'MISSED'}`);
// The short run checks our side and the anchor only, and installs nothing.
if (short) {
  console.log('short run: the other engines are left out');
  process.exit(0);
}
const engines = join(top, 'bench', 'blocker');
if (!existsSync(join(engines, 'node_modules', '@gorhill', 'ubo-core'))) {
  execFileSync('npm', ['install', '--no-audit', '--no-fund'], { cwd: engines, stdio: 'inherit' });
}
const require = createRequire(join(engines, 'package.json'));
// A package resolved for require may come as a CommonJS module, its exports under default.
const load = async (name, key) => {
  const m = await import(require.resolve(name));
  return m[key] ? m : m.default;
};

function figures(v) {
  const s = [...v].sort((a, b) => a - b);
  return { median: s[s.length >> 1], p99: s[Math.min(s.length - 1, Math.floor(0.99 * s.length))] };
}

async function time(build, decide, rounds = 5) {
  const builds = [];
  let engine;
  for (let i = 0; i < rounds; i++) {
    const start = performance.now();
    engine = await build();
    builds.push((performance.now() - start) * 1000);
  }
  const decisions = [];
  let blocked = 0;
  for (const r of requests) {
    const start = performance.now();
    blocked += decide(engine, r) ? 1 : 0;
    decisions.push((performance.now() - start) * 1000);
  }
  return { build: figures(builds), decide: figures(decisions), blocked };
}

const ubo = await load('@gorhill/ubo-core', 'StaticNetFilteringEngine');
// The package allows one engine per process; each round loads the lists into it anew.
const uboEngine = await ubo.StaticNetFilteringEngine.create();
const uboFigures = await time(async () => {
  await uboEngine.useLists(texts.map((raw, i) => ({ name: names[i], raw })));
  return uboEngine;
}, (e, r) => e.matchRequest({ originURL: r.sourceUrl, url: r.url, type: r.type }) === 1, 3);

const ghostery = await load('@ghostery/adblocker', 'FiltersEngine');
const ghosteryFigures = await time(async () => ghostery.FiltersEngine.parse(texts.join('\n')),
  (e, r) => e.match(ghostery.Request.fromRawDetails({ url: r.url, sourceUrl: r.sourceUrl, type: r.type })).match);

const row = (name, f) => console.log(
  `${name.padEnd(22)} build median ${(f.build.median / 1000).toFixed(1)} ms, p99 ${(f.build.p99 / 1000).toFixed(1)} ms; ` +
  `decide median ${f.decide.median.toFixed(2)} µs, p99 ${f.decide.p99.toFixed(2)} µs; blocked ${f.blocked} of ${requests.length}`);
console.log('for comparison only: whole-filter engines, which block other requests (other work)');
row('ours', ours);
row('@gorhill/ubo-core', uboFigures);
row('@ghostery/adblocker', ghosteryFigures);
