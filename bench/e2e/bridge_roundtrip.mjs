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
    const t = [];
    for (let i = 0; i < 1000; i++) {
      const s = performance.now();
      await api.appVersion();
      t.push(performance.now() - s);
    }
    return t;
  })()`);
  times.sort((a, b) => a - b);
  const median = times[500];
  console.log(`bridge round trip (app_version), median of 1000: ${median.toFixed(3)} ms, p90 ${times[900].toFixed(3)} ms (target under 0.3 ms)`);
  await page.close();
} finally {
  shell.kill('SIGKILL');
  cleanup(root);
}
