// The Home tab's "Move to another PC" section end to end: a cancelled save, an import whose
// settings reach the page through settings://changed, a save that packs the imported wallpaper, a
// file that is no backup, and both buttons held while either runs. The scripted dialogs record
// the folder, the default name and the filters the page asked for. With VYRE_SCREENSHOT_DIR set,
// a picture of the section.
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { dataFolder, evaluate, openSeededShell, screenshot, waitFor } from './harness.mjs';

const k_wait = { timeout: Number(process.env.VYRE_BACKUP_WAIT_MS ?? 60000) };
const k_section = '.section[data-title="Move to another PC"]';
// A 1 x 1 PNG.
const k_png = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==';

const notice = (page) => evaluate(page, `document.querySelector('${k_section} .notice')?.textContent ?? ''`);
const disabledStates = (page) => evaluate(page, `window.__backupStates ?? []`);

// Clicks a button of the section while a watcher notes the two buttons' disabled flags at every
// change, so the busy state is seen however quickly the work ends.
const press = (page, label) => evaluate(page, `(() => {
  const s = document.querySelector('${k_section}');
  const buttons = [...s.querySelectorAll('button')];
  window.__backupStates = [];
  window.__backupWatch?.disconnect();
  window.__backupWatch = new MutationObserver(() =>
    window.__backupStates.push(buttons.map((b) => b.disabled)));
  buttons.forEach((b) => window.__backupWatch.observe(b, { attributes: true }));
  const b = buttons.find((b) => b.textContent.trim() === ${JSON.stringify(label)});
  if (!b || b.disabled) return false;
  b.click();
  return true;
})()`);

async function outcome(page, label, want) {
  const before = await notice(page);
  assert.ok(await press(page, label), `${label} pressed`);
  let text = '';
  await waitFor(async () => {
    text = await notice(page);
    const idle = await evaluate(page, `[...document.querySelectorAll('${k_section} button')].every((b) => !b.disabled)`);
    return idle && text !== before && (typeof want === 'string' ? text === want : want.test(text));
  }, { ...k_wait, what: `${label}: ${want}` }).catch((e) => {
    throw new Error(`${e.message}; shown: ${text}`);
  });
  assert.ok((await disabledStates(page)).some((s) => s.every(Boolean)), 'both buttons held while it ran');
  return text;
}

test('the Home tab saves and imports backups', async (t) => {
  const s = await openSeededShell(t);
  await s.call(s.login, "openSettings('home')");
  const page = await s.open('settings');
  await waitFor(() => evaluate(page, `!!document.querySelector('${k_section} button')`), { ...k_wait, what: 'the section' });
  const buttons = await evaluate(page, `[...document.querySelectorAll('${k_section} button')].map((b) => [b.textContent.trim(), b.classList.contains('primary')])`);
  assert.deepEqual(buttons, [['Import backup…', false], ['Save backup…', true]]);

  // No answer scripted: the save dialog is cancelled.
  await outcome(page, 'Save backup…', 'Nothing saved.');

  // An import: a look, an accent colour and a packed wallpaper.
  const documents = join(s.root, 'Users', 'vyre', 'Documents');
  const file = join(s.dialogs, 'laptop.vyrebackup.json');
  const settings = { ...s.settingsFile(), tutorialDone: true };
  settings.theme = { ...settings.theme, accent: '#ff5500' };
  writeFileSync(file, JSON.stringify({
    app: '0.3.20', format: 'vyreshell-backup', version: 1, settings,
    looks: [{ id: 'user-1', name: 'Harbour', theme: { accent: '#2ec4b6', background: '#0b1314', foreground: '#d9f2ef' } }],
    wallpaper: { name: 'harbour.png', data: k_png },
  }));
  s.answer({ open: [file] });
  await outcome(page, 'Import backup…',
    "Imported: settings, 1 looks and the wallpaper. Your previous setup is saved in Vyreshell's state folder as before-import.vyrebackup.json.");
  let accent = '';
  await waitFor(async () => (accent = await evaluate(page, `document.documentElement.style.getPropertyValue('--accent').trim()`)) === '#ff5500',
    { ...k_wait, what: 'the imported accent on the page' }).catch((e) => {
    throw new Error(`${e.message}: shown ${accent}, stored ${s.settingsFile().theme?.accent}`);
  });
  assert.ok(existsSync(join(dataFolder(s.root), 'state', 'before-import.vyrebackup.json')));
  assert.equal(s.settingsFile().theme.wallpaper.path, join(dataFolder(s.root), 'wallpapers', 'imported-harbour.png'));

  // A save packs the imported wallpaper and the one own look.
  const out = join(s.dialogs, 'saved.json');
  s.answer({ save: out });
  await outcome(page, 'Save backup…', `Saved ${out}: settings, 1 of your looks and your wallpaper.`);
  const saved = JSON.parse(readFileSync(out, 'utf8'));
  assert.equal(saved.wallpaper.data, k_png);
  assert.equal(saved.settings.theme.accent, '#ff5500');

  // A file that is no backup shows why.
  const bad = join(s.dialogs, 'bad.json');
  writeFileSync(bad, '[1, 2]');
  s.answer({ open: [bad] });
  await outcome(page, 'Import backup…', "That isn't a Vyreshell backup file.");
  await evaluate(page, `document.querySelector('${k_section}').scrollIntoView({ block: 'center' })`);
  await screenshot(page, 'settings-home-backup.png');

  const asked = readFileSync(join(s.dialogs, 'asked.jsonl'), 'utf8').trim().split('\n').map((l) => JSON.parse(l));
  const filters = [{ name: 'Vyreshell backup', extensions: ['json'] }];
  assert.deepEqual(asked.map((a) => [a.kind, a.defaultPath, a.filters, a.multiple]), [
    ['save', join(documents, 'vyreshell.vyrebackup.json'), filters, false],
    ['open', documents, filters, false],
    ['save', join(documents, 'vyreshell.vyrebackup.json'), filters, false],
    ['open', documents, filters, false],
  ]);
});
