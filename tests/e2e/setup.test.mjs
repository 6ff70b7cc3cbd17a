// The setup program on a fresh stand-in: its window's page walks welcome, work and done while
// the install runs, launch starts the installed shell, and an updater run goes on by itself.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { freePort, freshRoot, startProgram, pageTarget, connect, evaluate, waitFor, sim, cleanup, buildDir } from './harness.mjs';

const k_key = 'HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vyreshell';
const setupExe = join(buildDir, 'setup', 'vyresetup');

function launches(root) {
  return sim(root, 'launches').split('\n').filter(Boolean).map((l) => JSON.parse(l));
}

function displayVersion(root) {
  try {
    return JSON.parse(sim(root, 'reg-get', k_key, 'DisplayVersion')).data;
  } catch {
    return null;
  }
}

function installDir(root) {
  return join(root, 'Users', 'vyre', 'AppData', 'Local', 'Vyreshell');
}

function endPids(pids) {
  for (const pid of pids) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {}
  }
}

// Records what the page shows as it changes: the ring's figure and the step marks.
const k_watch = `(() => {
  window.__seen = [];
  const note = () => {
    const marks = [...document.querySelectorAll('.steps li')].map((li) => li.className).join(',');
    const pct = document.getElementById('pct')?.textContent;
    const last = window.__seen[window.__seen.length - 1];
    if (!last || last.pct !== pct || last.marks !== marks) window.__seen.push({ pct, marks });
  };
  new MutationObserver(note).observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
  return true;
})()`;

async function openSetup(t, root, args = []) {
  const port = await freePort();
  const setup = startProgram('vyresetup', { root, port, args });
  t.after(() => setup.kill('SIGKILL'));
  const target = await pageTarget(port, (url) => url.startsWith('vyresetup://localhost/'));
  const page = await connect(port, target);
  t.after(() => page.close());
  await waitFor(() => evaluate(page, `document.readyState === 'complete' && !!document.getElementById('go')`), { what: 'page load' });
  return { setup, page };
}

test('an install on a fresh stand-in walks the page to done and launch starts the shell', { skip: !existsSync(setupExe) && 'vyresetup is not built' }, async (t) => {
  const root = freshRoot();
  sim(root, 'init');
  t.after(() => cleanup(root));
  const { setup, page } = await openSetup(t, root);

  await waitFor(() => evaluate(page, `document.getElementById('ver').textContent === 'Version 0.3.20'`), { what: 'info' });
  assert.equal(await evaluate(page, `document.getElementById('go-label').textContent`), 'Install Vyreshell');
  assert.equal(await evaluate(page, `document.querySelector('.view.on').id`), 'v-welcome');
  assert.equal(await evaluate(page, `document.title`), 'Vyreshell Setup');

  // The page reaches the native side through the framework's injected global object, and the
  // records arrive with their members in order.
  assert.equal(await evaluate(page, `typeof vyre === 'object' && Object.isFrozen(vyre) && vyre.currentWindow().label`), 'setup');
  assert.deepEqual(await evaluate(page, `vyre.invoke('info').then((i) => Object.keys(i))`),
    ['version', 'installed', 'mode', 'update', 'running']);
  await evaluate(page, `(window.__stepKeys = [], vyre.listen('setup://step', (e) => window.__stepKeys.push(Object.keys(e.payload).join(','))))
    .then(() => true)`);

  await evaluate(page, k_watch);
  // The button twice and Enter during the run still start one install only.
  await evaluate(page, `(document.getElementById('go').click(), document.getElementById('go').click(),
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter' })), true)`);
  assert.equal(await evaluate(page, `document.querySelector('.view.on').id`), 'v-work');
  assert.equal(await evaluate(page, `document.getElementById('close').disabled`), true);
  // The ring is turned to fill from the top; the logo inside it stays upright.
  assert.notEqual(await evaluate(page, `getComputedStyle(document.querySelector('.ring > svg')).transform`), 'none');
  assert.equal(await evaluate(page, `getComputedStyle(document.querySelector('.ring-centre .logo')).transform`), 'none');

  await waitFor(() => evaluate(page, `document.querySelector('.view.on')?.id === 'v-done' || document.querySelector('.view.on')?.id === 'v-error'`),
    { timeout: 120000, what: 'the end of the install' });
  const shown = await evaluate(page, `document.querySelector('.view.on').id`);
  assert.equal(shown, 'v-done', await evaluate(page, `document.getElementById('err-text').textContent`));
  const seen = await evaluate(page, 'window.__seen');
  assert.ok(seen.some((s) => s.marks === 'current,todo,todo'), JSON.stringify(seen));
  assert.ok(seen.some((s) => s.marks === 'done,current,todo'), JSON.stringify(seen));
  assert.ok(seen.some((s) => s.marks === 'done,done,current'), JSON.stringify(seen));
  assert.deepEqual(seen[seen.length - 1], { pct: '100%', marks: 'done,done,done' });
  const stepKeys = await evaluate(page, 'window.__stepKeys');
  assert.ok(stepKeys.length > 3);
  assert.deepEqual([...new Set(stepKeys)], ['step,pct,text']);
  assert.equal(await evaluate(page, `document.getElementById('done-title').textContent`), 'Vyreshell is ready');
  assert.equal(await evaluate(page, `document.getElementById('close').disabled`), false);

  assert.equal(displayVersion(root), '0.3.20');
  const installers = launches(root).filter((l) => /vyreshell-0\.3\.20-\d+\.exe$/.test(l.exe ?? ''));
  assert.equal(installers.length, 1);
  assert.deepEqual(installers[0].args, ['/S']);
  assert.ok(existsSync(join(installDir(root), 'vyreshell')));

  await evaluate(page, `(document.getElementById('open').click(), true)`);
  const exit = await Promise.race([setup.exited, new Promise((r) => setTimeout(() => r(null), 20000))]);
  assert.deepEqual(exit, { code: 0, signal: null });
  const shell = launches(root).find((l) => l.api === 'CreateProcessW' && (l.exe ?? '').endsWith(join('Vyreshell', 'vyreshell.exe')));
  assert.ok(shell && shell.pid, JSON.stringify(launches(root)));
  t.after(() => endPids([shell.pid]));
});

