// The login window against the local account service: terms, sign-up, the unlock code, the
// start past the gate, wrong codes in the next run, the local screens and the panels.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  freePort, freshRoot, startProgram, pageByLabel, evaluate, waitFor, cleanup,
} from './harness.mjs';
import { startAccountService } from './account-service.mjs';

function startShell(t, root, service, port) {
  const shell = startProgram('vyreshell', {
    root, port, env: { VYRE_ACCOUNT_URL: service.url, VYRE_UPDATE_BASE_URL: service.url },
  });
  t.after(() => shell.kill('SIGKILL'));
  return shell;
}

const screen = (page) => evaluate(page, `document.querySelector('.login-root')?.dataset.screen ?? ''`);
const text = (page) => evaluate(page, `document.querySelector('.login-root')?.innerText ?? ''`);

// Types into the input matched by selector as a user would (the page sees an input event).
const fill = (page, selector, value) => evaluate(page, `(() => {
  const el = document.querySelector(${JSON.stringify(selector)});
  if (!el) return false;
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(el, ${JSON.stringify(value)});
  el.dispatchEvent(new Event('input', { bubbles: true }));
  return true;
})()`);
const click = (page, label) => evaluate(page, `(() => {
  const b = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === ${JSON.stringify(label)} || b.title === ${JSON.stringify(label)});
  if (!b || b.disabled) return false;
  b.click();
  return true;
})()`);
const message = (page) => evaluate(page, `[...document.querySelectorAll('.login-message')].map((m) => m.textContent).join('')`);

async function waitScreen(page, name) {
  await waitFor(async () => (await screen(page)) === name, { what: `the ${name} screen`, timeout: 30000 });
}

async function enterCode(page, code) {
  await waitFor(async () => await evaluate(page, `!document.querySelector('.login-code-input')?.disabled && !document.querySelector('.login-code.wrong')`), { what: 'the code field idle' });
  assert.ok(await fill(page, '.login-code-input', code));
  assert.ok(await click(page, 'Unlock (Enter)'));
}

test('a new user signs up, chooses a code and the shell starts; the next run counts wrong codes', async (t) => {
  const root = freshRoot();
  t.after(() => cleanup(root));
  const service = await startAccountService(t, root);
  const port = await freePort();
  let shell = startShell(t, root, service, port);
  let page = await pageByLabel(port, 'login');

  await waitScreen(page, 'terms');
  assert.match(await text(page), /Terms & Conditions/);
  assert.ok(await click(page, 'I accept'));
  await waitScreen(page, 'signIn');

  await fill(page, 'input[name=email]', 'ann@example.com');
  await fill(page, 'input[name=password]', 'wrong-password');
  assert.ok(await click(page, 'Sign in'));
  await waitFor(async () => (await message(page)) === 'Wrong email or password.', { what: 'the refusal' });

  assert.ok(await click(page, 'Create account'));
  await fill(page, 'input[name=email]', 'ann@example.com');
  await fill(page, 'input[name=name]', 'Ann');
  await fill(page, 'input[name=password]', 'secret-pw');
  assert.ok(await evaluate(page, `(document.querySelector('form.login-signin').requestSubmit(), true)`));
  await waitScreen(page, 'chooseCode');
  assert.match(service.output, /signed up ann@example.com/);

  await fill(page, 'input[name=code]', '12a34');
  await fill(page, 'input[name=repeat]', '1234');
  assert.equal(await evaluate(page, `document.querySelector('input[name=code]').value`), '1234');
  assert.ok(await click(page, 'Set code & continue'));
  // Past the gate: the login window goes and the bar comes.
  await pageByLabel(port, 'bar', { timeout: 45000 });
  await page.close().catch(() => {});
  shell.kill('SIGKILL');
  await shell.exited;

  // The next run asks for the code; wrong codes count down, the tenth signs out.
  const port2 = await freePort();
  shell = startShell(t, root, service, port2);
  page = await pageByLabel(port2, 'login');
  t.after(() => page.close());
  await waitScreen(page, 'enterCode');
  assert.match(await text(page), /Ann · Enter PIN/);
  assert.equal(await click(page, 'Unlock (Enter)'), false);  // nothing typed
  for (let i = 1; i <= 7; i += 1) {
    await enterCode(page, '0000');
    await waitFor(async () => /Wrong code/.test(await message(page)), { what: `wrong code ${i}` });
  }
  assert.equal(await message(page), "Wrong code. 3 tries left before you'll need your email and password.");
  for (let i = 8; i <= 10; i += 1) {
    await enterCode(page, '0000');
    if (i < 10) await waitFor(async () => new RegExp(`${10 - i} tr`).test(await message(page)), { what: `wrong code ${i}` });
  }
  await waitScreen(page, 'signIn');
  assert.equal(await message(page), 'Too many wrong codes. Sign in with your email and password.');
});

