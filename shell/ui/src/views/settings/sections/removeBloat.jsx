// The Optimise page's Remove bloat card: the user's installed apps from the list of known bloat,
// removed for this account only through Windows' own package commands.

import { useEffect, useRef, useState } from 'preact/hooks';
import { api, errorText } from '../../../lib/api.js';
import { Icon } from '../../../lib/icons.js';
import { ConfirmDialog, Notice } from '../../../lib/ui.js';
import { bloatGroups, confirmTitle, recommendedNames, removalNotice, removeButtonText, selectedInOrder } from '../bloatModel.js';

export const desc =
  'Preinstalled apps from a list of known bloat, removed for your account only (no admin, other accounts untouched). Xbox and gaming apps, the Store, Edge, Windows Security, Photos, Calculator, Notepad, Terminal and Paint are never on the list.';

const k_grid = { display: 'grid', gridTemplateColumns: 'repeat(auto-fill, minmax(260px, 1fr))', gap: '6px 16px', margin: '6px 0 12px' };
const k_app = { display: 'flex', alignItems: 'center', gap: '8px', cursor: 'pointer' };
const k_nowrap = { whiteSpace: 'nowrap' };

// The header's button and the body share the selection: the body tells how many are chosen and
// whether a removal runs, the button asks the body to confirm.
const card = { state: { count: 0, busy: false }, confirm: () => {}, listeners: new Set() };

function publish(next) {
  card.state = { ...card.state, ...next };
  card.listeners.forEach((listener) => listener(card.state));
}

export function Actions() {
  const [state, setState] = useState(card.state);
  useEffect(() => {
    card.listeners.add(setState);
    setState(card.state);
    return () => card.listeners.delete(setState);
  }, []);
  return (
    <button type="button" class="btn primary bloat-remove" style={k_nowrap} disabled={!state.count || state.busy} onClick={() => card.confirm()}>
      <Icon name="trash" size={14} />
      {removeButtonText(state.count)}
    </button>
  );
}

export default function RemoveBloat() {
  const [apps, setApps] = useState(null);
  const [selected, setSelected] = useState(new Set());
  const [notice, setNotice] = useState(null);
  const [confirming, setConfirming] = useState(false);
  const [busy, setBusy] = useState(false);
  const mounted = useRef(true);

  const load = () =>
    api.bloatList().then(
      (list) => {
        if (!mounted.current) return;
        const all = Array.isArray(list) ? list : [];
        setApps(all);
        setSelected(recommendedNames(all));
      },
      (e) => {
        if (!mounted.current) return;
        setApps([]);
        setSelected(new Set());
        setNotice({ kind: 'error', text: errorText(e) });
      },
    );

  useEffect(() => {
    mounted.current = true;
    load();
    return () => {
      mounted.current = false;
    };
  }, []);

  const toggle = (name) =>
    setSelected((was) => {
      const next = new Set(was);
      if (next.has(name)) next.delete(name);
      else next.add(name);
      return next;
    });

  const chosen = selectedInOrder(apps, selected);
  useEffect(() => {
    card.confirm = () => chosen.length && !busy && setConfirming(true);
    publish({ count: chosen.length, busy });
  }, [chosen.length, busy]);
  useEffect(
    () => () => {
      card.confirm = () => {};
      publish({ count: 0, busy: false });
    },
    [],
  );
  const remove = async () => {
    setNotice(null);
    setBusy(true);
    try {
      const answer = await api.bloatRemove(chosen.map((a) => a.name));
      if (!mounted.current) return;
      setNotice(removalNotice(answer));
      load();
    } catch (e) {
      if (mounted.current) setNotice({ kind: 'error', text: errorText(e) });
    }
    if (!mounted.current) return;
    setConfirming(false);
    setBusy(false);
  };

  return (
    <div class="bloat">
      {notice && <Notice kind={notice.kind}>{notice.text}</Notice>}
      {apps === null && <p class="muted bloat-reading"><small>Looking at your installed apps…</small></p>}
      {apps && !apps.length && !notice && <Notice kind="ok">No known bloat left on this account.</Notice>}
      {bloatGroups(apps).map((group) => (
        <div class="bloat-group" key={group.title}>
          <h4>{group.title}</h4>
          <div class="bloat-apps" style={k_grid}>
            {group.items.map((a) => (
              <label class="bloat-app" key={a.name} title={a.fullName} style={k_app}>
                <input type="checkbox" checked={selected.has(a.name)} onChange={() => toggle(a.name)} /> {a.label}
              </label>
            ))}
          </div>
        </div>
      ))}
      {confirming && (
        <ConfirmDialog
          title={confirmTitle(chosen.length)}
          yes="Remove"
          danger
          busy={busy}
          onYes={remove}
          onNo={() => !busy && setConfirming(false)}
        >
          <p>
            These are removed for your account (<code>Remove-AppxPackage</code>):
          </p>
          <ul class="bloat-chosen">
            {chosen.map((a) => (
              <li key={a.name}>{a.label}</li>
            ))}
          </ul>
          <p class="muted">
            <small>
              Logged in the change log. Undo all changes re-registers them from the copy Windows keeps; if that copy is gone, it opens
              the app's Store page so you can reinstall it.
            </small>
          </p>
        </ConfirmDialog>
      )}
    </div>
  );
}
