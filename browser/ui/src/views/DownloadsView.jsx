// The internal page "vyre://downloads" and the download row it shares with the popup.
import { useEffect, useState } from 'preact/hooks';
import * as api from '../lib/api.js';
import { applyUpdate, progressPercent, rowActions, searchDownloads, statusLine } from '../lib/downloads.js';

export function DownloadRow({ d }) {
  const bar = d.state === 'progress' || d.state === 'paused';
  return (
    <div class={`dl ${d.state}`}>
      <span class="dl-icon" aria-hidden="true">
        ▤
      </span>
      <div class="dl-main">
        <button type="button" class="dl-name" title={d.path} disabled={d.state !== 'done'} onClick={() => api.downloadAction(d.id, 'open').catch(() => {})}>
          {d.name}
        </button>
        <span class="dl-status">{statusLine(d)}</span>
        {bar && (
          <span class="dl-bar">
            <span style={{ width: `${progressPercent(d)}%` }} />
          </span>
        )}
      </div>
      {rowActions(d).map(([label, action]) => (
        <button type="button" key={action} onClick={() => api.downloadAction(d.id, action).catch(() => {})}>
          {label}
        </button>
      ))}
    </div>
  );
}

export function DownloadsView() {
  const [list, setList] = useState([]);
  const [query, setQuery] = useState('');
  useEffect(() => {
    api.downloadsList().then(setList, () => {});
    let off = null;
    api.listen('dl://update', (d) => d && setList((l) => applyUpdate(l, d))).then((f) => (off = f), () => {});
    return () => off && off();
  }, []);
  const shown = searchDownloads(list, query);
  return (
    <section class="data-page downloads-page" data-view="downloads">
      <header class="data-head">
        <h1>Downloads</h1>
        <input type="search" placeholder="Search downloads" value={query} onInput={(e) => setQuery(e.currentTarget.value)} />
        <button
          type="button"
          onClick={() =>
            api
              .downloadsClear()
              .then(() => api.downloadsList())
              .then(setList, () => {})
          }
        >
          Clear list
        </button>
      </header>
      {!shown.length && <p class="data-empty">Nothing downloaded yet.</p>}
      {shown.map((d) => (
        <div class="dl-entry" key={d.id}>
          <DownloadRow d={d} />
          <span class="dl-time">{new Date(d.t).toLocaleString()}</span>
          <button
            type="button"
            title="Remove from list"
            onClick={() => {
              api.downloadAction(d.id, 'remove').catch(() => {});
              setList((l) => l.filter((x) => x.id !== d.id));
            }}
          >
            ×
          </button>
        </div>
      ))}
    </section>
  );
}
