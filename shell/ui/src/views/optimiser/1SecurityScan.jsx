// Security scan: a report of what starts itself or hides, Defender's scans and detections, and a
// Defender check of single files. Nothing here deletes or moves anything.

import { useEffect, useRef, useState } from 'preact/hooks';
import { api, errorText } from '../../lib/api.js';
import {
  asList,
  defenderCheckable,
  defenderScanNotice,
  detectionTime,
  errorNotice,
  fileCheckResult,
  filterFindings,
  k_risks,
  riskCounts,
} from '../../lib/optimiser.js';
import { Notice } from '../../lib/ui.js';
import { Dialog } from './Dialog.jsx';

export const desc =
  'Report only. Nothing is deleted or moved; quarantine happens only through Windows Defender after you confirm.';

const k_running = {
  quick: 'Quick scan running…',
  full: 'Full scan running — this can take an hour. You can keep using the PC.',
};

function useMounted() {
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  return mounted;
}

export default function SecurityScan() {
  const mounted = useMounted();
  const [threats, setThreats] = useState([]);
  const [findings, setFindings] = useState(null);
  const [filter, setFilter] = useState('all');
  const [busy, setBusy] = useState(null); // 'scan' | 'quick' | 'full' | 'quarantine'
  const [notice, setNotice] = useState(null);
  const [checks, setChecks] = useState({});
  const [confirming, setConfirming] = useState(false);

  const live = (fn) => (...a) => mounted.current && fn(...a);
  const loadThreats = () => api.defenderThreats().then(live((list) => setThreats(asList(list))), live((e) => setNotice(errorNotice(e))));
  useEffect(() => {
    loadThreats();
  }, []);

  const scan = () => {
    setBusy('scan');
    setNotice(null);
    api.optScan().then(
      live((list) => {
        setFindings(asList(list));
        setFilter('all');
        setChecks({});
        setBusy(null);
      }),
      live((e) => {
        setNotice(errorNotice(e));
        setBusy(null);
      }),
    );
  };

  const defender = (kind) => {
    setBusy(kind);
    setNotice({ kind: 'info', text: k_running[kind] });
    api.defenderScan(kind).then(
      live((reply) => {
        setThreats(asList(reply?.threats));
        setNotice(defenderScanNotice(reply));
        setBusy(null);
      }),
      live((e) => {
        setNotice(errorNotice(e));
        setBusy(null);
      }),
    );
  };

  const quarantine = () => {
    setBusy('quarantine');
    api.defenderRemediate().then(
      live(async () => {
        await loadThreats();
        if (!mounted.current) return;
        setNotice({ kind: 'ok', text: 'Defender processed the detections.' });
        setBusy(null);
        setConfirming(false);
      }),
      live((e) => {
        setNotice(errorNotice(e));
        setBusy(null);
        setConfirming(false);
      }),
    );
  };

  const check = (path) => {
    setChecks((c) => ({ ...c, [path]: { kind: 'checking', text: 'checking…' } }));
    const put = live((result) => setChecks((c) => ({ ...c, [path]: result })));
    api.defenderScanFile(path).then(
      (reply) => put(fileCheckResult(reply)),
      (e) => put({ kind: 'error', text: errorText(e) }),
    );
  };

  const counts = riskCounts(findings);
  const rows = filterFindings(findings, filter);
  return (
    <div class="opt-sec opt-scan">
      <div class="opt-actions">
        <button type="button" class="btn" disabled={!!busy} onClick={() => defender('quick')}>
          Defender quick scan
        </button>
        <button type="button" class="btn" disabled={!!busy} onClick={() => defender('full')}>
          Defender full scan
        </button>
        <button type="button" class="btn primary opt-scan-run" disabled={!!busy} onClick={scan}>
          {busy === 'scan' ? 'Scanning…' : 'Scan startup, tasks, services…'}
        </button>
      </div>
      {notice && <Notice kind={notice.kind}>{notice.text}</Notice>}
      {threats.length > 0 && (
        <div class="opt-threats">
          <table class="opt-table">
            <thead>
              <tr>
                <th>Defender detection</th>
                <th>Files</th>
                <th>Detected</th>
                <th>Handled</th>
              </tr>
            </thead>
            <tbody>
              {threats.map((d, i) => (
                <tr key={`${d?.ThreatID}-${i}`}>
                  <td class="mono">{String(d?.ThreatID ?? '')}</td>
                  <td class="opt-wrap">{String(d?.Resources ?? '')}</td>
                  <td>{detectionTime(d?.InitialDetectionTime)}</td>
                  <td>{d?.ActionSuccess ? 'yes' : 'no'}</td>
                </tr>
              ))}
            </tbody>
          </table>
          <button type="button" class="btn danger" disabled={!!busy} onClick={() => setConfirming(true)}>
            Quarantine via Defender…
          </button>
        </div>
      )}
      {findings && (
        <div class="opt-findings">
          <div class="opt-chips" role="tablist">
            {['all', ...k_risks].map((r) => (
              <button
                type="button"
                key={r}
                data-risk={r}
                class={r === filter ? 'opt-chip on' : 'opt-chip'}
                onClick={() => setFilter(r)}
              >
                {r === 'all' ? 'all' : `${r} (${counts[r]})`}
              </button>
            ))}
          </div>
          {rows.length === 0 ? (
            <p class="muted opt-empty">Nothing in this category.</p>
          ) : (
            <table class="opt-table">
              <thead>
                <tr>
                  <th>Risk</th>
                  <th>Item</th>
                  <th>Location</th>
                  <th>Why it's flagged</th>
                  <th />
                </tr>
              </thead>
              <tbody>
                {rows.map((f, i) => {
                  const done = checks[f.path];
                  return (
                    <tr key={`${f.category}|${f.item}|${i}`} class="opt-finding">
                      <td>
                        <span class={`opt-risk ${String(f.risk).toLowerCase()}`}>{f.risk}</span>
                      </td>
                      <td>
                        <b>{String(f.item ?? '')}</b>
                        <br />
                        <small class="muted">{String(f.category ?? '')}</small>
                      </td>
                      <td class="opt-wrap mono">{String(f.location ?? '')}</td>
                      <td class="opt-wrap">{String(f.reason ?? '')}</td>
                      <td class="opt-check">
                        {defenderCheckable(f.path) &&
                          (done ? (
                            <span class={`opt-checked ${done.kind}`}>{done.text}</span>
                          ) : (
                            <button type="button" class="btn small" onClick={() => check(f.path)}>
                              Check with Defender
                            </button>
                          ))}
                      </td>
                    </tr>
                  );
                })}
              </tbody>
            </table>
          )}
        </div>
      )}
      {confirming && (
        <Dialog
          title="Quarantine through Windows Defender?"
          yes="Yes, let Defender quarantine them"
          danger
          busy={busy === 'quarantine'}
          onYes={quarantine}
          onNo={() => busy !== 'quarantine' && setConfirming(false)}
        >
          <p>
            Windows Defender will quarantine (or remove, per its own policy) these detections. Quarantined items can be
            restored from Windows Security → Protection history.
          </p>
          <ul class="opt-list mono">
            {threats.map((d, i) => (
              <li key={i}>{String(d?.Resources ?? '')}</li>
            ))}
          </ul>
          <p>Windows will ask for administrator permission.</p>
        </Dialog>
      )}
    </div>
  );
}
