// The bridge round trip of a trivial command, page to native to page, over 1000 calls.
import { freePort, freshRoot, startProgram, pageTarget, connect, evaluate, waitFor, cleanup } from '../../tests/e2e/harness.mjs';

const root = freshRoot();
const port = await freePort();
const shell = startProgram('vyreshell', { root, port });
try {
  const target = await pageTarget(port, (u) => u.startsWith('vyre://localhost/'));
  const page = await connect(port, target);
  await waitFor(() => evaluate(page, `document.readyState === 'complete'`));
  const times = await evaluate(page, `(async () => {
    const { api } = await import(document.querySelector('script[type=module]').src);
    for (let i = 0; i < 50; i++) await api.appVersion();
    // The page clock is coarse (0.1 ms), so each sample times ten calls in a row.
    const t = [];
    for (let i = 0; i < 100; i++) {
      const s = performance.now();
      for (let k = 0; k < 10; k++) await api.appVersion();
      t.push((performance.now() - s) / 10);
    }
    return t;
  })()`);
  times.sort((a, b) => a - b);
  const median = times[50];
  console.log(`bridge round trip (app_version), 1000 calls in 100 samples of 10: median ${median.toFixed(3)} ms, p90 ${times[90].toFixed(3)} ms (target under 0.3 ms)`);
  await page.close();
} finally {
  shell.kill('SIGKILL');
  cleanup(root);
}
