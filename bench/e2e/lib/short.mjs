// VYRE_BENCH_SHORT=1: the test suite's run of each benchmark, once and briefly, to see that it
// still runs to its end. Its figures mean nothing.
export const short = Boolean(process.env.VYRE_BENCH_SHORT) && process.env.VYRE_BENCH_SHORT !== '0';

// How many rounds of a figure to take: `n`, or `few` in the short run.
export const rounds = (n, few = 1) => (short ? Math.min(n, few) : n);
