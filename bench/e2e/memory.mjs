// Memory and idle CPU of the whole shell family (the shell, its engine processes and the detached
// watchdog) against a bare engine window of the same size and engine switches, in one run.
// Memory is read after 10 s idle from /proc/<pid>/smaps_rollup; CPU is utime + stime from
// /proc/<pid>/stat over the next minute (VYRE_BENCH_IDLE_SECONDS) of idling.
import { spawn, spawnSync } from 'node:child_process';
import { join } from 'node:path';
import { randomUUID } from 'node:crypto';
import { buildDir, freshRoot, cleanup, waitFor } from '../../tests/e2e/harness.mjs';
import { rounds as take } from './lib/short.mjs';
import { family, memoryOf, cpuTicksOf } from './lib/family.mjs';

const idleSeconds = take(Number(process.env.VYRE_BENCH_IDLE_SECONDS ?? 60));
const settleSeconds = take(10);
const ticks = Number(spawnSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }).stdout.trim()) || 100;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function measure(name, exe, env, ready) {
  const tag = randomUUID();
  const child = spawn(exe, [], { env: { ...process.env, ...env, VYRE_BENCH_FAMILY: tag }, stdio: 'ignore' });
  try {
    await waitFor(() => ready(family(tag)), { timeout: 60000, interval: 100, what: `${name} to start` });
    await sleep(settleSeconds * 1000);
    const members = family(tag);
    const memory = members.map((m) => ({ ...m, ...memoryOf(m.pid) }));
    // A process that ends during the minute keeps what it used until it was last seen.
    const first = new Map();
    const last = new Map();
    // A process that starts during the minute counts from zero.
    const sample = (initial) => {
      for (const m of family(tag)) {
        const t = cpuTicksOf(m.pid);
        if (t == null) continue;
        if (!first.has(m.pid)) first.set(m.pid, initial ? t : 0);
        last.set(m.pid, t);
      }
    };
    sample(true);
    for (let s = 0; s < idleSeconds; s += 5) {
      await sleep(Math.min(5, idleSeconds - s) * 1000);
      sample(false);
    }
    let used = 0;
    for (const [pid, t] of last) used += t - first.get(pid);
    return { name, memory, cpuPercent: (100 * used) / ticks / idleSeconds };
  } finally {
    child.kill('SIGKILL');
    // The watchdog outlives the shell by design; end it and any engine process left over.
    await sleep(500);
    for (const m of family(tag)) {
      try {
        process.kill(m.pid, 'SIGKILL');
      } catch {}
    }
  }
}

const hasRenderer = (f) => f.some((m) => m.role === 'renderer');
const bare = await measure('bare window (same size and switches)', join(buildDir, 'bench/bare_window'), {}, hasRenderer);
const root = freshRoot();
let shell;
try {
  shell = await measure('vyreshell family', join(buildDir, 'shell/vyreshell'), { VYRE_SIM_ROOT: root },
    (f) => hasRenderer(f) && f.some((m) => m.role === 'watchdog'));
} finally {
  cleanup(root);
}

const sum = (r, key) => r.memory.reduce((a, m) => a + m[key], 0);
const mb = (kb) => (kb / 1024).toFixed(1).padStart(7);
console.log(`memory after ${settleSeconds} s idle (MB; the family's RSS counts a shared page in every process that maps it)`);
for (const r of [bare, shell]) {
  console.log(`  ${r.name.padEnd(38)} RSS ${mb(sum(r, 'rss'))}   Private_Dirty ${mb(sum(r, 'dirty'))}   (${r.memory.length} processes)`);
  for (const m of r.memory) {
    console.log(`    ${`${m.role} ${m.pid}`.padEnd(36)} RSS ${mb(m.rss)}   Private_Dirty ${mb(m.dirty)}`);
  }
}
console.log(`  ratio shell/bare: RSS ${(sum(shell, 'rss') / sum(bare, 'rss')).toFixed(2)}x, Private_Dirty ${(sum(shell, 'dirty') / sum(bare, 'dirty')).toFixed(2)}x`);
console.log(`idle CPU over ${idleSeconds} s (utime + stime of every process, % of one core)`);
console.log(`  ${bare.name.padEnd(38)} ${bare.cpuPercent.toFixed(2)} %`);
console.log(`  ${shell.name.padEnd(38)} ${shell.cpuPercent.toFixed(2)} %`);
