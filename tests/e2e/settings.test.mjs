// The settings window end to end: opened on a page, moved by the native side, an edit reaching
// config.json, search, Escape, the hidden arcade across a restart, the RGB switch and the backup
// dialog, with a screenshot of each surface page when VYRE_SCREENSHOT_DIR is set.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { test } from 'node:test';
import {
  cleanup,
  dataFolder,
  evaluate,
  freePort,
  freshRoot,
  pageByLabel,
  pressKey,
  run,
  startProgram,
  waitFor,
} from './harness.mjs';

const shots = process.env.VYRE_SCREENSHOT_DIR;
const entry = `import(document.querySelector('script[type=module]').src)`;

async function screenshot(client, name) {
  if (!shots) return;
  mkdirSync(shots, { recursive: true });
  // The page's entrance has played out, so the picture shows the page as it stays.
  await waitFor(() => evaluate(client, `document.querySelector('.st-main').getAnimations({ subtree: true })
    .every((a) => a.playState !== 'running' || a.effect?.getTiming().iterations === Infinity)`), { what: 'a settled page' });
  const { data } = await client.Page.captureScreenshot({ format: 'png' });
  writeFileSync(join(shots, name), Buffer.from(data, 'base64'));
}

// The shell on a root, its login page, and the settings page opened on `tab`.
async function openShell(t, root, dialogs, tab) {
  const port = await freePort();
  const shell = startProgram('vyreshell', { root, port, env: { VYRE_TEST_DIALOGS: dialogs } });
  t.after(() => shell.kill('SIGKILL'));
  const login = await pageByLabel(port, 'login');
  t.after(() => login.close());
  await evaluate(login, `${entry}.then((m) => m.api.openSettings(${JSON.stringify(tab)}))`);
  const page = await pageByLabel(port, 'settings');
  t.after(() => page.close());
  await waitFor(() => evaluate(page, `!!document.querySelector('.st-head h1')`), { what: 'the settings frame' });
  return { shell, login, page };
}

const heading = (page) => evaluate(page, `document.querySelector('.st-head h1')?.textContent ?? ''`);
const waitHeading = (page, text) =>
  waitFor(async () => (await heading(page)) === text, { what: `the page ${text}` });

async function goTo(page, id, title) {
  await evaluate(page, `document.querySelector('.st-nav-item[data-page=${id}]').click(), true`);
  await waitHeading(page, title);
  // The sections are on screen once their chips are collected or their bodies drawn.
  await waitFor(() => evaluate(page, `document.querySelectorAll('.st-page .section, .st-page .st-part').length > 0`), {
    what: `the sections of ${title}`,
  });
}

// Whether the web view's local storage on disk holds `text`: the engine commits page storage a
// few seconds after a write.
function storedOnDisk(root, text) {
  const folder = join(dirname(dataFolder(root)), 'dev.vyre.shell', 'WebView', 'Local Storage');
  const holds = (dir) =>
    existsSync(dir) &&
    readdirSync(dir, { withFileTypes: true }).some((e) =>
      e.isDirectory() ? holds(join(dir, e.name)) : readFileSync(join(dir, e.name)).includes(text),
    );
  return holds(folder);
}

const configOf = (root) => JSON.parse(readFileSync(join(dataFolder(root), 'config.json'), 'utf8'));


