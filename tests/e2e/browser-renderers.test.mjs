// Which renderer the browser's tabs run in, read from /proc: the tabs of one site share one, and
// the end of a site's renderer marks that site's tabs crashed, no other tab and not the window.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { freePort, freshRoot, startProgram, pageByLabel, evaluate, waitFor, cleanup, buildDir, openBrowser } from './harness.mjs';

const browserExe = join(buildDir, 'browser', 'vyrebrowser');
const skip = (!existsSync(browserExe) && 'vyrebrowser is not built') || (!existsSync('/proc/self/smaps_rollup') && 'no /proc smaps_rollup');

// Pages that keep `mb` MiB written, so that their renderer stands out by its private memory.
async function loopbackServer(t) {
  const server = createServer((req, res) => {
    const mb = Number(new URL(req.url, 'http://x').searchParams.get('mb') || 0);
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
    res.end(`<!doctype html><title>Held</title><body><h1>${req.headers.host}</h1>` +
      `<script>window.__held = new Uint8Array(${mb} * 1048576).fill(7); document.title = 'Held ${mb}'</script>`);
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  t.after(() => server.close());
  return server.address().port;
}

const api = (call) => `import(document.querySelector('script[type=module]').src).then((m) => m.api.${call})`;

function readText(path) {
  try {
    return readFileSync(path, 'utf8');
  } catch {
    return '';
  }
}

function parentOf(pid) {
  const stat = readText(`/proc/${pid}/stat`);
  return stat ? stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1] : null;
}

// The engine's renderers under the program: started as renderers, or forked by a zygote from a
// zygote (those keep the zygote's command line).
function renderers(root) {
  const parent = new Map();
  for (const d of readdirSync('/proc')) {
    if (/^\d+$/.test(d)) parent.set(d, parentOf(d));
  }
  const under = (pid) => {
    for (let p = parent.get(pid); p && p !== '0'; p = parent.get(p)) if (p === String(root)) return true;
    return false;
  };
  const cmd = (pid) => readText(`/proc/${pid}/cmdline`).replace(/\0/g, ' ');
  const zygote = (pid) => cmd(pid).includes('--type=zygote');
  return [...parent.keys()]
    .filter((pid) => under(pid) && (cmd(pid).includes('--type=renderer') || (zygote(pid) && zygote(parent.get(pid)))))
    .map((pid) => ({ pid: Number(pid), mib: Number(/Private_Dirty:\s+(\d+)/.exec(readText(`/proc/${pid}/smaps_rollup`))?.[1] ?? 0) / 1024 }));
}

test('tabs of one site share a renderer, and its end marks only that site\'s tabs crashed', { skip }, async (t) => {
  const server = await loopbackServer(t);
  const root = freshRoot();
  const { port, browser, page } = await openBrowser(t, { root, loopback: true });

  // Three tabs of one site holding 100 MiB each, two of another holding 40 MiB each.
  const tabs = [
    { id: 901, host: 'one.example', mb: 100 },
    { id: 902, host: 'two.example', mb: 40 },
    { id: 903, host: 'one.example', mb: 100 },
    { id: 904, host: 'two.example', mb: 40 },
    { id: 905, host: 'one.example', mb: 100 },
  ];
  for (const tab of tabs) {
    await evaluate(page, api(`tabCreate(${tab.id}, 'http://${tab.host}:${server}/?mb=${tab.mb}', ${tab.id === 901})`));
  }
  const list = () => evaluate(page, api(`invoke('tab_list')`));
  await waitFor(async () => {
    const states = await list();
    return tabs.every((tab) => states.some((s) => s.id === tab.id && !s.loading && s.title === `Held ${tab.mb}`));
  }, { what: 'every tab loaded', timeout: 60000 });

  // Tabs of one renderer add up: one renderer holds the first site's 300 MiB, one the second's
  // 80, and no other holds a tab's share. A tab in a renderer of its own would hold 100 or 40.
  const found = await waitFor(() => {
    const all = renderers(browser.pid);
    const one = all.filter((r) => r.mib >= 290);
    const two = all.filter((r) => r.mib >= 75 && r.mib < 290);
    const rest = all.filter((r) => r.mib >= 35 && r.mib < 75);
    return one.length === 1 && two.length === 1 && rest.length === 0 ? { all, one: one[0], two: two[0] } : null;
  }, { what: 'one renderer for each site' });

  process.kill(found.one.pid, 'SIGKILL');
  await waitFor(async () => {
    const states = await list();
    const crashed = (id) => states.find((s) => s.id === id)?.crashed;
    return tabs.every((tab) => crashed(tab.id) === (tab.host === 'one.example'));
  }, { what: 'the first site\'s tabs, and only they, marked crashed' });
  // The second site's renderer and the window's own page lived on.
  assert.ok(renderers(browser.pid).some((r) => r.pid === found.two.pid));
  assert.equal(await evaluate(page, '1 + 1'), 2);
  assert.equal(browser.exitCode, null);
});
