// The Windows & tiling page's Startup section.

import { useState } from 'preact/hooks';
import { api, errorText } from '../../../lib/api.js';
import { ConfirmDialog, Notice, Row, Toggle } from '../../../lib/ui.js';

export default function Startup({ settings, set, refresh }) {
  const [asking, setAsking] = useState(false);
  const [busy, setBusy] = useState(false);
  const [notice, setNotice] = useState(null);
  const confirm = async () => {
    setBusy(true);
    try {
      await api.lockscreenFromWallpaper(true);
      setNotice({ kind: 'ok', text: 'Done. Press Win+L to see it; it stays until you change it or press Undo all.' });
    } catch (e) {
      setNotice({ kind: 'error', text: errorText(e) });
    } finally {
      setBusy(false);
      setAsking(false);
      refresh();
    }
  };
  return (
    <div>
      <Row
        label="Start Vyreshell with Windows"
        desc="Adds one value under HKCU\…\Run (backed up and logged; removed by Undo all or uninstall)."
      >
        <Toggle value={settings.startWithWindows} onChange={(v) => set(['startWithWindows'], v)} />
      </Row>
      <Row
        label="Lock-screen picture follows my look"
        desc="Windows' own lock screen (Win+L, and at boot) shows your current wallpaper. Only the picture changes: your password, PIN and Windows Hello stay exactly as they are."
      >
        {settings.lockFollowsLook ? (
          <Toggle value onChange={(v) => !v && set(['lockFollowsLook'], false)} />
        ) : (
          <button type="button" class="btn small" onClick={() => setAsking(true)}>
            Set it up…
          </button>
        )}
      </Row>
      {notice && <Notice kind={notice.kind}>{notice.text}</Notice>}
      <Notice>
        Idle target: under 150 MB RAM. The launcher and settings windows are created on demand; turning the dock off saves
        one more webview.
      </Notice>
      {asking && (
        <ConfirmDialog
          title="Change the lock-screen picture?"
          yes="Yes, change it"
          busy={busy}
          onYes={confirm}
          onNo={() => setAsking(false)}
        >
          <ul class="st-bullets">
            <li>
              Saves the picture Windows shows now to <code>%LOCALAPPDATA%\Vyreshell\backups\lockscreen-original.jpg</code>.
            </li>
            <li>
              Sets your current wallpaper as the lock-screen picture (per user, no admin), and keeps it in step when you
              apply a look.
            </li>
            <li>
              Logged in the change log; <b>Undo all changes</b> puts the original picture back.
            </li>
            <li>
              If your lock screen uses "Windows spotlight", Windows may refuse; switch it to "Picture" in Settings →
              Personalisation → Lock screen first.
            </li>
          </ul>
        </ConfirmDialog>
      )}
    </div>
  );
}
