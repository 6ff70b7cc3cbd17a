// The login window against the local account service: terms, sign-up, the unlock code, the
// start past the gate, wrong codes in the next run, the local screens and the panels.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  freePort, freshRoot, startProgram, pageByLabel, evaluate, waitFor, cleanup,
  fillInput, loginScreen, screenshot, k_page_call_of,
} from './harness.mjs';
import { startAccountService } from './account-service.mjs';

function startShell(t, root, service, port) {
  const shell = startProgram('vyreshell', {
    root, port, env: { VYRE_ACCOUNT_URL: service.url, VYRE_UPDATE_BASE_URL: service.url },
  });
  t.after(() => shell.kill('SIGKILL'));
  return shell;
}

const screen = loginScreen;
const text = (page) => evaluate(page, `document.querySelector('.login-root')?.innerText ?? ''`);

const fill = fillInput;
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

  // The reset form asks for a new password with an empty field, not the one just tried.
  assert.ok(await click(page, 'Forgot your password?'));
  await fill(page, 'input[name=email]', 'ann@example.com');
  assert.ok(await click(page, 'Email me a code'));
  await waitFor(async () => /We've emailed you a code/.test(await message(page)), { what: 'the reset form' });
  assert.equal(await evaluate(page, `document.querySelector('input[name=password]').value`), '');
  assert.ok(await click(page, 'Back to sign in'));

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

// Every call of the command answered with this error, as when the service refuses it.
const refuseScript = (command, error) => `(() => {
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
      const call = (${k_page_call_of})(m);
      if (call && call.name === ${JSON.stringify(command)}) {
        const answer = JSON.stringify({ id: call.id, ok: false, error: ${JSON.stringify(error)} });
        setTimeout(() => t.onmessage({ data: JSON.stringify({ type: 1, object: 'bridge', signal, args: [answer] }) }));
        return;
      }
      send(text);
    };
    return true;
  };
  if (!hook()) { const timer = setInterval(() => hook() && clearInterval(timer), 1); }
})()`;
const k_refuse_account_state = refuseScript('account_state', 'refused by the test');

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

// Which of the elements lie outside the window (or are missing), as texts.
const outsideWindow = (page, selectors) => evaluate(page, `(() => {
  const out = [];
  for (const sel of ${JSON.stringify(selectors)}) {
    const found = [...document.querySelectorAll(sel)];
    if (!found.length) out.push(sel + ' missing');
    for (const e of found) {
      const r = e.getBoundingClientRect();
      if (r.left < -0.5 || r.top < -0.5 || r.right > innerWidth + 0.5 || r.bottom > innerHeight + 0.5) {
        out.push(sel + ' at ' + [r.left, r.top, r.right, r.bottom].map(Math.round).join(','));
      }
    }
  }
  return out;
})()`);

test('long texts from the service stay inside the window: an error with one long word, a long name', async (t) => {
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

  // An error text holding a 325-character address is cut with an ellipsis and wraps inside the
  // card, its buttons in view.
  const address = `${'a'.repeat(313)}@example.com`;
  assert.equal(address.length, 325);
  await page.Page.enable();
  await page.Page.addScriptToEvaluateOnNewDocument({ source: refuseScript('account_sign_in', `No account is registered for ${address}.`) });
  await page.Page.reload();
  await waitScreen(page, 'signIn');
  await fill(page, 'input[name=email]', address);
  await fill(page, 'input[name=password]', 'secret-pw');
  assert.ok(await click(page, 'Sign in'));
  await waitFor(async () => (await message(page)).startsWith(`No account is registered for ${'a'.repeat(100)}`), { what: 'the long error text' });
  const cut = await message(page);
  assert.equal(Array.from(cut).length, 240);
  assert.ok(cut.endsWith('…'), cut);
  assert.deepEqual(await outsideWindow(page, ['.login-signin', '.login-message', '.login-buttons button']), []);
  const withinCard = await evaluate(page, `(() => {
    const card = document.querySelector('.login-signin').getBoundingClientRect();
    return [...document.querySelectorAll('.login-signin .login-message, .login-signin button')].every((e) => {
      const r = e.getBoundingClientRect();
      return r.left >= card.left - 0.5 && r.right <= card.right + 0.5;
    });
  })()`);
  assert.equal(withinCard, true, 'the message and the buttons lie within the card');

  // A two-word display name stands whole on the enter-code screen.
  await evaluate(page, `import(document.querySelector('script[type=module]').src).then((m) => m.api.accountSignUp('vi@example.com', 'secret-pw', 'Vivian Stone'))`);
  await evaluate(page, `import(document.querySelector('script[type=module]').src).then((m) => m.api.accountSetPin('1357'))`);
  await page.Page.reload();
  await waitScreen(page, 'enterCode');
  await waitFor(() => evaluate(page, `document.querySelector('.login-who-name')?.textContent === 'Vivian Stone'`), { what: 'the two-word name' });
  assert.equal(await evaluate(page, `(() => { const n = document.querySelector('.login-who-name'); return n.scrollWidth <= n.clientWidth; })()`), true,
    'the name is not cut');
  assert.equal(await evaluate(page, `document.querySelector('.login-who').innerText`), 'Vivian Stone · Enter PIN');
  await screenshot(page, 'login-enter-code.png');
  await evaluate(page, `import(document.querySelector('script[type=module]').src).then((m) => m.api.accountSignOut())`);

  // A 10,000-character display name is cut on the enter-code screen; the code field stays in view.
  const name = 'W'.repeat(10000);
  await evaluate(page, `import(document.querySelector('script[type=module]').src).then((m) => m.api.accountSignUp('wes@example.com', 'secret-pw', ${JSON.stringify(name)}))`);
  await evaluate(page, `import(document.querySelector('script[type=module]').src).then((m) => m.api.accountSetPin('2468'))`);
  await page.Page.reload();
  await waitScreen(page, 'enterCode');
  await waitFor(async () => (await evaluate(page, `document.querySelector('.login-who-name')?.textContent.length ?? 0`)) === 10000, { what: 'the long name' });
  assert.deepEqual(await outsideWindow(page, ['.login-panel', '.login-who', '.login-code', '.login-go', '.login-chips']), []);
  assert.equal(await evaluate(page, `(() => { const n = document.querySelector('.login-who-name'); return n.scrollWidth > n.clientWidth; })()`), true, 'the name is cut');
  assert.match(await evaluate(page, `document.querySelector('.login-who').innerText`), /^W+ · Enter PIN$/);
});
