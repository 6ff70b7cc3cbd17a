// The Account page's sections on a recording bridge: what they send and show.
import assert from 'node:assert/strict';
import { after, test } from 'node:test';
import { h, render } from 'preact';
import { act } from 'preact/test-utils';
import { fakeBridge, settle } from './fakes.mjs';
import { bundleViews, installDom, src } from './dom.mjs';

const { document, window, mount } = installDom();

const { YourAccount, yourAccountDesc, UnlockCode, unlockCodeDesc, Account, Section, nextGreeting, setBridge } = await bundleViews(`export { default as YourAccount, desc as yourAccountDesc } from ${src('views/settings/sections/yourAccount.jsx')};
      export { default as UnlockCode, desc as unlockCodeDesc } from ${src('views/settings/sections/unlockCode.jsx')};
      export { Section } from ${src('lib/ui.js')};
      export { default as Account } from ${src('views/settings/sections/account.jsx')};
      export { nextGreeting } from ${src('views/settings/accountTab.js')};
      export { setBridge } from ${src('lib/bridge.js')};`);

async function flush() {
  await act(async () => {
    for (let i = 0; i < 8; i += 1) await settle();
  });
}

const signedIn = { enabled: true, signedIn: true, email: 'ann@example.com', displayName: 'Ann', avatarUrl: '', hasPin: true, pinTriesLeft: 10 };
const profile = { exists: true, name: 'Ann', mode: 'password', greeting: 'Hello, Ann', showLogin: true, looksShown: false, cooldown: 0 };

async function show(Section, answer) {
  const bridge = fakeBridge({ label: 'settings', answer });
  setBridge(bridge);
  await act(() => render(h(Section, { settings: { loginLayout: '' }, set() {}, setMany() {}, status: '', go() {} }), mount));
  await flush();
  return bridge;
}

function type(selector, value) {
  const el = mount.querySelector(selector);
  el.value = value;
  el.dispatchEvent(new window.Event('input', { bubbles: true }));
}

const button = (label) => [...mount.querySelectorAll('button')].find((b) => b.textContent.trim() === label);

test('the account section saves a real new name only and changes the picture through the dialog', async (t) => {
  t.after(() => render(null, mount));
  const bridge = await show(YourAccount, (name) => {
    if (name === 'account_state') return signedIn;
    if (name === 'profile_view') return profile;
    if (name === 'dialog:open') return ['/home/ann/me.webp'];
    if (name === 'account_set_avatar') return 'http://127.0.0.1:1/storage/v1/object/public/avatars/u1.png?v=1';
    return null;
  });
  assert.ok([...mount.querySelectorAll('input')].some((i) => i.value === 'ann@example.com'));
  type('input[name="display-name"]', '   ');
  await flush();
  assert.equal(button('Save').disabled, true);
  type('input[name="display-name"]', 'Ann B');
  await flush();
  assert.equal(button('Save').disabled, false);
  await act(() => button('Change picture').click());
  await flush();
  const dialog = bridge.calls.find((c) => c.name === 'dialog:open');
  assert.deepEqual(dialog.args.filters, [{ name: 'Image', extensions: ['png', 'jpg', 'jpeg', 'webp', 'bmp', 'gif'] }]);
  assert.deepEqual(bridge.calls.find((c) => c.name === 'account_set_avatar').args, { path: '/home/ann/me.webp' });
  assert.match(mount.textContent, /Picture updated\./);
});

test('the unlock code is checked before any command and keeps ten digits', async (t) => {
  t.after(() => render(null, mount));
  const bridge = await show(UnlockCode, (name) => (name === 'account_state' ? signedIn : name === 'profile_view' ? profile : null));
  type('input[name="new-code"]', '12345678901a');
  await flush();
  assert.equal(mount.querySelector('input[name="new-code"]').value, '1234567890');
  type('input[name="new-code"]', '123');
  type('input[name="repeat-code"]', '123');
  await flush();
  await act(() => button('Update code').click());
  await flush();
  assert.match(mount.textContent, /Your code must be 4 to 10 digits\./);
  assert.equal(bridge.calls.some((c) => c.name === 'account_set_pin'), false);
  type('input[name="new-code"]', '2468');
  type('input[name="repeat-code"]', '2468');
  await flush();
  await act(() => button('Update code').click());
  await flush();
  assert.deepEqual(bridge.calls.find((c) => c.name === 'account_set_pin').args, { pin: '2468' });
  assert.match(mount.textContent, /Unlock code updated\./);
});

test('without the account the local profile shows: the next greeting and the password', async (t) => {
  t.after(() => render(null, mount));
  assert.equal(nextGreeting({ greeting: 'Hello, Ann', name: 'Ann' }), 'Next greeting: "Greetings, Ann"');
  assert.equal(nextGreeting({ greeting: 'Greetings, Ann', name: 'Annie' }), 'Next greeting: "Hello, Annie"');
  const answer = (name) => {
    if (name === 'account_state') throw 'refused';
    if (name === 'profile_view') return profile;
    if (name === 'profile_set_password') throw 'The current password is wrong.';
    return null;
  };
  await show(UnlockCode, answer);
  assert.equal(button('Remove password').disabled, true);
  const fields = mount.querySelectorAll('input[type="password"]');
  fields[0].value = 'nope';
  fields[0].dispatchEvent(new window.Event('input', { bubbles: true }));
  await flush();
  await act(() => button('Remove password').click());
  await flush();
  assert.match(mount.textContent, /The current password is wrong\./);
});

test('with neither account nor profile only the note shows', async (t) => {
  t.after(() => render(null, mount));
  const answer = (name) => {
    if (name === 'account_state') throw 'refused';
    if (name === 'profile_view') return { ...profile, exists: false };
    return null;
  };
  await show(Account, answer);
  assert.match(mount.textContent, /No profile yet: it is created on the sign-in screen the next time Vyreshell starts\./);
  render(null, mount);
  await show(YourAccount, answer);
  assert.equal(mount.textContent, '');
});

// The two sections as the settings page draws them: each under its title and description.
function AccountPage(props) {
  return h(
    'div',
    null,
    h(Section, { title: 'Your account', desc: yourAccountDesc(props) }, h(YourAccount, props)),
    h(Section, { title: 'Unlock code', desc: unlockCodeDesc(props) }, h(UnlockCode, props)),
  );
}
const descOf = (title) => mount.querySelector(`.section[data-title="${title}"] .section-head p`)?.textContent ?? '';

test('the section descriptions follow the account once its status answers', async (t) => {
  t.after(() => render(null, mount));
  const local = (name) => {
    if (name === 'account_state') throw 'refused';
    return name === 'profile_view' ? profile : null;
  };
  await show(AccountPage, local);
  assert.match(descOf('Your account'), /^Vyreshell greets you by name/);
  assert.match(descOf('Unlock code'), /^Stored only as an Argon2id hash/);

  // Opened again, the page starts from what it knew and must follow the new answer, not keep it.
  render(null, mount);
  await show(AccountPage, (name) => (name === 'account_state' ? signedIn : name === 'profile_view' ? profile : null));
  assert.equal(descOf('Your account'), 'Signed in to your Vyreshell account — the same one works on the website.');
  assert.equal(descOf('Unlock code'), 'The 4–10 digit code you enter each time Vyreshell starts.');
});
