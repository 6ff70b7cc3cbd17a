// The Apps & desktop page's Desktop icons section: hiding the icons through the optimiser's
// tweak, and showing them again through its undo.

import { useEffect, useRef, useState } from 'preact/hooks';
import { api, errorText } from '../../../lib/api.js';
import { failureOf } from '../../../lib/optimiser.js';
import { Notice } from '../../../lib/ui.js';
import { Dialog } from '../../optimiser/Dialog.jsx';

const k_tweak = 'desktop.hide-icons';

export default function DesktopIcons() {
  const mounted = useRef(true);
  const [hidden, setHidden] = useState(null); // null while unknown
  const [busy, setBusy] = useState(false);
  const [notice, setNotice] = useState(null);
  const [confirming, setConfirming] = useState(false);

  const read = () =>
    api.desktopPlan().then(
      (p) => mounted.current && p && typeof p.iconsHidden === 'boolean' && setHidden(p.iconsHidden),
      () => {},
    );

  useEffect(() => {
    mounted.current = true;
    read();
    return () => {
      mounted.current = false;
    };
  }, []);

  const hide = async () => {
    setBusy(true);
    try {
      const answer = await api.optApply([k_tweak], [], []);
      const failed = failureOf(answer);
      if (failed) throw failed;
      if (mounted.current) setNotice({ kind: 'ok', text: 'Desktop icons hidden. Your shortcuts are untouched and still in the launcher.' });
    } catch (e) {
      if (mounted.current) setNotice({ kind: 'error', text: errorText(e) });
    }
    if (!mounted.current) return;
    setBusy(false);
    setConfirming(false);
    read();
  };

  const show = async () => {
    setBusy(true);
    try {
      const answer = await api.optUndoTweak([k_tweak]);
      const failed = failureOf(answer);
      if (failed) throw failed;
      if (!mounted.current) return;
      if (Number(answer?.reverted) > 0) {
        setNotice({ kind: 'ok', text: 'Desktop icons are back.' });
      } else {
        setNotice({
          kind: 'warn',
          text: "Vyreshell didn't hide them, so there was nothing to undo. Right-click the desktop → View → Show desktop icons.",
        });
      }
    } catch (e) {
      if (mounted.current) setNotice({ kind: 'error', text: errorText(e) });
    }
    if (!mounted.current) return;
    setBusy(false);
    read();
  };

  return (
    <div class="opt-sec desktop-icons">
      <div class="opt-actions">
        {hidden !== true && (
          <button type="button" class="btn" disabled={busy} onClick={() => setConfirming(true)}>
            Hide desktop icons…
          </button>
        )}
        {hidden !== false && (
          <button type="button" class="btn" disabled={busy} onClick={show}>
            Show desktop icons again
          </button>
        )}
      </div>
      {notice && <Notice kind={notice.kind}>{notice.text}</Notice>}
      {confirming && (
        <Dialog title="Hide desktop icons?" yes="Yes, hide them" busy={busy} onYes={hide} onNo={() => !busy && setConfirming(false)}>
          <p>
            Changes one setting: HKCU\…\Explorer\Advanced\HideIcons → 1 (the same as right-click desktop → View → Show
            desktop icons).
          </p>
          <p>
            Before that, Vyreshell creates a System Restore point (Windows asks for administrator permission) and backs up
            the registry key. “Show desktop icons again” or “Undo all changes” reverses it.
          </p>
        </Dialog>
      )}
    </div>
  );
}