// Every account_state call answered with a refusal, as when the account can't be had.
const k_refuse_account_state = `(() => {
  let signal = null;
  const hook = () => {
    const t = globalThis.qt && globalThis.qt.webChannelTransport;
    if (!t) return false;
    if (t.__refusing) return true;
    const send = t.send.bind(t);
    t.__refusing = true;
    t.send = (text) => {
      const m = JSON.parse(text);
      if (m.type === 7 && m.object === 'bridge') signal = m.signal;
      if (m.type === 6 && m.object === 'bridge' && Array.isArray(m.args) && m.args[1] === 'account_state') {
        const answer = JSON.stringify({ id: m.args[0], ok: false, error: 'refused by the test' });
        setTimeout(() => t.onmessage({ data: JSON.stringify({ type: 1, object: 'bridge', signal, args: [answer] }) }));
        return;
      }
      send(text);
    };
    return true;
  };
  if (!hook()) { const timer = setInterval(() => hook() && clearInterval(timer), 1); }
})()`;

test('without the account the local set-up and lock screens show', async (t) => {
  const root = freshRoot();
  t.after(() => cleanup(root));
  const service = await startAccountService(t, root);
  const port = await freePort();
  startShell(t, root, service, port);
  const page = await pageByLabel(port, 'login');
  t.after(() => page.close());
  await waitScreen(page, 'terms');
  assert.ok(await click(page, 'I accept'));
  await waitScreen(page, 'signIn');

  await page.Page.enable();
  await page.Page.addScriptToEvaluateOnNewDocument({ source: k_refuse_account_state });
  await page.Page.reload();
  await waitScreen(page, 'localSetup');
  assert.ok(await click(page, 'Continue'));
  await waitFor(async () => (await message(page)) === 'Please enter your name.', { what: 'the name check' });
  await fill(page, 'input[placeholder="Your name"]', 'Bo');
  assert.ok(await click(page, 'PasswordAsk for a password every time Vyreshell starts'));
  await fill(page, 'input[type=password]', 'abc');
  assert.ok(await click(page, 'Continue'));
  await waitFor(async () => (await message(page)) === 'Passwords need at least 4 characters.', { what: 'the password check' });
  assert.ok(await click(page, 'No passwordSwipe up or press a key to open Vyreshell'));
  assert.ok(await click(page, 'Continue'));
  await waitFor(async () => /Hello, Bo/.test(await text(page)), { what: 'the greeting' });

  // The lock screen of the profile just made, after the page is shown again.
  await page.Page.reload();
  await waitScreen(page, 'localLock');
  assert.match(await text(page), /Greetings, Bo|Hello, Bo/);
  assert.match(await text(page), /Swipe up or press any key/);
});

test('the enter-code screen shows the unbuilt neighbours empty and the power menu', async (t) => {
  const root = freshRoot();
  t.after(() => cleanup(root));
  const service = await startAccountService(t, root);
  const port = await freePort();
  startShell(t, root, service, port);
  const page = await pageByLabel(port, 'login');
  t.after(() => page.close());
  await waitScreen(page, 'terms');
  assert.ok(await click(page, 'I accept'));
  await waitScreen(page, 'signIn');
  assert.ok(await click(page, 'Create account'));
  await fill(page, 'input[name=email]', 'cy@example.com');
  await fill(page, 'input[name=password]', 'secret-pw');
  assert.ok(await evaluate(page, `(document.querySelector('form.login-signin').requestSubmit(), true)`));
  await waitScreen(page, 'chooseCode');
  await fill(page, 'input[name=code]', '4321');
  await fill(page, 'input[name=repeat]', '4322');
  assert.ok(await click(page, 'Set code & continue'));
  await waitFor(async () => (await message(page)) === "The two codes don't match.", { what: 'the mismatch' });
  // The code screens read the status again after a reload: the code is still to choose, so set one
  // through the command and reload into the enter-code screen.
  await evaluate(page, `import(document.querySelector('script[type=module]').src).then((m) => m.api.accountSetPin('4321'))`);
  await evaluate(page, `import(document.querySelector('script[type=module]').src).then((m) => m.api.accountSignOut())`);
  await page.Page.reload();
  await waitScreen(page, 'signIn');
  await fill(page, 'input[name=email]', 'cy@example.com');
  await fill(page, 'input[name=password]', 'secret-pw');
  assert.ok(await click(page, 'Sign in'));
  await waitScreen(page, 'chooseCode');
  await fill(page, 'input[name=code]', '4321');
  await fill(page, 'input[name=repeat]', '4321');
  await evaluate(page, `import(document.querySelector('script[type=module]').src).then((m) => m.api.accountSetPin('4321'))`);
  await page.Page.reload();
  await waitScreen(page, 'enterCode');
  const shown = await text(page);
  assert.match(shown, /Weather shows here once your city is set\./);
  assert.match(shown, /No notifications/);
  assert.match(shown, /Nothing playing/);
  assert.match(shown, /cy · Enter PIN/);
  assert.ok(await click(page, 'Power'));
  assert.deepEqual(
    await evaluate(page, `[...document.querySelectorAll('.login-power-menu button')].map((b) => b.textContent)`),
    ['Sleep', 'Restart', 'Shut down'],
  );
});
