// What uses memory in the user's session, with "End task" for each executable name.

import { useEffect, useRef, useState } from 'preact/hooks';
import { api, errorText, formatBytes } from '../../../lib/api.js';
import { Icon } from '../../../lib/icons.js';
import { ConfirmDialog } from '../../../lib/ui.js';

export const shownName = (name) => String(name).replace(/\.exe$/i, '');

export function runningDescription(apps) {
  const total = apps.reduce((sum, a) => sum + a.memory, 0);
  return `What's using memory in your session (${formatBytes(total)} in the top ${apps.length}). Windows, security and Vyreshell's own processes aren't listed.`;
}

// Each bar is measured against the first (largest) row, never thinner than a sliver.
export function barPercent(memory, largest) {
  return largest > 0 ? Math.max(2, (memory / largest) * 100) : 2;
}

export const endedText = (name, n) => `Ended ${name} (${n} process${n > 1 ? 'es' : ''}).`;

const k_row = { display: 'grid', gridTemplateColumns: '1fr 120px 80px auto', gap: '10px', alignItems: 'center', margin: '4px 0' };
const k_track = { height: '6px', borderRadius: '3px', background: 'var(--surface-2, rgba(127,127,127,0.2))' };
const k_bar = { height: '100%', borderRadius: '3px', background: 'var(--accent, #7aa2f7)' };

export default function RunningApps({ later = setTimeout }) {
  const [apps, setApps] = useState(null);
  const [status, setStatus] = useState('');
  const [confirm, setConfirm] = useState(null);
  const [busy, setBusy] = useState(false);
  const mounted = useRef(true);

  const load = () =>
    api.appsRunning().then(
      (list) => mounted.current && setApps(Array.isArray(list) ? list : []),
      (e) => mounted.current && setStatus(errorText(e)),
    );

  useEffect(() => {
    mounted.current = true;
    load();
    return () => {
      mounted.current = false;
    };
  }, []);

  const end = (app) => {
    setBusy(true);
    const done = () => {
      if (!mounted.current) return;
      setBusy(false);
      setConfirm(null);
    };
    api.appEnd(app.name).then(
      (n) => {
        if (!mounted.current) return;
        setStatus(endedText(shownName(app.name), n));
        done();
        later(() => mounted.current && load(), 800);
      },
      (e) => {
        if (!mounted.current) return;
        setStatus(errorText(e));
        done();
      },
    );
  };

  const list = apps || [];
  const largest = list.length ? list[0].memory : 0;
  return (
    <div class="ra">
      <p class="ra-desc muted">{apps ? runningDescription(list) : ''}</p>
      <button type="button" class="btn ra-refresh" onClick={load}>
        <Icon name="refresh" size={14} /> Refresh
      </button>
      {list.map((a) => (
        <div class="ra-row" style={k_row} key={a.name} title={a.path}>
          <span class="ra-name">
            {shownName(a.name)}
            {a.count > 1 && <small class="muted ra-count"> ×{a.count}</small>}
          </span>
          <div class="ra-track" style={k_track}>
            <div class="ra-bar" style={{ ...k_bar, width: `${barPercent(a.memory, largest)}%` }} />
          </div>
          <span class="ra-memory">{formatBytes(a.memory)}</span>
          <button type="button" class="btn ra-end" onClick={() => setConfirm(a)}>
            End task
          </button>
        </div>
      ))}
      {status && (
        <p class="ra-status muted" role="status">
          {status}
        </p>
      )}
      {confirm && (
        <ConfirmDialog
          title={`End ${shownName(confirm.name)}?`}
          yes="End task"
          danger
          busy={busy}
          onYes={() => end(confirm)}
          onNo={() => !busy && setConfirm(null)}
        >
          <p>
            {'Closes '}
            {confirm.count > 1 ? `all ${confirm.count} processes` : 'the process'}
            {` of ${shownName(confirm.name)} at once, like Task Manager's End task. `}
            <b>Unsaved work in it is lost</b>
            {" and this can't be undone; reopen the app afterwards."}
          </p>
        </ConfirmDialog>
      )}
    </div>
  );
}
