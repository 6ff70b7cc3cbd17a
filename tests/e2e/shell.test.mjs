// The shell on a fresh stand-in: start-up, its first window's page, the bridge and the roles.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFileSync, readdirSync, existsSync, writeFileSync, readlinkSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import {
  freePort, freshRoot, startProgram, run, pageByLabel, evaluate, waitFor, sim, cleanup, buildDir,
  dataFolder, logText, session,
} from './harness.mjs';

function processesWithArgs(...args) {
  const found = [];
  for (const pid of readdirSync('/proc')) {
    if (!/^\d+$/.test(pid)) continue;
    try {
      const cmd = readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0');
      if (args.every((a) => cmd.includes(a))) found.push(Number(pid));
    } catch {}
  }
  return found;
}

// A shell on a fresh root and its first window's page, loaded; both go when the test ends.
async function shellWithPage(t) {
  const root = freshRoot();
  const port = await freePort();
  const shell = startProgram('vyreshell', { root, port });
  t.after(() => {
    shell.kill('SIGKILL');
    cleanup(root);
  });
  // The sign-in gate cannot pass yet, so the start-up path ends at the login window.
  const page = await pageByLabel(port, 'login');
  t.after(() => page.close());
  return { root, shell, page, port };
}

test('the shell starts on the stand-in and its first window shows the page', async (t) => {
  const { root, shell, page } = await shellWithPage(t);
  assert.equal(await evaluate(page, `document.documentElement.dataset.view`), 'login');
  assert.equal(await evaluate(page, `location.href`), 'vyre://localhost/index.html');
  assert.equal(await evaluate(page, `document.title`), 'Vyreshell');
  assert.equal(await evaluate(page, `document.getElementById('root').childElementCount`), 1);

  // Served from memory under the policy with the script hashes; inline script without a hash
  // does not run.
  const policy = await evaluate(page,
    `document.querySelector('meta[http-equiv="Content-Security-Policy"]')?.content ?? ''`);
  assert.match(policy, /script-src 'self'( 'sha256-[A-Za-z0-9+/=]{44}')+/);
  assert.match(policy, /connect-src ipc: http:\/\/bridge\.localhost/);
  assert.equal(await evaluate(page, `(() => {
    window.__inlineRan = false;
    const s = document.createElement('script');
    s.textContent = 'window.__inlineRan = true';
    document.head.appendChild(s);
    return window.__inlineRan;
  })()`), false);

  // The bridge answers the program's own page.
  const version = await evaluate(page,
    `import(document.querySelector('script[type=module]').src).then((m) => m.api.appVersion())`);
  assert.equal(version, '0.3.20');

  // A page error reaches the log through log_page.
  await evaluate(page, `setTimeout(() => { throw new Error('e2e-boom') }, 0), true`);
  await waitFor(() => /\[login:error\] .*e2e-boom/.test(logText(root)), { what: 'page error in the log' });
  // A window whose view is built opens, and its opener closes it again.
  const togglePlayer = () => evaluate(page, `import(document.querySelector('script[type=module]').src)
    .then((m) => m.api.togglePlayer()).then(() => 'done', (e) => String(e?.message ?? e))`);
  const playerShown = () => JSON.parse(sim(root, 'get', 'windows')).some((w) => /Player/.test(w.title) && w.visible);
  assert.equal(await togglePlayer(), 'done');
  await waitFor(playerShown, { what: 'the player opened' });
  assert.equal(await togglePlayer(), 'done');
  await waitFor(() => !playerShown(), { what: 'the player closed' });

  // The log line format.
  assert.match(logText(root).split('\n')[0], /^\d{4}-\d\d-\d\d \d\d:\d\d:\d\dZ \[[A-Za-z0-9_:-]*\] /);

  // Session record and watchdog copy, both made once the login window's first frame is up.
  await waitFor(() => session(root)?.pid === shell.pid, { what: 'session record' });
  const rec = session(root);
  assert.equal(rec.pid, shell.pid);
  assert.equal(rec.cleanExit, false);
  await waitFor(() => processesWithArgs('--watchdog', String(shell.pid)).length > 0, { what: 'watchdog copy' });
});

test('a page of another origin in a window of the program cannot call commands', async (t) => {
  const { root, page } = await shellWithPage(t);

  const foreign = join(root, 'foreign.html');
  writeFileSync(foreign, '<!doctype html><title>foreign</title><p>elsewhere</p>');
  await page.Page.enable();
  await page.Page.navigate({ url: 'file://' + foreign });
  await waitFor(() => evaluate(page, `location.protocol === 'file:' && document.readyState === 'complete'`),
    { what: 'foreign page' });
  // Whatever the page finds of the transport, a call must not be answered with a result.
  const bridgeSource = readFileSync(new URL('../../framework/js/bridge.js', import.meta.url), 'utf8')
    .replace(/^export /gm, '');
  const outcome = await evaluate(page, `(async () => {
    try {
      ${bridgeSource}
      const answer = await Promise.race([
        invoke('app_version', {}),
        new Promise((r) => setTimeout(() => r('no answer'), 3000)),
      ]);
      return answer === 'no answer' ? 'refused' : 'answered:' + JSON.stringify(answer);
    } catch (e) {
      return 'refused';
    }
  })()`);
  assert.equal(outcome, 'refused');
});

