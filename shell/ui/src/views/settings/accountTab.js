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
