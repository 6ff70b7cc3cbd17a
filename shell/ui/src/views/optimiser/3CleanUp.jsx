// Clean up: what the temporary folders and closed browsers' caches hold, and deleting it with a
// measurement before and after.

import { useEffect, useRef, useState } from 'preact/hooks';
import { api, errorText, formatBytes } from '../../lib/api.js';
import {
  asList,
  blockedTargets,
  cleanEstimate,
  cleanResultText,
  cleanStatus,
  countedTargets,
  failureOf,
} from '../../lib/optimiser.js';
import { Notice } from '../../lib/ui.js';
import { Dialog } from './Dialog.jsx';

export const desc =
  "Only temp folders, closed browsers' caches and Windows' own cleanup tools. Files changed in the last 24 hours are skipped.";

const k_component_text =
  "Windows Update component cleanup (DISM /StartComponentCleanup and Disk Cleanup's update handlers)";

export default function CleanUp() {
  const mounted = useRef(true);
  const [scan, setScan] = useState(null);
  const [windowsTemp, setWindowsTemp] = useState(false);
  const [component, setComponent] = useState(false);
  const [recycle, setRecycle] = useState(false);
  const [busy, setBusy] = useState(false);
  const [notice, setNotice] = useState(null);
  const [confirming, setConfirming] = useState(false);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const measure = async () => {
    const answer = await api.optCleanScan();
    if (mounted.current) setScan(answer && typeof answer === 'object' ? answer : { targets: [] });
  };

  const rescan = () => {
    setBusy(true);
    setNotice(null);
    measure().then(
      () => mounted.current && setBusy(false),
      (e) => {
        if (!mounted.current) return;
        setBusy(false);
        setNotice({ kind: 'error', text: errorText(e) });
      },
    );
  };

  const clean = async () => {
    setBusy(true);
    // The last run's answer would otherwise stand beside the new run as if it were its result.
    setNotice(null);
    try {
      const before = await api.optMeasure('before cleanup');
      const failedBefore = failureOf(before);
      if (failedBefore) throw failedBefore;
      const answer = await api.optClean(recycle, component, windowsTemp);
      const failed = failureOf(answer);
      if (failed) throw failed;
      const after = await api.optMeasure('after cleanup');
      const failedAfter = failureOf(after);
      if (failedAfter) throw failedAfter;
      if (!mounted.current) return;
      setNotice({ kind: 'ok', text: cleanResultText(answer) });
      setConfirming(false);
      await measure();
    } catch (e) {
      if (!mounted.current) return;
      setNotice({ kind: 'error', text: errorText(e) });
      setConfirming(false);
    }
    if (mounted.current) setBusy(false);
  };

  const targets = asList(scan?.targets);
  const counted = countedTargets(scan, windowsTemp);
  const estimate = cleanEstimate(scan, windowsTemp);
  const binSize = formatBytes(Number(scan?.recycleBinBytes) || 0);
  return (
    <div class="opt-sec opt-clean">
      <div class="opt-actions">
        <button type="button" class="btn primary" disabled={busy} onClick={rescan}>
          {scan ? 'Rescan' : 'Measure what can be freed'}
        </button>
      </div>
      {notice && <Notice kind={notice.kind}>{notice.text}</Notice>}
      {scan && (
        <div class="opt-clean-body">
          <table class="opt-table">
            <thead>
              <tr>
                <th>Location</th>
                <th>Size</th>
                <th>Files</th>
                <th>Status</th>
              </tr>
            </thead>
            <tbody>
              {targets.map((t, i) => (
                <tr key={`${t?.name}-${i}`}>
                  <td>{String(t?.name ?? '')}</td>
                  <td>{formatBytes(Number(t?.bytes) || 0)}</td>
                  <td>{Number(t?.files) || 0}</td>
                  <td class={cleanStatus(t) === 'ready' ? '' : 'muted'}>{cleanStatus(t)}</td>
                </tr>
              ))}
            </tbody>
          </table>
          <label class="opt-option">
            <input type="checkbox" data-option="windowsTemp" checked={windowsTemp} onChange={(e) => setWindowsTemp(e.currentTarget.checked)} />
            {' Include C:\\Windows\\Temp (admin)'}
          </label>
          <label class="opt-option">
            <input type="checkbox" data-option="componentCleanup" checked={component} onChange={(e) => setComponent(e.currentTarget.checked)} />
            {' Windows Update cleanup with DISM + Disk Cleanup (admin, takes a while)'}
          </label>
          <label class="opt-option opt-danger">
            <input type="checkbox" data-option="recycleBin" checked={recycle} onChange={(e) => setRecycle(e.currentTarget.checked)} />
            {` Empty the Recycle Bin (${binSize}) — permanent`}
          </label>
          <button type="button" class="btn primary opt-review" disabled={busy} onClick={() => setConfirming(true)}>
            Review & clean…
          </button>
        </div>
      )}
      {confirming && (
        <Dialog
          title="Delete these files?"
          yes="Yes, clean up"
          danger={recycle}
          busy={busy}
          onYes={clean}
          onNo={() => !busy && setConfirming(false)}
        >
          <ul class="opt-list">
            {counted.map((t, i) => (
              <li key={`c${i}`}>{`${String(t.name ?? '')}: about ${formatBytes(Number(t.bytes) || 0)}`}</li>
            ))}
            {blockedTargets(scan).map((t, i) => (
              <li key={`b${i}`} class="muted">{`${String(t.name ?? '')}: skipped (${t.blockedBy})`}</li>
            ))}
            {component && <li>{k_component_text}</li>}
            {recycle && (
              <li>
                <b class="opt-danger">{`Empty the Recycle Bin (${binSize}) — this cannot be undone`}</b>
              </li>
            )}
          </ul>
          <p>
            {`Roughly ${formatBytes(estimate)} from temp/cache. Deleted temp files cannot be restored (they are caches Windows and apps recreate as needed).`}
          </p>
        </Dialog>
      )}
    </div>
  );
}
