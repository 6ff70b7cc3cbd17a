// The processes of one benchmarked program and what they use, read from /proc: every process
// started with the benchmark's marker in its environment, its role, memory and CPU time.
import { readFileSync, readdirSync } from 'node:fs';

export const read = (path) => {
  try {
    return readFileSync(path);
  } catch {
    return null;
  }
};

// Every process started with our marker in its environment: the engine's processes inherit it,
// and so does the watchdog, which leaves the shell's process tree.
export function family(tag) {
  const marker = Buffer.from(`VYRE_BENCH_FAMILY=${tag}\0`);
  const out = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    const env = read(`/proc/${name}/environ`);
    if (!env || !env.includes(marker)) continue;
    const args = (read(`/proc/${name}/cmdline`) ?? Buffer.alloc(0)).toString().split('\0').filter(Boolean);
    const type = args.find((a) => a.startsWith('--type='));
    const role = type ? type.slice(7) : args.includes('--watchdog') ? 'watchdog' : args.includes('--watchdog-launch') ? 'watchdog launcher' : 'main';
    out.push({ pid: Number(name), ppid: parentOf(name), role });
  }
  // A renderer is forked from the zygote and keeps the zygote's command line.
  const zygotes = new Set(out.filter((m) => m.role === 'zygote').map((m) => m.pid));
  for (const m of out) if (m.role === 'zygote' && zygotes.has(m.ppid)) m.role = 'renderer';
  return out;
}

function parentOf(pid) {
  const text = read(`/proc/${pid}/stat`)?.toString() ?? '';
  return Number(text.slice(text.lastIndexOf(')') + 2).split(' ')[1]);
}

export function memoryOf(pid) {
  const text = read(`/proc/${pid}/smaps_rollup`)?.toString() ?? '';
  const kb = (key) => Number(new RegExp(`^${key}:\\s+(\\d+) kB`, 'm').exec(text)?.[1] ?? 0);
  return { rss: kb('Rss'), dirty: kb('Private_Dirty') };
}

export function cpuTicksOf(pid) {
  const text = read(`/proc/${pid}/stat`)?.toString();
  if (!text) return null;
  const fields = text.slice(text.lastIndexOf(')') + 2).split(' ');
  // utime and stime are the 14th and 15th fields; the slice starts at the 3rd.
  return Number(fields[11]) + Number(fields[12]);
}

// Each thread of a process: its name, how often it was switched out (each time it slept, and
// each time it was made to give way), its CPU ticks and, where the kernel keeps it, its time on a
// processor in nanoseconds (a tick is 10 ms, too coarse for one thread at idle).
export function threadsOf(pid) {
  const out = [];
  let tids = [];
  try {
    tids = readdirSync(`/proc/${pid}/task`);
  } catch {
    return out;
  }
  for (const tid of tids) {
    const status = read(`/proc/${pid}/task/${tid}/status`)?.toString();
    const stat = read(`/proc/${pid}/task/${tid}/stat`)?.toString();
    if (!status || !stat) continue;
    const field = (key) => Number(new RegExp(`^${key}:\\s+(\\d+)`, 'm').exec(status)?.[1] ?? 0);
    const name = /^Name:\s+(.*)$/m.exec(status)?.[1] ?? '?';
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    const run = read(`/proc/${pid}/task/${tid}/schedstat`)?.toString().split(' ')[0];
    out.push({
      tid,
      name,
      switches: field('voluntary_ctxt_switches') + field('nonvoluntary_ctxt_switches'),
      ticks: Number(fields[11]) + Number(fields[12]),
      ns: run == null ? null : Number(run),
    });
  }
  return out;
}

// Ends the program and then every process of its family left over: the engine's, and the
// watchdog, which outlives the shell by design.
export async function endFamily(child, tag, settleMs = 500) {
  child.kill('SIGKILL');
  await new Promise((r) => setTimeout(r, settleMs));
  for (const m of family(tag)) {
    try {
      process.kill(m.pid, 'SIGKILL');
    } catch {}
  }
}
