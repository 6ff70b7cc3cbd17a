// The sidebar's search box and its hit list.

import { useMemo, useState } from 'preact/hooks';
import { Icon } from '../../lib/icons.js';
import { noMatchText, pageById, searchPages } from './pages.js';

export function Search({ arcade, go }) {
  const [query, setQuery] = useState('');
  const [selected, setSelected] = useState(0);
  const hits = useMemo(() => searchPages(query, arcade), [query, arcade]);

  const open = (hit, box) => {
    if (!hit) return;
    go(hit.page, hit.section ?? query.trim());
    setQuery('');
    box?.blur();
  };

  const onKey = (e) => {
    if (e.key === 'ArrowDown') {
      e.preventDefault();
      setSelected((i) => Math.min(hits.length - 1, i + 1));
    } else if (e.key === 'ArrowUp') {
      e.preventDefault();
      setSelected((i) => Math.max(0, i - 1));
    } else if (e.key === 'Enter') {
      e.preventDefault();
      open(hits[selected], e.currentTarget);
    } else if (e.key === 'Escape' && query) {
      e.preventDefault();
      setQuery('');
    }
  };

  return (
    <div class="st-search">
      <Icon name="search" size={14} />
      <input
        type="text"
        placeholder="Search settings"
        value={query}
        spellcheck={false}
        onInput={(e) => {
          setQuery(e.currentTarget.value);
          setSelected(0);
        }}
        onKeyDown={onKey}
      />
      <kbd class="muted">Ctrl K</kbd>
      {query.trim() && (
        <div class="st-hits" role="listbox">
          {hits.length ? (
            hits.map((hit, i) => {
              const p = pageById(hit.page);
              return (
                <button
                  type="button"
                  role="option"
                  key={`${hit.page}/${hit.section ?? ''}`}
                  class={i === selected ? 'st-hit on' : 'st-hit'}
                  aria-selected={i === selected ? 'true' : 'false'}
                  onMouseEnter={() => setSelected(i)}
                  onMouseDown={(e) => e.preventDefault()}
                  onClick={(e) => open(hit, e.currentTarget.closest('.st-search')?.querySelector('input'))}
                >
                  <Icon name={p.icon} size={14} />
                  <span>
                    {hit.section ?? p.label}
                    {hit.section && <small class="muted">{p.label}</small>}
                  </span>
                </button>
              );
            })
          ) : (
            <p class="muted st-nohit">{noMatchText(query)}</p>
          )}
        </div>
      )}
    </div>
  );
}
