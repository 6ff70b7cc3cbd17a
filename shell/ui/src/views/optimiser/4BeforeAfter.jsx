// Before / after: boot time, memory in use and free space on C:, each against the first
// measurement ever taken.

import { useEffect, useRef, useState } from 'preact/hooks';
import { api } from '../../lib/api.js';
import { errorNotice, metricsTable } from '../../lib/optimiser.js';
import { Notice } from '../../lib/ui.js';

export const desc =
  "Boot time comes from Windows' boot diagnostics log (updates after a restart). RAM and disk are measured now.";

function Cell({ cell }) {
  return (
    <td>
      {cell.text}
      {cell.diff && <span class={cell.diff.good ? 'opt-good' : 'opt-bad'}>{cell.diff.text}</span>}
    </td>
  );
}

export default function BeforeAfter() {
  const mounted = useRef(true);
  const [metrics, setMetrics] = useState([]);
  const [busy, setBusy] = useState(false);
  const [notice, setNotice] = useState(null);

  const load = () =>
    api.optMetrics().then(
      (list) => {
        if (!mounted.current) return;
        setMetrics(list);
        setNotice(null);
      },
      (e) => mounted.current && setNotice(errorNotice(e)),
    );

  useEffect(() => {
    mounted.current = true;
    load();
    return () => {
      mounted.current = false;
    };
  }, []);

  // A measurement that fails shows nothing: the table simply stays as it was.
  const measure = () => {
    setBusy(true);
    api
      .optMeasure('manual')
      .then(load, () => {})
      .finally(() => mounted.current && setBusy(false));
  };

  const rows = metricsTable(metrics);
  return (
    <div class="opt-sec opt-metrics">
      <div class="opt-actions">
        <button type="button" class="btn primary" disabled={busy} onClick={measure}>
          {busy ? 'Measuring…' : 'Measure now'}
        </button>
      </div>
      {notice && <Notice kind={notice.kind}>{notice.text}</Notice>}
      {rows.length > 0 && (
        <table class="opt-table">
          <thead>
            <tr>
              <th>When</th>
              <th>Label</th>
              <th>Boot</th>
              <th>RAM used</th>
              <th>C: free</th>
            </tr>
          </thead>
          <tbody>
            {rows.map((r, i) => (
              <tr key={i}>
                <td>{r.when}</td>
                <td>{r.label}</td>
                <Cell cell={r.boot} />
                <Cell cell={r.ram} />
                <Cell cell={r.free} />
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </div>
  );
}