// A one-pixel image, under names that no pattern of the local-file scope takes.
const k_png = Buffer.from(
  '89504e470d0a1a0a0000000d4948445200000001000000010806000000' +
    '1f15c4890000000d49444154789c63f8ffff3f0005fe02fea73581840000000049454e44ae426082',
  'hex');

test('the shell window is in the stand-in window table and files dropped on it join the scope', async (t) => {
  const { root, shell, page } = await shellWithPage(t);
  const dir = join(root, 'dropped');
  mkdirSync(join(dir, 'folder', 'sub'), { recursive: true });
  const files = {
    one: join(dir, 'one.dat'),
    inFolder: join(dir, 'folder', 'in.dat'),
    deeper: join(dir, 'folder', 'sub', 'deeper.dat'),
    beside: join(dir, 'beside.dat'),
  };
  for (const f of Object.values(files)) writeFileSync(f, k_png);
  const served = async () => {
    const out = {};
    for (const [name, p] of Object.entries(files)) {
      out[name] = await evaluate(page, `new Promise((r) => { const i = new Image();
        i.onload = () => r(true); i.onerror = () => r(false);
        i.src = 'asset://localhost/' + encodeURIComponent(${JSON.stringify(p)}); })`);
    }
    return out;
  };
  assert.deepEqual(await served(), { one: false, inFolder: false, deeper: false, beside: false });

  // The table knows the window where it really is.
  const windows = JSON.parse(sim(root, 'get', 'windows'));
  const login = windows.find((w) => w.pid === shell.pid && w.class === 'VyreWebWindow');
  assert.ok(login, JSON.stringify(windows));
  assert.equal(login.visible, true);
  const [left, top, right, bottom] = login.rect;
  const onScreen = await evaluate(page, `[screenX, screenY, outerWidth, outerHeight]`);
  assert.deepEqual([left, top, right - left, bottom - top], onScreen);

  // A view that takes files, as a drop zone does.
  await evaluate(page, `(document.addEventListener('dragover', (e) => e.preventDefault()),
    document.addEventListener('drop', (e) => {
      e.preventDefault();
      window.__dropped = [...e.dataTransfer.files].map((f) => f.name);
    }), true)`);
  const drop = spawnSync(join(buildDir, 'framework', 'qt', 'fw_drop_files'),
    [String(Math.round((left + right) / 2)), String(Math.round((top + bottom) / 2)), files.one,
      join(dir, 'folder')],
    { encoding: 'utf8', timeout: 30000 });
  assert.equal(drop.status, 0, drop.stderr);
  await waitFor(() => evaluate(page, `window.__dropped?.length === 2`), { what: 'the drop on the page' });
  // The file, and the folder with what lies directly inside it; nothing deeper, nothing beside.
  assert.deepEqual(await served(), { one: true, inFolder: true, deeper: false, beside: false });
  assert.equal(await evaluate(page, `location.href`), 'vyre://localhost/index.html');
});

test('a second launch with --quit ends the shell cleanly', async (t) => {
  const root = freshRoot();
  const shell = startProgram('vyreshell', { root });
  t.after(() => {
    shell.kill('SIGKILL');
    cleanup(root);
  });
  await waitFor(() => session(root)?.pid === shell.pid, { what: 'session record' });
  const second = run('vyreshell', { root, args: ['--quit'] });
  assert.equal(second.status, 0, second.stderr);
  const { code } = await shell.exited;
  assert.equal(code, 0, shell.output);
  assert.equal(session(root).cleanExit, true);
});

// True once the process holds a handle it can wait on (a pidfd on this platform).
function holdsProcessHandle(pid) {
  try {
    return readdirSync(`/proc/${pid}/fd`).some((fd) => {
      try {
        return readlinkSync(`/proc/${pid}/fd/${fd}`).includes('pidfd');
      } catch {
        return false;
      }
    });
  } catch {
    return false;
  }
}

