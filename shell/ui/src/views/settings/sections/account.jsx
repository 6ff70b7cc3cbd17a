// The Account page's "Account" section: deleting the online account, and the
// privacy links; without an account or a profile, only the note that the
// profile is made at the next start.

import { useState } from 'preact/hooks';
import { api, errorText } from '../../../lib/api.js';
import { Notice, Row } from '../../../lib/ui.js';
import { useAccountTab } from '../accountHooks.js';
import { k_deleted_note, reloadAccount } from '../accountTab.js';

const k_links = [
  ['Privacy policy', 'https://vyre.app/privacy'],
  ['Terms', 'https://vyre.app/terms'],
  ['Support', 'https://vyre.app/support'],
];

function DeleteAccount() {
  const [confirm, setConfirm] = useState('');
  const [busy, setBusy] = useState(false);
  const [note, setNote] = useState(null);
  const remove = async () => {
    setBusy(true);
    setNote(null);
    try {
      await api.accountDelete();
      setConfirm('');
      setNote({ kind: 'ok', text: k_deleted_note });
      await reloadAccount();
    } catch (e) {
      setNote({ kind: 'error', text: errorText(e) });
    } finally {
      setBusy(false);
    }
  };
  return (
    <div>
      <h3 class="acct-sub">Delete my account and data</h3>
      <p class="muted">Your account, your profile picture and your support messages are deleted at once. This can't be undone.</p>
      <Row label="To confirm, type DELETE">
        <input class="acct-field" name="delete-confirm" spellcheck={false} value={confirm} onInput={(e) => setConfirm(e.currentTarget.value)} />
        <button type="button" class="btn small danger" disabled={busy || confirm.trim() !== 'DELETE'} onClick={remove}>
          Delete my account and data
        </button>
      </Row>
      {note && <Notice kind={note.kind}>{note.text}</Notice>}
    </div>
  );
}

function Privacy() {
  return (
    <div>
      <h3 class="acct-sub">Privacy &amp; your data</h3>
      <p class="muted">
        Your settings, looks and to-do list stay on this PC in %LOCALAPPDATA%\Vyreshell. Vyreshell sends no usage data or crash reports.
        Uninstalling and deleting that folder removes everything it stored here.
      </p>
      <div class="acct-links">
        {k_links.map(([label, url]) => (
          <button type="button" class="btn small" onClick={() => api.openUrl(url).catch(() => {})}>
            {label}
          </button>
        ))}
      </div>
    </div>
  );
}

export default function Account() {
  const { profile, account } = useAccountTab();
  if (!profile || !account) return null;
  if (!account.enabled && !profile.exists)
    return <Notice>No profile yet: it is created on the sign-in screen the next time Vyreshell starts.</Notice>;
  return (
    <div>
      {account.enabled && <DeleteAccount />}
      <Privacy />
    </div>
  );
}
