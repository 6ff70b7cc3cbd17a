// The what's-new view: the newest release's items, the few before it, and a way to Settings.

import { useEffect, useRef, useState } from 'preact/hooks';
import { api, closeWindow, logPage, startDragging } from '../lib/api.js';
import { closeAfterSeen, earlierReleases, formatReleaseDate, newestRelease, runGo } from '../lib/changelog.js';
import { Icon } from '../lib/icons.js';
import { staggerStyle } from '../lib/motion.js';
import { useSettings } from '../lib/useSettings.js';

export default function WhatsNew() {
  useSettings();
  const [tag, setTag] = useState(null);
  const gotIt = useRef(null);
  const closing = useRef(false);
  const release = newestRelease();

  const close = () => {
    if (closing.current) return Promise.resolve();
    closing.current = true;
    return closeAfterSeen({
      seen: () => api.whatsNewSeen(),
      close: () => closeWindow().catch(() => {}),
      log: (msg) => logPage('error', msg),
    });
  };
  const go = (action) => runGo(api, action).catch(() => {}).then(close);

  useEffect(() => {
    api.whatsNewRelease().then(setTag, () => {});
    gotIt.current?.focus();
    const onKey = (e) => {
      if (e.key === 'Escape' || e.key === 'Enter') {
        e.preventDefault();
        close();
      }
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, []);

  return (
    <div class="wn">
      <header class="wn-head" onMouseDown={(e) => e.target === e.currentTarget && startDragging().catch(() => {})}>
        <span class="wn-badge">
          <Icon name="star" size={14} /> What's new
        </span>
        <span class="wn-date">{tag ? formatReleaseDate(tag.slice(0, 10)) : ''}</span>
        <button type="button" class="wn-close" title="Close (Esc)" onClick={close}>
          <Icon name="close" size={16} />
        </button>
      </header>
      <h1 class="wn-title">{release.title}</h1>
      <div class="wn-items">
        {release.items.map((item, i) => {
          const body = (
            <>
              <Icon name={item.icon} size={18} />
              <span class="wn-text">
                <b>{item.title}</b>
                <span class="wn-muted">{item.text}</span>
              </span>
              {item.go && <Icon name="next" size={16} className="wn-next" />}
            </>
          );
          return item.go ? (
            <button type="button" class="wn-item wn-go" style={staggerStyle(i)} key={item.title} onClick={() => go(item.go)}>
              {body}
            </button>
          ) : (
            <div class="wn-item" style={staggerStyle(i)} key={item.title}>
              {body}
            </div>
          );
        })}
        <details class="wn-earlier">
          <summary>
            <Icon name="clock" size={14} /> Earlier updates
          </summary>
          {earlierReleases().map((r) => (
            <div class="wn-release" key={r.version}>
              <div>
                <b>{r.title}</b> <span class="wn-muted wn-small">{r.version}</span>
              </div>
              <div class="wn-muted">{r.items.map((it) => it.title).join(' · ')}</div>
            </div>
          ))}
        </details>
      </div>
      <footer class="wn-foot">
        <span class="wn-muted">
          Version {release.version}.{' '}
          <a href="#" onClick={(e) => (e.preventDefault(), go({ open_settings: 'whatsnew' }))}>
            See every update
          </a>{' '}
          in Settings → Updates & news.
        </span>
        <button type="button" class="btn primary" ref={gotIt} onClick={close}>
          Got it
        </button>
      </footer>
    </div>
  );
}
