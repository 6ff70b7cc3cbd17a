// One call of ours against one call of an anchor doing the same work, timed in one run: the two
// sides alternate sample by sample, so that whatever slows the machine slows both alike.
import { rounds as take } from './short.mjs';

// The median and the 99th percentile of the samples.
export function stats(samples) {
  const s = [...samples].sort((a, b) => a - b);
  const at = (q) => s[Math.min(s.length - 1, Math.floor(q * s.length))];
  return { median: at(0.5), p99: at(0.99) };
}

// Warms both sides `warm` times, times `rounds` calls of each, and prints each side's median and
// p99 in microseconds and the ratio of the medians against the target: met when it is `bound`
// ('under' or 'at most') the target. `width` and `digits` are how the figures are printed.
export function compare(name, ours, anchor, { rounds: full, warm: fullWarm, target, bound = 'under', width = 8, digits = 2 }) {
  const rounds = take(full, 2);
  const warm = take(fullWarm, 0);
  const a = [];
  const b = [];
  for (let i = 0; i < warm; i += 1) {
    ours();
    anchor();
  }
  for (let i = 0; i < rounds; i += 1) {
    for (const side of i % 2 === 0 ? [0, 1] : [1, 0]) {
      const t0 = process.hrtime.bigint();
      if (side === 0) ours();
      else anchor();
      const us = Number(process.hrtime.bigint() - t0) / 1000;
      (side === 0 ? a : b).push(us);
    }
  }
  const x = stats(a);
  const y = stats(b);
  const ratio = x.median / y.median;
  const met = bound === 'at most' ? ratio <= target : ratio < target;
  const fmt = (v) => v.toFixed(1).padStart(width);
  console.log(name);
  console.log(`  ours     median ${fmt(x.median)} us   p99 ${fmt(x.p99)} us`);
  console.log(`  anchor   median ${fmt(y.median)} us   p99 ${fmt(y.p99)} us`);
  console.log(`  ratio of medians ${ratio.toFixed(digits)}x (target ${bound} ${target}x): ${met ? 'met' : 'MISSED'}`);
}
