// The Account page's first section: the online account's picture, name, e-mail
// and sign-out, or the local profile's name and sign-in screen without it.

import { useEffect, useState } from 'preact/hooks';
import { api, chooseFile, errorText } from '../../../lib/api.js';
import { Notice, Row, Toggle } from '../../../lib/ui.js';
import { AccountDesc, useAccountTab } from '../accountHooks.js';
import { displayNameSavable, nextGreeting, reloadAccount, reloadProfile, yourAccountDesc } from '../accountTab.js';

export const desc = () => <AccountDesc text={yourAccountDesc} />;

const k_circle = {
  display: 'inline-grid',
  placeItems: 'center',
  width: '48px',
  height: '48px',
  borderRadius: '50%',
  overflow: 'hidden',
  background: 'rgba(var(--ink-rgb), .08)',
  marginRight: '10px',
};
const k_fill = { width: '100%', height: '100%', objectFit: 'cover' };

function OnlineAccount({ account }) {
  const [name, setName] = useState(account.displayName);
  const [busy, setBusy] = useState(false);
  const [note, setNote] = useState(null);
  useEffect(() => setName(account.displayName), [account.displayName]);
  const run = async (work, ok) => {
    setBusy(true);
    setNote(null);
    try {
      await work();
      setNote({ kind: 'ok', text: ok });
      await reloadAccount();
    } catch (e) {
      setNote({ kind: 'error', text: errorText(e) });
    } finally {
      setBusy(false);
    }
  };
  const changePicture = async () => {
    const path = await chooseFile({
      filters: [{ name: 'Image', extensions: ['png', 'jpg', 'jpeg', 'webp', 'bmp', 'gif'] }],
    }).catch(() => null);
    if (path) run(() => api.accountSetAvatar(path), 'Picture updated.');
  };
  return (
    <div>
      <Row label="Profile picture" desc="Shown on the sign-in screen and here in Settings.">
        <span class="acct-picture" style={k_circle}>
          {account.avatarUrl ? <img src={account.avatarUrl} alt="" style={k_fill} /> : '🙂'}
        </span>
        <button type="button" class="btn small" disabled={busy} onClick={changePicture}>
          Change picture
        </button>
      </Row>
      <Row label="Display name">
        <input class="acct-field" name="display-name" maxLength={40} value={name} onInput={(e) => setName(e.currentTarget.value)} />
        <button
          type="button"
          class="btn small"
          disabled={!displayNameSavable(name, account.displayName, busy)}
          onClick={() => run(() => api.accountSetDisplayName(name.trim()), 'Name saved.')}
        >
          Save
        </button>
      </Row>
      <Row label="Email" desc="Sign-in and password recovery use this.">
        <input class="acct-field" value={account.email} readOnly />
      </Row>
      <Row label="Sign out">
        <button
          type="button"
          class="btn small"
          disabled={busy}
          onClick={() => run(() => api.accountSignOut(), "Signed out. You'll sign in again next time Vyreshell starts.")}
        >
          Sign out
        </button>
      </Row>
      {note && <Notice kind={note.kind}>{note.text}</Notice>}
    </div>
  );
}

function LocalProfile({ profile, settings }) {
  const [name, setName] = useState(profile.name);
  const [note, setNote] = useState(null);
  const [layout, setLayout] = useState(settings?.loginLayout || 'minimal');
  const run = async (work, ok) => {
    setNote(null);
    try {
      await work();
      if (ok) setNote({ kind: 'ok', text: ok });
      await reloadProfile();
    } catch (e) {
      setNote({ kind: 'error', text: errorText(e) });
    }
  };
  const chooseLayout = async (value) => {
    setLayout(value);
    try {
      const s = await api.getSettings();
      await api.saveSettings({ ...s, loginLayout: value });
    } catch (e) {
      setNote({ kind: 'error', text: errorText(e) });
    }
  };
  const trimmed = name.trim();
  return (
    <div>
      <Row label="Name" desc={nextGreeting(profile)}>
        <input class="acct-field" maxLength={32} value={name} onInput={(e) => setName(e.currentTarget.value)} />
        <button
          type="button"
          class="btn small"
          disabled={!trimmed || trimmed === profile.name}
          onClick={() => run(() => api.profileSetName(name), 'Name saved.')}
        >
          Save
        </button>
      </Row>
      <Row label="Show the sign-in screen on start" desc="Off: Vyreshell starts straight away and shows the greeting in the bar for 3 seconds.">
        <Toggle
          value={profile.showLogin}
          onChange={(on) =>
            run(
              () => api.profileSetShowLogin(on),
              on ? 'The sign-in screen will show on start.' : 'Vyreshell will start without the sign-in screen.',
            )
          }
        />
      </Row>
      <Row label="Sign-in style" desc={profile.mode === 'password' ? 'Password' : 'No password: swipe up or press any key'} />
      <Row label="Sign-in screen layout" desc="Dashboard adds weather, system tiles, your picture and what's playing.">
        <span class="acct-choice">
          {[
            ['minimal', 'Minimal'],
            ['dashboard', 'Dashboard'],
          ].map(([value, label]) => (
            <button type="button" class={`btn small${layout === value ? ' on' : ''}`} onClick={() => chooseLayout(value)}>
              {label}
            </button>
          ))}
        </span>
      </Row>
      {note && <Notice kind={note.kind}>{note.text}</Notice>}
    </div>
  );
}

export default function YourAccount({ settings }) {
  const { profile, account } = useAccountTab();
  if (!profile || !account) return null;
  if (account.enabled) return <OnlineAccount account={account} />;
  if (!profile.exists) return null;
  return <LocalProfile profile={profile} settings={settings} />;
}
