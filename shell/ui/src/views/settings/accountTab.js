// The Account page's shared state: the profile and the account status, loaded
// once for its four sections and read again after each change.

import { api } from '../../lib/api.js';
import { k_default_account } from '../loginModel.js';

let current = { profile: undefined, account: undefined };
const watchers = new Set();

function publish(next) {
  current = { ...current, ...next };
  for (const w of [...watchers]) w(current);
}

export function accountTabState() {
  return current;
}

export function watchAccountTab(fn) {
  watchers.add(fn);
  return () => watchers.delete(fn);
}

export function reloadAccount() {
  return api.accountState().then(
    (account) => publish({ account }),
    () => publish({ account: k_default_account }),
  );
}

export function reloadProfile() {
  return api.profile().then(
    (profile) => publish({ profile }),
    () => {},
  );
}

export function loadAccountTab() {
  return Promise.all([reloadProfile(), reloadAccount()]);
}

// The descriptions of the first two sections, for the state known so far: none before the
// account's status has come, since the local profile's text would be wrong for an online account.
export function yourAccountDesc({ account }) {
  if (!account) return '';
  if (account.enabled) return 'Signed in to your Vyreshell account — the same one works on the website.';
  return 'Vyreshell greets you by name and can ask for a password when it starts. This locks Vyreshell only, not Windows.';
}

export function unlockCodeDesc({ account, profile }) {
  if (!account) return '';
  if (account.enabled) return 'The 4–10 digit code you enter each time Vyreshell starts.';
  if (!profile?.exists) return '';
  return 'Stored only as an Argon2id hash; the password itself is never saved. Forgot it? Use “Forgot password?” on the sign-in screen (Windows Hello).';
}

// "Hello" greets next after "Greetings", and the other way round.
export function nextGreeting(profile) {
  const word = String(profile?.greeting ?? '').split(',')[0] === 'Hello' ? 'Greetings' : 'Hello';
  return `Next greeting: "${word}, ${profile?.name ?? ''}"`;
}

export function displayNameSavable(field, current, busy) {
  const trimmed = String(field ?? '').trim();
  return !busy && trimmed !== '' && field !== current;
}

export const k_deleted_note =
  "Your account and its data are deleted. Next time Vyreshell starts it will ask you to sign in or make a new account.";
