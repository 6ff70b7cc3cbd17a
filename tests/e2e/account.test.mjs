// The Account page of the settings window against the local account service: the name and the
// picture reaching the window's header, the unlock code's checks, and deletion.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { freePort, freshRoot, startProgram, pageByLabel, evaluate, waitFor, cleanup } from './harness.mjs';
import { startAccountService } from './account-service.mjs';

const entry = `import(document.querySelector('script[type=module]').src)`;
// A 2 x 1 PNG: one red and one blue pixel.
const k_png = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAYAAAD0In+KAAAADklEQVR4nGP4z8AAQv8BD/kD/YURmXYAAAAASUVORK5CYII=',
  'base64',
);

const sectionText = (page, title) =>
  evaluate(page, `document.querySelector('.section[data-title=${JSON.stringify(title)}]')?.innerText ?? ''`);
const inSection = (page, title, script) =>
  evaluate(page, `(() => { const s = document.querySelector('.section[data-title=${JSON.stringify(title)}]'); if (!s) return null; ${script} })()`);
const fill = (page, title, selector, value) => inSection(page, title, `
  const el = s.querySelector(${JSON.stringify(selector)});
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(el, ${JSON.stringify(value)});
  el.dispatchEvent(new Event('input', { bubbles: true }));
  return true;`);
const press = (page, title, label) => inSection(page, title, `
  const b = [...s.querySelectorAll('button')].find((b) => b.textContent.trim() === ${JSON.stringify(label)});
  if (!b || b.disabled) return false;
  b.click();
  return true;`);

test('the Account page renames, changes the picture, checks codes and deletes the account', async (t) => {
  const root = freshRoot();
  t.after(() => cleanup(root));
  const service = await startAccountService(t, root);
  const dialogs = join(root, 'dialogs');
  mkdirSync(dialogs, { recursive: true });
  const picture = join(root, 'me.png');
  writeFileSync(picture, k_png);
  writeFileSync(join(dialogs, 'answers.jsonl'), JSON.stringify({ open: [picture] }) + '\n');

  const port = await freePort();
  const shell = startProgram('vyreshell', {
    root, port, env: { VYRE_ACCOUNT_URL: service.url, VYRE_TEST_DIALOGS: dialogs },
  });
  t.after(() => shell.kill('SIGKILL'));
  const login = await pageByLabel(port, 'login');
  t.after(() => login.close());
  await evaluate(login, `${entry}.then((m) => m.api.accountSignUp('eve@example.com', 'secret-pw', 'Eve'))`);
  await evaluate(login, `${entry}.then((m) => m.api.accountSetPin('1357'))`);
  await evaluate(login, `${entry}.then((m) => m.api.openSettings('account'))`);
  const page = await pageByLabel(port, 'settings');
  t.after(() => page.close());
  await waitFor(() => evaluate(page, `[...document.querySelectorAll('.section input')].some((i) => i.value === 'eve@example.com')`), { what: 'the account section' });

  // On this first opening the descriptions are those of the online account, and the fields are
  // drawn like the window's other fields, not in the engine's own look.
  const descOf = (title) => evaluate(page, `document.querySelector('.section[data-title=${JSON.stringify(title)}] .section-head p')?.textContent ?? ''`);
  await waitFor(async () => (await descOf('Your account')) === 'Signed in to your Vyreshell account — the same one works on the website.',
    { what: 'the account description' });
  assert.equal(await descOf('Unlock code'), 'The 4–10 digit code you enter each time Vyreshell starts.');
  const looks = await evaluate(page, `(() => {
    const body = getComputedStyle(document.body).fontFamily;
    return [...document.querySelectorAll('.acct-field')].map((f) => {
      const c = getComputedStyle(f);
      return c.borderTopStyle === 'solid' && c.fontFamily === body && parseFloat(c.borderTopLeftRadius) > 0;
    });
  })()`);
  assert.ok(looks.length >= 4 && looks.every(Boolean), `styled fields: ${JSON.stringify(looks)}`);

  // The name: spaces only can't be saved; a new one reaches the header.
  await fill(page, 'Your account', 'input[name="display-name"]', '   ');
  assert.equal(await press(page, 'Your account', 'Save'), false);
  await fill(page, 'Your account', 'input[name="display-name"]', 'Eve Adams');
  assert.ok(await press(page, 'Your account', 'Save'));
  await waitFor(async () => /Name saved\./.test(await sectionText(page, 'Your account')), { what: 'the name note' });
  await waitFor(async () => (await evaluate(page, `document.querySelector('.st-user b')?.textContent`)) === 'Eve Adams', { what: 'the header name' });

  // The picture through the dialog, uploaded and shown in the header.
  assert.ok(await press(page, 'Your account', 'Change picture'));
  await waitFor(async () => /Picture updated\./.test(await sectionText(page, 'Your account')), { what: 'the picture note' });
  await waitFor(async () => ((await evaluate(page, `document.querySelector('.st-user img')?.src ?? ''`)) || '').startsWith(`${service.url}/storage/v1/object/public/avatars/`), { what: 'the header picture' });
  const asked = JSON.parse(readFileSync(join(dialogs, 'asked.jsonl'), 'utf8').trim().split('\n')[0]);
  assert.deepEqual(asked.filters, [{ name: 'Image', extensions: ['png', 'jpg', 'jpeg', 'webp', 'bmp', 'gif'] }]);

  // The unlock code's checks, then a new code.
  await fill(page, 'Unlock code', 'input[name="new-code"]', '123');
  await fill(page, 'Unlock code', 'input[name="repeat-code"]', '123');
  assert.ok(await press(page, 'Unlock code', 'Update code'));
  await waitFor(async () => /Your code must be 4 to 10 digits\./.test(await sectionText(page, 'Unlock code')), { what: 'the length check' });
  await fill(page, 'Unlock code', 'input[name="new-code"]', '2468');
  await fill(page, 'Unlock code', 'input[name="repeat-code"]', '2460');
  assert.ok(await press(page, 'Unlock code', 'Update code'));
  await waitFor(async () => /The two codes don't match\./.test(await sectionText(page, 'Unlock code')), { what: 'the repeat check' });
  await fill(page, 'Unlock code', 'input[name="repeat-code"]', '2468');
  assert.ok(await press(page, 'Unlock code', 'Update code'));
  await waitFor(async () => /Unlock code updated\./.test(await sectionText(page, 'Unlock code')), { what: 'the code note' });

  // Deletion needs the word, then the account is gone at the service too.
  assert.equal(await press(page, 'Account', 'Delete my account and data'), false);
  await fill(page, 'Account', 'input[name="delete-confirm"]', 'DELETE');
  assert.ok(await press(page, 'Account', 'Delete my account and data'));
  await waitFor(async () => /Your account and its data are deleted\./.test(await sectionText(page, 'Account')), { what: 'the deletion note' });
  assert.match(service.output, /deleted the account of eve@example\.com/);
  const state = await evaluate(login, `${entry}.then((m) => m.api.accountState())`);
  assert.equal(state.signedIn, false);
});
