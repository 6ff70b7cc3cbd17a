// The Vyrebrowser page: install, update, open, pin and remove the companion browser.

import { useEffect, useState } from 'preact/hooks';
import { api, errorText } from '../../../lib/api.js';
import { ConfirmDialog, Notice, Row } from '../../../lib/ui.js';
import { subscribe } from '../../../lib/useSettings.js';

export const desc =
  'A web browser that wears your current look and follows it live: tabs, bookmarks, an ad and tracker blocker, and lots of layout options. It uses this PC\'s network settings and policies.';

// The browser's launcher app in the dock's pinned list, matched by app id.
const pinnedIndex = (settings, app) => (settings.dock?.pinned ?? []).findIndex((p) => app && p.appId === app.appId);

export default function Vyrebrowser({ settings, set }) {
  const [status, setStatus] = useState(null);
  const [bar, setBar] = useState(null);
  const [notice, setNotice] = useState(null);
  const [asking, setAsking] = useState(false);
  const [app, setApp] = useState(null);

  useEffect(() => {
    let live = true;
    api.vyrebrowserStatus().then((s) => live && setStatus(s), (e) => live && setNotice({ kind: 'error', text: errorText(e) }));
    const stop = subscribe('vyrebrowser://progress', (p) => setBar((b) => (b ? { pct: p.pct, stage: p.stage } : b)));
    return () => {
      live = false;
      stop();
    };
  }, []);
  useEffect(() => {
    if (!status?.installed) return;
    api.appForWindow(status.path, '').then(setApp, () => setApp(null));
  }, [status?.installed, status?.path]);

  const running = bar !== null;
  const removePin = () => {
    const i = pinnedIndex(settings, app);
    if (i < 0) return;
    const pinned = [...settings.dock.pinned];
    pinned.splice(i, 1);
    set(['dock', 'pinned'], pinned);
  };
  const install = async () => {
    setNotice(null);
    setBar({ pct: 3, stage: 'Starting…' });
    try {
      setStatus(await api.vyrebrowserInstall());
      setNotice({ kind: 'ok', text: "Vyrebrowser is installed. It's in the Start menu and the launcher." });
    } catch (e) {
      setNotice({ kind: 'error', text: errorText(e) });
    } finally {
      setBar(null);
    }
  };
  const uninstall = async () => {
    setAsking(false);
    setNotice(null);
    setBar({ pct: 3, stage: 'Removing…' });
    try {
      setStatus(await api.vyrebrowserUninstall());
      removePin();
      setNotice({ kind: 'ok', text: 'Vyrebrowser was removed.' });
    } catch (e) {
      setNotice({ kind: 'error', text: errorText(e) });
    } finally {
      setBar(null);
    }
  };
  const open = () => api.vyrebrowserOpen().catch((e) => setNotice({ kind: 'error', text: errorText(e) }));
  const defaultApps = () =>
    api.vyrebrowserDefaultApps().catch((e) => setNotice({ kind: 'error', text: errorText(e) }));
  const togglePin = async () => {
    let found = app;
    try {
      found = await api.appForWindow(status.path, '');
    } catch (e) {
      setNotice({ kind: 'error', text: errorText(e) });
      return;
    }
    if (!found) {
      setNotice({ kind: 'error', text: "Couldn't find Vyrebrowser in the Start menu yet. Try again in a moment." });
      return;
    }
    setApp(found);
    const pinned = [...(settings.dock?.pinned ?? [])];
    const i = pinned.findIndex((p) => p.appId === found.appId);
    if (i >= 0) {
      pinned.splice(i, 1);
      set(['dock', 'pinned'], pinned);
      setNotice({ kind: 'ok', text: 'Vyrebrowser was unpinned from the dock.' });
    } else {
      pinned.push({ name: found.name, appId: found.appId });
      set(['dock', 'pinned'], pinned);
      setNotice({ kind: 'ok', text: 'Vyrebrowser is pinned to the dock. Click it there to open it.' });
    }
  };

  if (!status) return <p class="muted" data-vb-state="checking">Checking…</p>;
  const offerUpdate = status.bundledVersion && status.version && status.bundledVersion !== status.version;
  return (
    <div data-vb-state={status.installed ? 'installed' : 'missing'}>
      {status.installed ? (
        <>
          <Row label={`Installed${status.version ? ` · ${status.version}` : ''}`} desc={status.path}>
            <button type="button" class="btn primary" disabled={running} onClick={open}>
              Open
            </button>
            <button type="button" class="btn" disabled={running} onClick={togglePin}>
              {pinnedIndex(settings, app) >= 0 ? 'Unpin from dock' : 'Pin to dock'}
            </button>
            {offerUpdate && (
              <button type="button" class="btn" disabled={running} onClick={install}>
                Update to {status.bundledVersion}
              </button>
            )}
            <button type="button" class="btn" disabled={running} onClick={() => setAsking(true)}>
              Uninstall
            </button>
          </Row>
          <Row
            label="Default browser"
            desc="Opens Windows' Default apps page at Vyrebrowser, where you can choose it for web links. Vyreshell doesn't change this itself."
          >
            <button type="button" class="btn" onClick={defaultApps}>
              Make Vyrebrowser the default browser
            </button>
          </Row>
        </>
      ) : (
        <Row
          label={status.bundled ? 'Not installed' : 'Installer not included'}
          desc={
            status.bundled
              ? `Installs for your account only (no admin needed)${status.bundledVersion ? `, version ${status.bundledVersion}` : ''}. Nothing is downloaded.`
              : "This Vyreshell build doesn't contain the Vyrebrowser installer."
          }
        >
          <button type="button" class="btn primary" disabled={!status.bundled || running} onClick={install}>
            {running ? 'Installing…' : 'Install'}
          </button>
        </Row>
      )}
      {bar && (
        <div class="vb-progress" data-vb-progress>
          <span class="vb-track">
            <span style={{ width: `${Math.max(3, Math.min(100, bar.pct))}%` }} />
          </span>
          <span class="muted">{bar.stage}</span>
        </div>
      )}
      {notice && <Notice kind={notice.kind}>{notice.text}</Notice>}
      {asking && (
        <ConfirmDialog title="Uninstall Vyrebrowser?" yes="Uninstall" danger onYes={uninstall} onNo={() => setAsking(false)}>
          The browser is removed. Your bookmarks, history, saved passwords and settings stay in %LOCALAPPDATA%\Vyrebrowser in
          case you install it again.
        </ConfirmDialog>
      )}
      <style>{k_style}</style>
    </div>
  );
}

const k_style = `
.vb-progress { display: flex; align-items: center; gap: 10px; margin: 8px 0; }
.vb-track { flex: 1; height: 4px; border-radius: 2px; background: rgba(255,255,255,.08); overflow: hidden; }
.vb-track > span { display: block; height: 100%; background: var(--accent); transition: width .2s; }
`;
