// The self-update end to end: the what's-new window, the "Updates & news" page checking a feed on
// 127.0.0.1, downloading the setup program it names and handing over to it, finding itself up to
// date on the local account service's feed, and the shell's start handing over to a waiting
// verified setup before any window. A screenshot of each view goes to VYRE_SCREENSHOT_DIR when it
// is set.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { spawn } from 'node:child_process';
import { chmodSync, copyFileSync, existsSync, linkSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  buildDir,
  cleanup,
  dataFolder,
  evaluate,
  freePort,
  freshRoot,
  pageByLabel,
  sim,
  startProgram,
  waitFor,
} from './harness.mjs';
import { startAccountService } from './account-service.mjs';

const shots = process.env.VYRE_SCREENSHOT_DIR;
const entry = `import(document.querySelector('script[type=module]').src)`;

async function screenshot(client, name) {
  if (!shots) return;
  mkdirSync(shots, { recursive: true });
  const { data } = await client.Page.captureScreenshot({ format: 'png' });
  writeFileSync(join(shots, name), Buffer.from(data, 'base64'));
}

// Every process started for the stand-in root, by the root its environment names.
function endProcessesOf(root) {
  for (const pid of readdirSync('/proc').filter((n) => /^\d+$/.test(n))) {
    try {
      if (readFileSync(`/proc/${pid}/environ`, 'latin1').split('\0').includes(`VYRE_SIM_ROOT=${root}`)) {
        process.kill(Number(pid), 'SIGKILL');
      }
    } catch {}
  }
}

const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

