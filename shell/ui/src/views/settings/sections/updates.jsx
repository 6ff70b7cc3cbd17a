// The "Updates & news" page: the update card, the automatic-updates switch and every release.

import { useEffect, useState } from 'preact/hooks';
import { api, errorText } from '../../../lib/api.js';
import { formatReleaseDate, k_releases, runGo } from '../../../lib/changelog.js';
import { Icon } from '../../../lib/icons.js';
import { staggerStyle } from '../../../lib/motion.js';
import { Notice, Row, Section, Toggle } from '../../../lib/ui.js';
import { k_auto_desc, k_install_note, k_manual_desc, updateCard } from '../../../lib/updateCard.js';
import { subscribe } from '../../../lib/useSettings.js';

export const desc = ({ settings }) => (settings && !settings.manualUpdates ? k_auto_desc : k_manual_desc);

function UpdateCard({ auto }) {
  const [version, setVersion] = useState(null);
  const [info, setInfo] = useState(null);
  const [progress, setProgress] = useState(null);
  const [busy, setBusy] = useState(null);
  const [error, setError] = useState(null);

  useEffect(() => {
    let live = true;
    api.appVersion().then((v) => live && setVersion(v), () => {});
    api.updateStatus().then((i) => live && i && setInfo(i), () => {});
    const stops = [
      subscribe('update://available', (i) => setInfo(i)),
      subscribe('update://ready', (i) => {
        setInfo(i);
        setProgress(null);
      }),
      subscribe('update://progress', (p) => setProgress(p)),
    ];
    return () => {
      live = false;
      stops.forEach((stop) => stop());
    };
  }, []);

  const check = async () => {
    setBusy('checking');
    setError(null);
    try {
      setInfo(await api.updateCheck());
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(null);
    }
  };
  const install = async () => {
    setBusy('installing');
    setError(null);
    try {
      await api.updateInstall();
    } catch (e) {
      setError(errorText(e));
      setBusy(null);
    }
  };

  const card = updateCard({ info, progress, version, auto, busy });
  return (
    <div>
      <div class={card.isNew ? 'up-card up-new' : 'up-card'} data-update-card>
        <Icon name={card.icon} size={22} className="up-icon" />
        <div class="up-text">
          <b>{card.bold}</b>
          <span class="muted">{card.muted}</span>
          {card.bar != null && (
            <span class="up-bar">
              <span style={{ width: `${card.bar}%` }} />
            </span>
          )}
        </div>
        {card.isNew ? (
          <button type="button" class="btn primary" disabled={!!busy} onClick={install}>
            {card.action}
          </button>
        ) : (
          <button type="button" class="btn" disabled={!!busy} onClick={check}>
            {busy === 'checking' ? (
              card.action
            ) : (
              <>
                <Icon name="refresh" size={14} /> {card.action}
              </>
            )}
          </button>
        )}
      </div>
      {busy === 'installing' && <Notice>{k_install_note}</Notice>}
      {error && <Notice kind="error">{error}</Notice>}
    </div>
  );
}

function ReleaseItems({ release }) {
  return (
    <div class="up-items">
      {release.items.map((item, i) => {
        const body = (
          <>
            <Icon name={item.icon} size={16} />
            <span class="up-item-text">
              <b>{item.title}</b>
              <span class="muted">{item.text}</span>
            </span>
            {item.go && <Icon name="next" size={14} className="up-next" />}
          </>
        );
        const style = staggerStyle(Math.min(i, 12));
        return item.go ? (
          <button type="button" class="up-item up-go" style={style} key={i} onClick={() => runGo(api, item.go).catch(() => {})}>
            {body}
          </button>
        ) : (
          <div class="up-item" style={style} key={i}>
            {body}
          </div>
        );
      })}
    </div>
  );
}

export default function Updates({ settings, set }) {
  const auto = !settings.manualUpdates;
  return (
    <div>
      <UpdateCard auto={auto} />
      <Row
        label="Install updates automatically"
        desc="Off: Vyreshell only tells you, and you press Update now when it suits you."
      >
        <Toggle value={auto} onChange={(on) => set(['manualUpdates'], !on)} />
      </Row>
      <style>{k_style}</style>
      {k_releases.map((release, i) => (
        <Section
          key={release.version}
          title={release.title}
          desc={
            <>
              {`Version ${release.version} · ${formatReleaseDate(release.date)}`}
              {i === 0 && <span class="up-pill">Newest</span>}
            </>
          }
        >
          <ReleaseItems release={release} />
        </Section>
      ))}
    </div>
  );
}

const k_style = `
.up-card { display: flex; align-items: center; gap: 14px; padding: 14px; border-radius: 12px;
  background: rgba(255,255,255,.04); border: 1px solid var(--border, rgba(255,255,255,.08)); }
.up-card.up-new { border-color: rgba(var(--accent-rgb), .5); background: rgba(var(--accent-rgb), .08); }
.up-icon { flex: none; color: var(--accent); }
.up-text { flex: 1; display: flex; flex-direction: column; gap: 3px; min-width: 0; }
.up-bar { display: block; height: 4px; border-radius: 2px; background: rgba(255,255,255,.08); overflow: hidden; margin-top: 6px; }
.up-bar > span { display: block; height: 100%; background: var(--accent); }
.up-items { display: flex; flex-direction: column; gap: 2px; }
.up-item { display: flex; align-items: flex-start; gap: 10px; padding: 7px 8px; border: 0; border-radius: 8px;
  background: transparent; color: inherit; font: inherit; text-align: left; }
.up-item > .icon { flex: none; margin-top: 2px; color: var(--accent); }
.up-go { cursor: pointer; } .up-go:hover { background: rgba(255,255,255,.05); }
.up-item-text { flex: 1; display: flex; flex-direction: column; gap: 1px; }
.up-next { align-self: center; opacity: .5; }
.up-pill { margin-left: 8px; padding: 1px 8px; border-radius: 999px; font-size: 11px;
  background: rgba(var(--accent-rgb), .2); color: var(--accent); }
`;
