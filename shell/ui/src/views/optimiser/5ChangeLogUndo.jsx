// Change log & undo: every change the shell made to Windows, and putting them all back.

import { useEffect, useRef, useState } from 'preact/hooks';
import { api, errorText } from '../../lib/api.js';
import { changeText, errorNotice, isOpen, localTime, newestFirst, undoAllNotice } from '../../lib/optimiser.js';
import { Icon } from '../../lib/icons.js';
import { Notice } from '../../lib/ui.js';
import { Dialog } from './Dialog.jsx';

export const desc = (
  <>
    {'Everything Vyreshell changed, from '}
    <span class="mono">%LOCALAPPDATA%\Vyreshell\changes.json</span>
    {'.'}
  </>
);

export default function ChangeLogUndo() {
  const mounted = useRef(true);
  const [changes, setChanges] = useState([]);
  const [busy, setBusy] = useState(false);
  const [notice, setNotice] = useState(null);
  const [confirming, setConfirming] = useState(false);

  const load = () =>
    api.optChanges().then(
      (list) => mounted.current && setChanges(newestFirst(list)),
      (e) => mounted.current && setNotice(errorNotice(e)),
    );

  useEffect(() => {
    mounted.current = true;
    load();
    return () => {
      mounted.current = false;
    };
  }, []);

  const open = changes.filter(isOpen);
  const special = (what) => api.openSpecial(what).catch((e) => mounted.current && setNotice(errorNotice(e)));

  const undoAll = () => {
    setBusy(true);
    api.optUndoAll().then(
      (answer) => {
        if (!mounted.current) return;
        setNotice(undoAllNotice(answer));
      },
      (e) => mounted.current && setNotice({ kind: 'error', text: errorText(e) }),
    ).finally(() => {
      if (!mounted.current) return;
      setBusy(false);
      setConfirming(false);
      api.optChanges().then((list) => mounted.current && setChanges(newestFirst(list)), () => {});
    });
  };

  return (
    <div class="opt-sec opt-changes">
      <div class="opt-actions">
        <button type="button" class="btn" onClick={() => special('backups')}>
          Open backups
        </button>
        <button type="button" class="btn" onClick={() => special('restore')}>
          System Restore…
        </button>
        <button type="button" class="btn danger opt-undo-all" disabled={open.length === 0 || busy} onClick={() => setConfirming(true)}>
          <Icon name="undo" size={14} /> Undo all changes
        </button>
      </div>
      {notice && <Notice kind={notice.kind}>{notice.text}</Notice>}
      {changes.length === 0 ? (
        <p class="muted opt-empty">No changes yet.</p>
      ) : (
        <table class="opt-table">
          <thead>
            <tr>
              <th>When</th>
              <th>Change</th>
              <th>Status</th>
            </tr>
          </thead>
          <tbody>
            {changes.map((c, i) => (
              <tr key={`${c.id ?? ''}-${i}`}>
                <td>{localTime(c.ts)}</td>
                <td class="opt-wrap mono">{changeText(c)}</td>
                <td>{isOpen(c) ? 'active' : <span class="muted">undone</span>}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      {confirming && (
        <Dialog
          title="Undo all changes?"
          yes="Yes, undo everything"
          danger
          busy={busy}
          onYes={undoAll}
          onNo={() => !busy && setConfirming(false)}
        >
          <p>{`These ${open.length} change(s) will be reverted, newest first:`}</p>
          <ul class="opt-list mono">
            {open.map((c, i) => (
              <li key={i}>{changeText(c)}</li>
            ))}
          </ul>
          <p>
            Machine-wide items (power plan) need administrator permission. Sign out and in afterwards to refresh visual
            settings.
          </p>
        </Dialog>
      )}
    </div>
  );
}
