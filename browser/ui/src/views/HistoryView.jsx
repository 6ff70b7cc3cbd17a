// The internal page "vyre://history": visits newest first under day headings, a search over
// titles and addresses, removing one address and clearing all.
import { useEffect, useRef, useState } from 'preact/hooks';
import * as api from '../lib/api.js';
import { groupByDay, visitHost, visitTime } from '../lib/history.js';

const k_page = 200;

export function HistoryView({ onOpen }) {
  const [query, setQuery] = useState('');
  const [visits, setVisits] = useState([]);
  const [older, setOlder] = useState(false);
  const [confirming, setConfirming] = useState(false);
  const [reload, setReload] = useState(0);
  const search = useRef(null);

  useEffect(() => search.current?.focus(), []);
  useEffect(() => {
    const t = setTimeout(() => {
      api.historySearch(query, k_page, null).then((list) => {
        setVisits(list);
        setOlder(list.length === k_page);
      }, () => {});
    }, 120);
    return () => clearTimeout(t);
  }, [query, reload]);

  const showOlder = () =>
    api.historySearch(query, k_page, visits[visits.length - 1].t).then((list) => {
      setVisits((v) => [...v, ...list]);
      setOlder(list.length === k_page);
    }, () => {});
  const remove = (url) => {
    api.historyDelete(url).catch(() => {});
    setVisits((v) => v.filter((x) => x.url !== url));
  };
  const clear = () => {
    setConfirming(false);
    api.invoke('clear_data', { kinds: ['history'] }).catch(() => {}).finally(() => setReload((n) => n + 1));
  };

  return (
    <section class="data-page history-page" data-view="history">
      <header class="data-head">
        <h1>History</h1>
        <input ref={search} type="search" placeholder="Search history" value={query} onInput={(e) => setQuery(e.currentTarget.value)} />
        {confirming ? (
          <span class="data-confirm">
            <button type="button" class="danger" onClick={clear}>
              Yes, clear all history
            </button>
            <button type="button" onClick={() => setConfirming(false)}>
              Cancel
            </button>
          </span>
        ) : (
          <button type="button" onClick={() => setConfirming(true)}>
            Clear history…
          </button>
        )}
      </header>
      {!visits.length && <p class="data-empty">{query ? 'No matches.' : 'Pages you visit show up here.'}</p>}
      {groupByDay(visits).map((g, n) => (
        <div class="history-day" key={`${g.heading}-${n}`}>
          <h2>{g.heading}</h2>
          {g.visits.map((v) => (
            <div class="history-row" key={`${v.url}-${v.t}`} onClick={(e) => onOpen(v.url, e.ctrlKey)}>
              <span class="history-time">{visitTime(v.t)}</span>
              <span class="history-title">{v.title || v.url}</span>
              <span class="history-host">{visitHost(v.url)}</span>
              <button
                type="button"
                class="history-remove"
                title="Remove from history"
                onClick={(e) => {
                  e.stopPropagation();
                  remove(v.url);
                }}
              >
                ×
              </button>
            </div>
          ))}
        </div>
      ))}
      {older && visits.length > 0 && (
        <button type="button" class="data-more" onClick={showOlder}>
          Show older
        </button>
      )}
    </section>
  );
}