test('the watchdog restores the taskbar after the shell is killed', async (t) => {
  const root = freshRoot();
  const port = await freePort();
  const shell = startProgram('vyreshell', { root, port });
  t.after(() => {
    shell.kill('SIGKILL');
    cleanup(root);
  });
  // The login window hides nothing, so it paints while the watchdog starts; once the watchdog
  // holds the shell's handle, whatever is hidden comes back after a kill.
  await pageByLabel(port, 'login');
  await waitFor(() => processesWithArgs('--watchdog', String(shell.pid)).some(holdsProcessHandle),
    { what: "the watchdog holding the shell's handle" });
  sim(root, 'hide-taskbar');
  assert.equal(JSON.parse(sim(root, 'get', 'taskbar')).hidden, true);
  shell.kill('SIGKILL');
  await shell.exited;
  await waitFor(() => JSON.parse(sim(root, 'get', 'taskbar')).hidden === false, { what: 'taskbar shown again' });
  await waitFor(() => session(root)?.cleanExit === true, { what: 'clean-exit mark' });
});

test('a watchdog started for a shell that has already ended restores its unclean record', () => {
  const root = freshRoot();
  try {
    // Lays out the root and the data folder.
    assert.equal(run('vyreshell', { root, args: ['--restore-shell'] }).status, 0);
    const gone = spawnSync('true');
    const rec = { pid: gone.pid, cleanExit: false, taskbarHidden: true, prevTaskbarState: null,
      hiddenWindows: [], borderedWindows: [], liveWallpaper: false, displayTemp: false };
    const file = join(dataFolder(root), 'state', 'session.json');
    writeFileSync(file, JSON.stringify(rec));
    sim(root, 'hide-taskbar');
    const dog = run('vyreshell', { root, args: ['--watchdog', String(gone.pid)] });
    assert.equal(dog.status, 0, dog.stderr);
    assert.equal(JSON.parse(sim(root, 'get', 'taskbar')).hidden, false);
    assert.equal(session(root).cleanExit, true);
    // A record of another shell is left to that one.
    writeFileSync(file, JSON.stringify({ ...rec, pid: gone.pid + 1 }));
    sim(root, 'hide-taskbar');
    assert.equal(run('vyreshell', { root, args: ['--watchdog', String(gone.pid)] }).status, 0);
    assert.equal(JSON.parse(sim(root, 'get', 'taskbar')).hidden, true);
    assert.equal(session(root).cleanExit, false);
  } finally {
    cleanup(root);
  }
});

test('a start with a package identity relaunches through Explorer and ends', () => {
  const root = freshRoot();
  try {
    sim(root, 'set-package', 'Vyre.Vyreshell_0.3.20.0_x64__8wekyb3d8bbwe');
    const r = run('vyreshell', { root });
    assert.equal(r.status, 0, r.stderr);
    const launches = sim(root, 'launches').trim().split('\n').filter(Boolean).map((l) => JSON.parse(l));
    const relaunch = launches.filter((l) => l.api === 'ShellExecuteW' && l.file === 'explorer.exe');
    assert.equal(relaunch.length, 1, JSON.stringify(launches));
    assert.match(relaunch[0].params, /^"[A-Z]:\\.*\\vyreshell\.exe"$/);
    assert.equal(session(root), null, 'the first process went no further');
  } finally {
    cleanup(root);
  }
});

test('an application context that cannot be assembled ends the start with 101', () => {
  const root = freshRoot();
  try {
    sim(root, 'init');
    // An icon no memory can hold: building the default window icon throws on the start-up thread.
    const machine = join(root, 'sim', 'machine.json');
    writeFileSync(machine, JSON.stringify({ ...JSON.parse(readFileSync(machine, 'utf8')),
      iconWidth: 1 << 30, iconHeight: 1 << 30 }));
    const r = run('vyreshell', { root });
    assert.equal(r.status, 101, r.stderr);
    assert.match(r.stderr, /application context assembly failed/);
  } finally {
    cleanup(root);
  }
});

test('roles and the version gate', () => {
  const root = freshRoot();
  try {
    const bad = run('vyreshell', { root, args: ['--watchdog-launch', 'abc'] });
    assert.equal(bad.status, 0);
    assert.doesNotMatch(sim(root, 'launches'), /--watchdog/);

    const restore = run('vyreshell', { root, args: ['--restore-shell'] });
    assert.equal(restore.status, 0);

    for (const [version, suffix] of [[['6', '3', '9600', 'workstation'], ''], [['10', '0', '20348', 'server'], ' (server)']]) {
      sim(root, 'set-version', ...version);
      const r = run('vyreshell', { root });
      assert.equal(r.status, 1);
      const boxes = sim(root, 'message-boxes');
      assert.ok(boxes.includes(`Detected: NT ${version[0]}.${version[1]} build ${version[2]}${suffix}.`), boxes);
      assert.ok(boxes.includes('Vyreshell runs only on Windows 10 and Windows 11 (desktop editions).'), boxes);
    }
  } finally {
    cleanup(root);
  }
});