test('an updater run asks the running shell to quit, installs by itself and opens the shell again', { skip: !existsSync(setupExe) && 'vyresetup is not built' }, async (t) => {
  const root = freshRoot();
  sim(root, 'init');
  t.after(() => cleanup(root));
  {
    const { setup, page } = await openSetup(t, root);
    await waitFor(() => evaluate(page, `document.getElementById('ver').textContent !== ''`), { what: 'info' });
    await evaluate(page, `(document.getElementById('go').click(), true)`);
    await waitFor(() => evaluate(page, `document.querySelector('.view.on').id === 'v-done'`), { timeout: 120000, what: 'the first install' });
    setup.kill('SIGKILL');
  }
  const shell = startProgram('vyreshell', { root });
  const shellPid = shell.pid;
  t.after(() => endPids([shellPid]));
  await new Promise((r) => setTimeout(r, 1500));

  const { setup, page } = await openSetup(t, root, ['--update', '--wait', '4194305']);
  await waitFor(() => evaluate(page, `document.getElementById('done-title').textContent === 'Updated to 0.3.20'`),
    { timeout: 120000, what: 'the update' });
  assert.equal(await evaluate(page, `document.getElementById('done-text').textContent`), 'Vyreshell is opening again with everything as you left it.');
  const exit = await Promise.race([setup.exited, new Promise((r) => setTimeout(() => r(null), 20000))]);
  assert.deepEqual(exit, { code: 0, signal: null });

  const all = launches(root);
  const quit = all.find((l) => (l.args ?? []).includes('--quit'));
  assert.ok(quit, 'the running shell was asked to quit');
  assert.ok(all.some((l) => /tasklist/.test(l.exe ?? '') && l.args.join(' ').includes('PID eq 4194305')));
  const relaunch = all.filter((l) => (l.exe ?? '').endsWith(join('Vyreshell', 'vyreshell.exe')) && (l.args ?? []).length === 0 && l.pid);
  t.after(() => endPids(relaunch.map((l) => l.pid)));
  assert.ok(relaunch.length >= 1, 'the shell was opened again');
});

test('an installed version from the registry reaches the page as text, never as markup', { skip: !existsSync(setupExe) && 'vyresetup is not built' }, async (t) => {
  const root = freshRoot();
  sim(root, 'init');
  t.after(() => cleanup(root));
  const dir = installDir(root);
  mkdirSync(dir, { recursive: true });
  writeFileSync(join(dir, 'vyreshell'), 'x');
  sim(root, 'reg-set', k_key, 'InstallLocation', 'REG_SZ', `"${dir}"`);
  sim(root, 'reg-set', k_key, 'DisplayVersion', 'REG_SZ', '9.<img src=x onerror="document.title=1">');
  const { page } = await openSetup(t, root);
  await waitFor(() => evaluate(page, `document.getElementById('go-label').textContent === 'Install 0.3.20'`), { what: 'info' });
  assert.equal(await evaluate(page, `document.getElementById('lede').textContent`),
    'You have a newer version (9.<img src=x onerror="document.title=1">). This puts 0.3.20 back instead.');
  assert.equal(await evaluate(page, `document.querySelector('#lede img')`), null);
  assert.equal(await evaluate(page, `document.title`), 'Vyreshell Setup');

  // A page of any other origin shown in the window gets no global object.
  const foreign = join(root, 'foreign.html');
  writeFileSync(foreign, '<!doctype html><title>foreign</title><p>elsewhere</p>');
  await page.Page.enable();
  await page.Page.navigate({ url: 'file://' + foreign });
  await waitFor(() => evaluate(page, `location.protocol === 'file:' && document.readyState === 'complete'`), { what: 'foreign page' });
  assert.equal(await evaluate(page, `typeof globalThis.vyre`), 'undefined');
});
