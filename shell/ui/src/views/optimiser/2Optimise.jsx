// Optimise: the supported tweaks with their current and proposed values, the start-up apps'
// switches, and applying the chosen ones behind a restore point and registry backups.

import { useEffect, useRef, useState } from 'preact/hooks';
import { api, errorText } from '../../lib/api.js';
import { applyText, asList, failureOf, preselected, startupChanges } from '../../lib/optimiser.js';
import { Notice, Toggle } from '../../lib/ui.js';
import { Dialog } from './Dialog.jsx';

export const desc =
  'Supported Windows settings only. A System Restore point is created and every registry key is exported before anything changes. Results depend on your PC: these may help, but no change is promised to make it faster, and everything can be undone below.';

export default function Optimise() {
  const mounted = useRef(true);
  const [plan, setPlan] = useState(null);
  const [startup, setStartup] = useState([]);
  const [selected, setSelected] = useState(new Set());
  const [switches, setSwitches] = useState({});
  const [busy, setBusy] = useState(false);
  const [notice, setNotice] = useState(null);
  const [confirming, setConfirming] = useState(false);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const load = async (keep = null) => {
    setBusy(true);
    const [p, s] = await Promise.allSettled([api.optPlan(), api.optStartup()]);
    if (!mounted.current) return;
    const errors = [p, s].filter((r) => r.status === 'rejected').map((r) => errorText(r.reason));
    if (p.status === 'fulfilled') {
      const entries = asList(p.value);
      setPlan(entries);
      setSelected(new Set(preselected(entries)));
    }
    if (s.status === 'fulfilled') setStartup(asList(s.value));
    setSwitches({});
    setBusy(false);
    if (errors.length) setNotice({ kind: 'error', text: errors.join(' ') });
    else setNotice(keep);
  };

  const toggle = (id) => {
    const next = new Set(selected);
    if (next.has(id)) next.delete(id);
    else next.add(id);
    setSelected(next);
  };

  const entries = plan ?? [];
  const ids = entries.filter((e) => selected.has(e.id)).map((e) => e.id);
  const changes = startupChanges(startup, switches);
  const changed = startup.filter((i) => changes.disable.includes(i.key) || changes.enable.includes(i.key));
  const nothing = ids.length === 0 && changed.length === 0;

  const apply = () => {
    setBusy(true);
    api.optApply(ids, changes.disable, changes.enable).then(
      (answer) => {
        if (!mounted.current) return;
        setConfirming(false);
        const failed = failureOf(answer);
        if (failed) {
          setBusy(false);
          setNotice({ kind: 'error', text: failed });
          return;
        }
        load({ kind: 'ok', text: applyText(answer) });
      },
      (e) => {
        if (!mounted.current) return;
        setConfirming(false);
        setBusy(false);
        setNotice({ kind: 'error', text: errorText(e) });
      },
    );
  };

  return (
    <div class="opt-sec opt-optimise">
      <div class="opt-actions">
        <button type="button" class="btn primary" disabled={busy} onClick={() => load()}>
          {plan ? 'Reload' : 'Show what can be optimised'}
        </button>
      </div>
      {notice && <Notice kind={notice.kind}>{notice.text}</Notice>}
      {plan && (
        <div class="opt-plan">
          {entries.map((e) => (
            <label class={e.alreadyApplied ? 'opt-tweak applied' : 'opt-tweak'} key={e.id} data-id={e.id}>
              <input
                type="checkbox"
                checked={selected.has(e.id)}
                disabled={!!e.alreadyApplied}
                onChange={() => toggle(e.id)}
              />
              <div class="opt-tweak-text">
                <div>
                  <b>{String(e.title ?? '')}</b>
                  <span class="muted">{` · ${String(e.group ?? '')}`}</span>
                  {e.alreadyApplied && <span class="muted"> · already set</span>}
                </div>
                {e.detail && <small class="muted opt-detail">{String(e.detail)}</small>}
                {asList(e.items).map((item, i) => (
                  <div class="opt-item mono" key={i}>
                    <span class="muted">{String(item?.setting ?? '')}</span> {String(item?.current ?? '')}
                    {' → '}
                    <span class="opt-proposed">{String(item?.proposed ?? '')}</span>
                  </div>
                ))}
              </div>
            </label>
          ))}
          <h4>Startup apps</h4>
          <table class="opt-table opt-startup">
            <thead>
              <tr>
                <th>Starts with Windows</th>
                <th>App</th>
                <th>Command</th>
                <th>Scope</th>
              </tr>
            </thead>
            <tbody>
              {startup.map((item) => {
                const on = Object.hasOwn(switches, item.key) ? switches[item.key] : !!item.enabled;
                const moved = on !== !!item.enabled;
                return (
                  <tr key={item.key} class={moved ? 'changed' : ''} data-key={item.key}>
                    <td>
                      {item.protected ? (
                        <span class="muted">Windows Security — locked</span>
                      ) : (
                        <Toggle value={on} onChange={(v) => setSwitches((s) => ({ ...s, [item.key]: v }))} />
                      )}
                    </td>
                    <td>{String(item.name ?? '')}</td>
                    <td class="opt-wrap mono">{String(item.command ?? '')}</td>
                    <td>{item.scope === 'machine' ? 'all users' : 'you'}</td>
                  </tr>
                );
              })}
            </tbody>
          </table>
          <button type="button" class="btn primary opt-review" disabled={nothing || busy} onClick={() => setConfirming(true)}>
            Review & apply…
          </button>
        </div>
      )}
      {confirming && (
        <Dialog title="Apply these changes?" yes="Yes, apply" busy={busy} onYes={apply} onNo={() => !busy && setConfirming(false)}>
          <p>
            {'Vyreshell will first create a '}
            <b>System Restore point</b>
            {' and export every registry key below to '}
            <span class="mono">%LOCALAPPDATA%\Vyreshell\backups</span>
            {'. Each change is logged and can be undone.'}
          </p>
          <ul class="opt-list">
            {entries
              .filter((e) => selected.has(e.id))
              .map((e) => (
                <li key={e.id}>
                  {String(e.title ?? '')}
                  {asList(e.items).map((item, i) => (
                    <div class="mono opt-item" key={i}>
                      {`${String(item?.setting ?? '')}: ${String(item?.current ?? '')} → ${String(item?.proposed ?? '')}`}
                    </div>
                  ))}
                </li>
              ))}
            {changed.map((item) => (
              <li key={item.key}>
                {`${changes.enable.includes(item.key) ? 'Enable' : 'Disable'} startup app ${String(item.name ?? '')} (Task Manager's on/off switch; the app is not removed)`}
              </li>
            ))}
          </ul>
          <p>Windows will ask for administrator permission (needed for the restore point).</p>
        </Dialog>
      )}
    </div>
  );
}
