// The Account page's second section: the online account's unlock code, or the
// local profile's password without it.

import { useState } from 'preact/hooks';
import { api, errorText } from '../../../lib/api.js';
import { Notice, Row } from '../../../lib/ui.js';
import { codeDigits, newCodeProblem } from '../../loginModel.js';
import { AccountDesc, useAccountTab } from '../accountHooks.js';
import { reloadAccount, reloadProfile, unlockCodeDesc } from '../accountTab.js';

export const desc = () => <AccountDesc text={unlockCodeDesc} />;

function Code() {
  const [code, setCode] = useState('');
  const [repeat, setRepeat] = useState('');
  const [busy, setBusy] = useState(false);
  const [note, setNote] = useState(null);
  const update = async () => {
    setNote(null);
    const problem = newCodeProblem(code, repeat);
    if (problem) {
      setNote({ kind: 'error', text: problem });
      return;
    }
    setBusy(true);
    try {
      await api.accountSetPin(code);
      setCode('');
      setRepeat('');
      setNote({ kind: 'ok', text: 'Unlock code updated.' });
      await reloadAccount();
    } catch (e) {
      setNote({ kind: 'error', text: errorText(e) });
    } finally {
      setBusy(false);
    }
  };
  return (
    <div>
      <Row label="New code">
        <input class="acct-field" type="password" inputMode="numeric" name="new-code" value={code} onInput={(e) => setCode(codeDigits(e.currentTarget.value))} />
      </Row>
      <Row label="Repeat code">
        <input class="acct-field" type="password" inputMode="numeric" name="repeat-code" value={repeat} onInput={(e) => setRepeat(codeDigits(e.currentTarget.value))} />
      </Row>
      <Row label="">
        <button type="button" class="btn small" disabled={busy || !code} onClick={update}>
          Update code
        </button>
      </Row>
      {note && <Notice kind={note.kind}>{note.text}</Notice>}
    </div>
  );
}

function Password({ profile }) {
  const has = profile.mode === 'password';
  const [current, setCurrent] = useState('');
  const [next, setNext] = useState('');
  const [repeat, setRepeat] = useState('');
  const [note, setNote] = useState(null);
  const run = async (work, ok) => {
    setNote(null);
    try {
      await work();
      setNote({ kind: 'ok', text: ok });
      setCurrent('');
      setNext('');
      setRepeat('');
      await reloadProfile();
    } catch (e) {
      setNote({ kind: 'error', text: errorText(e) });
    }
  };
  const save = () => {
    if ([...next].length < 4) return setNote({ kind: 'error', text: 'Passwords need at least 4 characters.' });
    if (next !== repeat) return setNote({ kind: 'error', text: "The two passwords don't match." });
    return run(() => api.profileSetPassword(has ? current : null, next), 'Password saved.');
  };
  return (
    <div>
      <h3 class="acct-sub">{has ? 'Change or remove the password' : 'Add a password'}</h3>
      {has && (
        <Row label="Current password">
          <input class="acct-field" type="password" value={current} onInput={(e) => setCurrent(e.currentTarget.value)} />
        </Row>
      )}
      <Row label="New password">
        <input class="acct-field" type="password" value={next} onInput={(e) => setNext(e.currentTarget.value)} />
      </Row>
      <Row label="Repeat new password">
        <input class="acct-field" type="password" value={repeat} onInput={(e) => setRepeat(e.currentTarget.value)} />
      </Row>
      <Row label="">
        <button type="button" class="btn small" disabled={!next} onClick={save}>
          {has ? 'Change password' : 'Set password'}
        </button>
        {has && (
          <button
            type="button"
            class="btn small"
            disabled={!current}
            onClick={() => run(() => api.profileSetPassword(current, null), 'Password removed: swipe up or press a key to sign in.')}
          >
            Remove password
          </button>
        )}
      </Row>
      {note && <Notice kind={note.kind}>{note.text}</Notice>}
    </div>
  );
}

export default function UnlockCode() {
  const { profile, account } = useAccountTab();
  if (!profile || !account) return null;
  if (account.enabled) return <Code />;
  if (!profile.exists) return null;
  return <Password profile={profile} />;
}