test('the settings window: pages, an edit saved, search, Escape, RGB, backup and the arcade', async (t) => {
  const root = freshRoot();
  const dialogs = mkdtempSync(join(tmpdir(), 'vyre-dialogs-'));
  t.after(() => {
    cleanup(root);
    cleanup(dialogs);
  });
  const { shell, login, page } = await openShell(t, root, dialogs, 'ap:themes');
  await waitHeading(page, 'Colours & style');

  // Once stuck, the section chips stay drawn above the cards that scroll under them. Each try
  // scrolls by a pixel, so the page sees a scroll while its sections still come in.
  const chipsOnTop = `(() => {
    const row = document.querySelector('.st-chips.stuck');
    if (!row) return false;
    const r = row.getBoundingClientRect();
    return row.contains(document.elementFromPoint(r.right - 4, r.top + r.height / 2));
  })()`;
  await waitFor(async () => {
    await evaluate(page, `(() => { const m = document.querySelector('.st-main'); m.scrollTop = m.scrollTop === 900 ? 901 : 900; return true; })()`);
    return evaluate(page, chipsOnTop);
  }, { what: 'the stuck chips above the cards' }).catch(async (e) => {
    const seen = await evaluate(page, `(() => {
      const m = document.querySelector('.st-main');
      const row = document.querySelector('.st-chips');
      const r = row?.getBoundingClientRect();
      const hit = r && document.elementFromPoint(r.right - 4, r.top + r.height / 2);
      return JSON.stringify({ scrollTop: m.scrollTop, height: m.scrollHeight, row: row?.className, top: r?.top, hit: hit?.className });
    })()`);
    throw new Error(`${e.message}: ${seen}`);
  });
  await evaluate(page, `document.querySelector('.st-main').scrollTop = 0, true`);

  // The native side moves the open window to another page.
  await evaluate(login, `${entry}.then((m) => m.api.openSettings('sysinfo'))`);
  await waitHeading(page, 'About this PC');

  // A Bar switch reaches config.json and the title bar says so.
  await goTo(page, 'bar', 'Bar');
  const autohideBefore = configOf(root).bar.autohide;
  await evaluate(page, `[...document.querySelectorAll('.st-page .row')]
    .find((r) => r.querySelector('.row-label span').textContent === 'Auto-hide')
    .querySelector('[role=switch]').click(), true`);
  await waitFor(() => configOf(root).bar.autohide === !autohideBefore, { what: 'the switch in config.json' });
  await waitFor(() => evaluate(page, `document.querySelector('.st-status')?.textContent === 'Saved'`), {
    what: 'the Saved status',
  });

  // Search and Enter open the section, scroll to it and flash it.
  await evaluate(page, `(() => {
    const box = document.querySelector('.st-search input');
    box.focus();
    box.value = 'motion';
    box.dispatchEvent(new Event('input', { bubbles: true }));
    return true;
  })()`);
  await waitFor(() => evaluate(page, `document.querySelector('.st-hit.on')?.textContent.startsWith('Motion')`), {
    what: 'the Motion hit',
  });
  await pressKey(page, 'Enter', 'Enter', 13);
  await waitHeading(page, 'Colours & style');
  await waitFor(() => evaluate(page, `!!document.querySelector('.section.st-flash[data-title="Motion"]')`), {
    what: 'the flashed Motion section',
  });
  assert.ok(await evaluate(page, `document.querySelector('.st-main').scrollTop > 0`));
  assert.equal(await evaluate(page, `document.querySelector('.st-search input').value`), '');

  // Escape in a filled search box clears it and keeps the window; elsewhere it hides the window.
  await evaluate(page, `(() => {
    const box = document.querySelector('.st-search input');
    box.focus();
    box.value = 'dock';
    box.dispatchEvent(new Event('input', { bubbles: true }));
    return true;
  })()`);
  await waitFor(() => evaluate(page, `!!document.querySelector('.st-hit')`), { what: 'the dock hits' });
  await pressKey(page, 'Escape', 'Escape', 27);
  await waitFor(() => evaluate(page, `document.querySelector('.st-search input').value === ''`), {
    what: 'the cleared search',
  });
  assert.equal(await evaluate(page, `document.visibilityState`), 'visible');
  await evaluate(page, `(() => {
    window.__heard = [];
    document.addEventListener('visibilitychange', () => __heard.push(document.visibilityState));
    window.addEventListener('blur', () => __heard.push('blur'));
    document.activeElement.blur();
    return true;
  })()`);
  await pressKey(page, 'Escape', 'Escape', 27, { hides: true });
  // Hiding reaches the page as a lost focus and a visibility change.
  await waitFor(() => evaluate(page, `__heard.includes('blur') && __heard.includes('hidden')`), {
    what: 'the hidden window',
  });
  await evaluate(login, `${entry}.then((m) => m.api.openSettings('home'))`);
  await waitFor(() => evaluate(page, `document.visibilityState === 'visible'`), { what: 'the window again' });
  await waitHeading(page, 'Home');

  // SignalRGB cannot be asked here, so the RGB switch stays disabled.
  assert.deepEqual(
    await evaluate(page, `(() => {
      const b = [...document.querySelectorAll('.st-q')].find((q) => q.textContent.trim() === 'RGB');
      return [b.disabled, b.title];
    })()`),
    [true, "SignalRGB isn't running"],
  );

  // A cancelled backup dialog imports nothing.
  await waitFor(() => evaluate(page, `(() => {
    const b = [...document.querySelectorAll('.st-page button')].find((b) => b.textContent === 'Import backup…');
    b?.click();
    return !!b;
  })()`), { what: 'the import button' });
  await waitFor(() => evaluate(page, `[...document.querySelectorAll('.notice')].some((n) => n.textContent === 'Nothing imported.')`), {
    what: 'Nothing imported.',
  });
  const asked = readFileSync(join(dialogs, 'asked.jsonl'), 'utf8').trim().split('\n').map((l) => JSON.parse(l));
  assert.deepEqual(asked.at(-1).filters, [{ name: 'Vyreshell backup', extensions: ['json'] }]);

  // Each surface page drawn, for the record.
  for (const [id, title] of [
    ['home', 'Home'],
    ['style', 'Colours & style'],
    ['bar', 'Bar'],
    ['dock', 'Dock'],
    ['start', 'Start & launcher'],
    ['sounds', 'Sounds & cursors'],
    ['windows', 'Windows & tiling'],
  ]) {
    await goTo(page, id, title);
    assert.equal(await evaluate(page, `!!document.querySelector('.st-page .section-head h2')?.textContent`), true,
      `the sections of ${title}`);
    await screenshot(page, `settings-${id}.png`);
  }

  // Five clicks on the version line unlock the arcade and open it.
  assert.equal(await evaluate(page, `!!document.querySelector('.st-nav-item[data-page=arcade]')`), false);
  await evaluate(page, `(() => {
    const line = document.querySelector('.st-version-line');
    for (let i = 0; i < 5; i += 1) line.click();
    return true;
  })()`);
  await waitHeading(page, 'Arcade');
  assert.equal(await evaluate(page, `document.querySelector('.st-version-line').textContent`), 'Arcade unlocked');

  // The flag lives in the page's storage, which outlives the process.
  await waitFor(() => storedOnDisk(root, 'vyre.arcade'), { what: 'the arcade flag on disk' });
  run('vyreshell', { root, args: ['--quit'] });
  await shell.exited;
  const again = await openShell(t, root, dialogs, 'home');
  await waitHeading(again.page, 'Home');
  assert.equal(await evaluate(again.page, `!!document.querySelector('.st-nav-item[data-page=arcade]')`), true,
    'the arcade is still listed after a restart');
});
