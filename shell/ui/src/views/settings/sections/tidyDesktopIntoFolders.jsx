// The Apps & desktop page's Tidy desktop into folders section: what would move
// where, and moving the ticked shortcuts.

import { useEffect, useState } from 'preact/hooks';
import { api, errorText } from '../../../lib/api.js';
import { ConfirmDialog, Notice } from '../../../lib/ui.js';
import { movesByGroup, publicText, skippedText, tidyMessage } from '../tidyModel.js';

export default function TidyDesktopIntoFolders() {
  const [plan, setPlan] = useState(null);
  const [ticked, setTicked] = useState(new Set());
  const [message, setMessage] = useState(null);
  const [confirming, setConfirming] = useState(false);
  const [busy, setBusy] = useState(false);
  const [iconsHidden, setIconsHidden] = useState(null);

  useEffect(() => {
    api.desktopPlan().then(
      (p) => p && !p.error && setIconsHidden(!!p.iconsHidden),
      () => {},
    );
  }, []);

  const check = async () => {
    setMessage(null);
    try {
      const p = await api.desktopPlan();
      if (p?.error) {
        setMessage({ kind: 'error', text: p.error });
        return;
      }
      setPlan(p);
      setIconsHidden(!!p.iconsHidden);
      setTicked(new Set((p.moves ?? []).map((m) => m.file)));
    } catch (e) {
      setMessage({ kind: 'error', text: errorText(e) });
    }
  };
  const toggle = (file) => {
    const next = new Set(ticked);
    if (next.has(file)) next.delete(file);
    else next.add(file);
    setTicked(next);
  };
  const move = async () => {
    setBusy(true);
    try {
      const answer = await api.desktopTidy([...ticked]);
      setMessage(tidyMessage(answer));
      setPlan(null);
    } catch (e) {
      setMessage({ kind: 'error', text: errorText(e) });
    }
    setBusy(false);
    setConfirming(false);
  };

  const moves = plan?.moves ?? [];
  const chosen = moves.filter((m) => ticked.has(m.file));
  return (
    <div class="tidy">
      <p class="muted">
        Moves only shortcut files (.lnk / .url) from your desktop into folders named after their group, e.g.
        Desktop\Games. Other files are never touched and nothing is deleted.
      </p>
      {iconsHidden !== null && (
        <p class="muted tidy-icons">{iconsHidden ? 'Desktop icons are hidden.' : 'Desktop icons are shown.'}</p>
      )}
      <button type="button" class="btn" onClick={check}>
        {plan ? 'Re-check' : 'Show what would move…'}
      </button>
      {message && <Notice kind={message.kind}>{message.text}</Notice>}
      {plan && moves.length === 0 && <p class="tidy-none">No shortcuts to move on {plan.desktop}.</p>}
      {plan &&
        movesByGroup(moves).map(({ group, items }) => (
          <div class="tidy-group" key={group}>
            <h4>
              Desktop\{group} <span class="muted">{items.length}</span>
            </h4>
            {items.map((m) => (
              <label class="tidy-item" key={m.file}>
                <input type="checkbox" checked={ticked.has(m.file)} onChange={() => toggle(m.file)} />
                <span>{m.name}</span>
              </label>
            ))}
          </div>
        ))}
      {plan && plan.skipped?.length > 0 && <Notice kind="warn">{skippedText(plan.skipped)}</Notice>}
      {plan && plan.publicCount > 0 && <p class="muted tidy-public">{publicText(plan.publicCount)}</p>}
      {plan && moves.length > 0 && (
        <button type="button" class="btn primary" disabled={chosen.length === 0} onClick={() => setConfirming(true)}>
          Move {chosen.length} shortcut(s)…
        </button>
      )}
      {confirming && (
        <ConfirmDialog
          title={`Move ${chosen.length} shortcut(s)?`}
          yes="Yes, move them"
          busy={busy}
          onYes={move}
          onNo={() => setConfirming(false)}
        >
          <p class="mono">{plan?.desktop}</p>
          <ul class="tidy-confirm">
            {chosen.map((m) => (
              <li key={m.file}>
                {m.file} → {m.group}\
              </li>
            ))}
          </ul>
          <p>Every move is logged: the optimiser's "Undo all changes" moves each one back.</p>
        </ConfirmDialog>
      )}
    </div>
  );
}