// The update site: the feed names the real setup program, sent in slow pieces so that the page
// sees the download's progress.
async function updateSite(t, setup) {
  const server = createServer((req, res) => {
    if (req.url === '/updates/latest.json') {
      res.setHeader('content-type', 'application/json');
      res.end(JSON.stringify({
        version: '0.3.21', date: '2026-12-01', title: 'Sharper edges', url: `${base}/dl/setup.exe`,
        sha256: sha256(setup), size: setup.length,
      }));
      return;
    }
    if (req.url === '/dl/setup.exe') {
      res.setHeader('content-length', String(setup.length));
      const pieces = 12;
      const step = Math.ceil(setup.length / pieces);
      let i = 0;
      const next = () => {
        if (i >= pieces) return res.end();
        res.write(setup.subarray(i * step, (i + 1) * step));
        i += 1;
        setTimeout(next, 120);
      };
      next();
      return;
    }
    res.statusCode = 404;
    res.end();
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const base = `http://127.0.0.1:${server.address().port}`;
  t.after(() => {
    server.closeAllConnections();
    server.close();
  });
  return base;
}

async function openShell(t, root, env) {
  const port = await freePort();
  const shell = startProgram('vyreshell', { root, port, env });
  t.after(() => shell.kill('SIGKILL'));
  const login = await pageByLabel(port, 'login');
  return { shell, login, port };
}

test("what's new lists the release and Enter stores it as seen", async (t) => {
  const root = freshRoot();
  t.after(() => cleanup(root));
  const { login, port } = await openShell(t, root, {});
  t.after(() => login.close());
  await evaluate(login, `${entry}.then((m) => m.api.openWhatsNew())`);
  const page = await pageByLabel(port, 'whatsnew');
  t.after(() => page.close());
  await waitFor(() => evaluate(page, `document.querySelectorAll('.wn-item').length === 6`), { what: 'the items' });
  const text = await evaluate(page, `document.body.innerText`);
  assert.match(text, /Made for school laptops/);
  assert.match(text, /Six new widgets/);
  await waitFor(() => evaluate(page, `/23 November 2026|November 23, 2026/.test(document.querySelector('.wn-date').textContent)`), {
    what: 'the release date',
  });
  await screenshot(page, 'whatsnew.png');
  // The window closes on the key going down.
  await page.Input.dispatchKeyEvent({ type: 'keyDown', key: 'Enter', code: 'Enter', windowsVirtualKeyCode: 13 });
  const config = () => JSON.parse(readFileSync(join(dataFolder(root), 'config.json'), 'utf8'));
  await waitFor(() => config().whatsNewSeen === '2026-11-23.1', { what: 'the stored tag' });
});

test('the updates page checks, downloads and hands over to the setup program', async (t) => {
  const root = freshRoot();
  t.after(() => cleanup(root));
  const setup = readFileSync(join(buildDir, 'setup', 'vyresetup'));
  const base = await updateSite(t, setup);
  const { shell, login, port } = await openShell(t, root, { VYRE_UPDATE_BASE_URL: base });
  await evaluate(login, `${entry}.then((m) => m.api.openSettings('whatsnew'))`);
  const page = await pageByLabel(port, 'settings');
  const card = () => evaluate(page, `document.querySelector('[data-update-card]')?.innerText ?? ''`);
  await waitFor(async () => /Press Check to look for a new version\./.test(await card()), { what: 'the card' });
  // The side bar marks no update before the check.
  assert.equal(await evaluate(page, `!!document.querySelector('.st-nav-dot')`), false);
  await screenshot(page, 'updates-page.png');

  await evaluate(page, `[...document.querySelectorAll('[data-update-card] button')].find((b) => /Check/.test(b.textContent)).click(), true`);
  await waitFor(async () => /Version 0\.3\.21 is out: Sharper edges/.test(await card()), { what: 'the newer version' });
  // A settings window that starts now learns of the update from update_status and marks it.
  await page.Page.reload();
  await waitFor(() => evaluate(page, `!!document.querySelector('.st-nav-dot[title="An update is available"]')`), {
    what: 'the side-bar mark',
  });
  await evaluate(page, `document.querySelector('button[title="An update is ready"]').click(), true`);
  await waitFor(async () => /Version 0\.3\.21 is out: Sharper edges/.test(await card()), { what: 'the card again' });

  await evaluate(page, `document.querySelector('[data-update-card] button').click(), true`);
  await waitFor(async () => /Downloading \d+%/.test(await card()), { what: 'the download progress' });
  await screenshot(page, 'updates-downloading.png');
  // The shell is about to end: let go of its pages first.
  await page.close();
  await login.close();
  const exited = await Promise.race([shell.exited, new Promise((r) => setTimeout(() => r(null), 30000))]);
  assert.deepEqual(exited, { code: 0, signal: null }, shell.output);

  const launches = sim(root, 'launches').trim().split('\n').filter(Boolean).map((l) => JSON.parse(l));
  const handOver = launches.find((l) => /Vyreshell-Setup-0\.3\.21\.exe$/.test(l.exe ?? ''));
  assert.ok(handOver, JSON.stringify(launches));
  assert.deepEqual(handOver.args, ['--update', '--wait', String(shell.pid)]);
  // The setup program goes on to start the shell again on this root: end what runs there.
  endProcessesOf(root);
  const update = join(dataFolder(root), 'state', 'update');
  assert.equal(sha256(readFileSync(join(update, 'Vyreshell-Setup-0.3.21.exe'))), sha256(setup));
  assert.equal(JSON.parse(readFileSync(join(update, 'pending.json'), 'utf8')).version, '0.3.21');
});

test("the updates page finds this build up to date on the local account service's feed", async (t) => {
  const root = freshRoot();
  t.after(() => cleanup(root));
  // As `./vyre run` starts it: its feed offers the build's own setup program.
  const service = await startAccountService(t, root, { setup: join(buildDir, 'setup', 'vyresetup') });
  const { login, port } = await openShell(t, root, { VYRE_UPDATE_BASE_URL: service.url });
  t.after(() => login.close());
  await evaluate(login, `${entry}.then((m) => m.api.openSettings('whatsnew'))`);
  const page = await pageByLabel(port, 'settings');
  t.after(() => page.close());
  const card = () => evaluate(page, `document.querySelector('[data-update-card]')?.innerText ?? ''`);
  await waitFor(async () => /Press Check to look for a new version\./.test(await card()), { what: 'the card' });
  await evaluate(page, `[...document.querySelectorAll('[data-update-card] button')].find((b) => /Check/.test(b.textContent)).click(), true`);
  await waitFor(async () => /is up to date/.test(await card()), { what: 'the answer' }).catch(async (e) => {
    throw new Error(`${e.message}; the card says: ${await card()}`);
  });
  const text = await card();
  assert.match(text, /Vyreshell 0\.3\.20 is up to date/);
  assert.match(text, /The newest version is 0\.3\.20\./);
  assert.doesNotMatch(text, /looks wrong/);
  assert.equal(await evaluate(page, `!!document.querySelector('.st-nav-dot')`), false);
  await screenshot(page, 'updates-up-to-date.png');
});

// A fresh root whose update folder holds a verified setup for 0.3.21 that only notes each start
// (its arguments, a line each) and leaves the version as it was.
function plantPendingSetup(t) {
  const root = freshRoot();
  t.after(() => cleanup(root));
  sim(root, 'init');
  const data = dataFolder(root, { create: true });
  const update = join(data, 'state', 'update');
  mkdirSync(update, { recursive: true });
  const marker = join(root, 'setup-args.txt');
  const script = `#!/bin/sh\necho "$@" >> '${marker}'\n`;
  writeFileSync(join(update, 'Vyreshell-Setup-0.3.21.exe'), script);
  writeFileSync(join(update, 'pending.json'), JSON.stringify({
    version: '0.3.21', date: '', title: '', url: 'https://get.vyreshell.app/x', sha256: sha256(script), size: 0,
  }));
  return { root, data, update, marker };
}

test('a waiting verified setup is started at start-up, before any window', async (t) => {
  const { root, data, marker } = plantPendingSetup(t);
  const port = await freePort();
  const shell = startProgram('vyreshell', { root, port });
  t.after(() => shell.kill('SIGKILL'));
  const exited = await Promise.race([shell.exited, new Promise((r) => setTimeout(() => r(null), 30000))]);
  assert.deepEqual(exited, { code: 0, signal: null }, shell.output);
  await waitFor(() => existsSync(marker), { what: 'the setup program' });
  // What the ended shell left on this root (the web engine's helpers) goes with it.
  endProcessesOf(root);
  assert.equal(readFileSync(marker, 'utf8').trim(), `--update --wait ${shell.pid}`);
  // No window was ever made, so nothing could be seen.
  assert.equal(existsSync(join(data, 'state', 'session.json')), false);
});

// A feed naming 0.3.21 that serves a setup leaving 0.3.20 in place: the start hands over once; the
// next start, still 0.3.20, puts the update aside, starts as usual and the updates page says so.
test('a hand-over that left the version is not repeated, and the updates page says so', async (t) => {
  const { root, update, marker } = plantPendingSetup(t);
  const port = await freePort();
  const first = startProgram('vyreshell', { root, port });
  t.after(() => first.kill('SIGKILL'));
  const exited = await Promise.race([first.exited, new Promise((r) => setTimeout(() => r(null), 30000))]);
  assert.deepEqual(exited, { code: 0, signal: null }, first.output);
  await waitFor(() => existsSync(marker), { what: 'the setup program' });
  endProcessesOf(root);

  const { login, port: again } = await openShell(t, root, {});
  t.after(() => login.close());
  assert.equal(readFileSync(marker, 'utf8').trim().split('\n').length, 1, 'one hand-over only');
  assert.equal(existsSync(join(update, 'pending.json')), false);
  assert.equal(existsSync(join(update, 'Vyreshell-Setup-0.3.21.exe')), false);
  await evaluate(login, `${entry}.then((m) => m.api.openSettings('whatsnew'))`);
  const page = await pageByLabel(again, 'settings');
  t.after(() => page.close());
  const card = () => evaluate(page, `document.querySelector('[data-update-card]')?.innerText ?? ''`);
  await waitFor(async () => /Version 0\.3\.21 didn't install/.test(await card()), { what: 'the note' }).catch(async (e) => {
    throw new Error(`${e.message}; the card says: ${await card()}`);
  });
  assert.match(await card(), /Its setup left 0\.3\.20 in place, so that update was put aside\./);
  assert.equal(await evaluate(page, `[...document.querySelectorAll('[data-update-card] button')].some((b) => /Update now/.test(b.textContent))`), false);
  // Nor does the side bar offer it.
  assert.equal(await evaluate(page, `!!document.querySelector('.st-nav-dot') || !!document.querySelector('button[title="An update is ready"]')`), false);
  if (shots) await new Promise((r) => setTimeout(r, 1500)); // past the window's opening fade
  await screenshot(page, 'updates-dropped.png');
});

// The browser tab installs, opens and removes the browser from what the shell carries: the real
// package that the build gives the shell it runs, and, for a shell laid out as installed, the
// scripted installer in apps/ beside its executable.
describe('the browser page', () => {
  const clientKey = 'HKEY_CURRENT_USER\\Software\\Clients\\StartMenuInternet\\Vyrebrowser';
  const simTool = join(buildDir, 'win/sim/vyre-sim');

  // The shell started from `exe`, as the harness starts the one in the build.
  function startShellAt(exe, { root, port, env }) {
    const child = spawn(exe, [], {
      env: { ...process.env, VYRE_SIM_ROOT: root, VYRE_REMOTE_DEBUG_PORT: String(port), ...env },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    child.output = '';
    child.stdout.on('data', (d) => (child.output += d));
    child.stderr.on('data', (d) => (child.output += d));
    return child;
  }

  // A folder laid out as the installed shell is: its executable with apps/ beside it.
  function installedLayout(t) {
    const dir = mkdtempSync(join(tmpdir(), 'vyre-e2e-installed-'));
    t.after(() => rmSync(dir, { recursive: true, force: true }));
    const exe = join(dir, 'vyreshell');
    try {
      linkSync(join(buildDir, 'shell', 'vyreshell'), exe);
    } catch {
      copyFileSync(join(buildDir, 'shell', 'vyreshell'), exe);
      chmodSync(exe, 0o755);
    }
    mkdirSync(join(dir, 'apps'));
    writeFileSync(join(dir, 'apps', 'Vyrebrowser-setup.exe'), readFileSync(new URL('../../shell/account/tests/resources/scripted-installer.sh', import.meta.url)));
    chmodSync(join(dir, 'apps', 'Vyrebrowser-setup.exe'), 0o755);
    writeFileSync(join(dir, 'apps', 'Vyrebrowser.version'), '0.1.6\n');
    return exe;
  }

  // A shell on a fresh root, from the build or from `exe`, with its settings on the browser page.
  async function browserPage(t, exe) {
    const root = freshRoot();
    const port = await freePort();
    const env = { VYRE_SIM_TOOL: simTool };
    const shell = exe ? startShellAt(exe, { root, port, env }) : startProgram('vyreshell', { root, port, env });
    const opened = {};
    t.after(async () => {
      await opened.page?.close();
      await opened.login?.close();
      shell.kill('SIGKILL');
      endProcessesOf(root);
      cleanup(root);
    });
    opened.login = await pageByLabel(port, 'login');
    await evaluate(opened.login, `${entry}.then((m) => m.api.openSettings('browser'))`);
    opened.page = await pageByLabel(port, 'settings');
    const page = opened.page;
    return {
      root,
      page,
      state: () => evaluate(page, `document.querySelector('[data-vb-state]')?.dataset.vbState ?? ''`),
      click: (label) =>
        evaluate(page, `[...document.querySelectorAll('.st-page button')].find((b) => b.textContent.trim() === ${JSON.stringify(label)}).click(), true`),
      body: () => evaluate(page, `document.querySelector('.st-page').innerText`),
      browserStarts: () =>
        sim(root, 'launches').trim().split('\n').filter(Boolean).map((l) => JSON.parse(l))
          .filter((l) => /vyrebrowser\.exe$/.test(l.exe ?? l.file ?? '')),
    };
  }

  // Installs what the shell carries, opens the browser, hands its start to `started`, removes it.
  async function installOpenRemove({ page, state, click, body, browserStarts }, shot, started) {
    const says = async (e) => {
      throw new Error(`${e.message}; the page says: ${await body()}`);
    };
    await waitFor(async () => (await state()) === 'missing' && /Not installed/.test(await body()), { what: 'the browser page' }).catch(says);
    assert.doesNotMatch(await body(), /not included/i);
    await click('Install');
    await waitFor(async () => /Vyrebrowser is installed\./.test(await body()), { what: 'the install' }).catch(says);
    assert.equal(await state(), 'installed');
    assert.match(await body(), /Installed · 0\.1\.6/);
    await screenshot(page, shot);
    const before = browserStarts().length;
    await click('Open');
    const start = await waitFor(() => browserStarts()[before], { what: 'the browser start' });
    await started(start);
    await click('Uninstall');
    await evaluate(page, `[...document.querySelectorAll('.modal button')].find((b) => b.textContent === 'Uninstall').click(), true`);
    await waitFor(async () => /Vyrebrowser was removed\./.test(await body()), { what: 'the removal' }).catch(says);
    assert.equal(await state(), 'missing');
  }

  test('installs, opens and removes the packaged browser the build gives the shell', async (t) => {
    const shipped = join(buildDir, 'shell', 'resources', 'apps', 'Vyrebrowser-setup.exe');
    assert.ok(existsSync(shipped), `the default build makes ${shipped}`);
    const tab = await browserPage(t);
    await installOpenRemove(tab, 'vyrebrowser-package-installed.png', async (start) => {
      // The package registered the browser with Windows as it installed it.
      assert.equal(JSON.parse(sim(tab.root, 'reg-get', clientKey, '')).data, 'Vyrebrowser');
      assert.ok(start.pid, JSON.stringify(start));
      // The real browser runs until it is closed, and the removal waits for that.
      await waitFor(() => existsSync(`/proc/${start.pid}`), { what: 'the browser process' });
      process.kill(start.pid, 'SIGTERM');
      await waitFor(() => !existsSync(`/proc/${start.pid}`) || /^\d+ \([^)]*\) Z/.test(readFileSync(`/proc/${start.pid}/stat`, 'utf8')), {
        what: 'the browser to close',
      });
    });
    assert.equal(sim(tab.root, 'reg-get', clientKey, '').trim(), 'null');
  });

  test('installs, opens and removes the browser from apps/ beside an installed shell', async (t) => {
    const tab = await browserPage(t, installedLayout(t));
    await installOpenRemove(tab, 'vyrebrowser-installed.png', async () => {});
  });
});
