// Privacy & blocker: the blocker's strength and lists, the privacy switches, clearing on exit and
// now, and what the network follows.
import { useEffect, useState } from 'preact/hooks';
import * as api from '../../lib/api.js';
import { listsLine, rulesLine } from '../../lib/blocker.js';
import { Switch } from './controls.jsx';

const k_strengths = [
  ['off', 'Off'],
  ['basic', 'Trackers'],
  ['balanced', 'Balanced'],
  ['strict', 'Strict'],
];
const k_clear_kinds = [
  ['cookies', 'Cookies and site data'],
  ['cache', 'Cache'],
  ['history', 'History'],
  ['downloads', 'Download list'],
  ['passwords', 'Saved passwords'],
  ['autofill', 'Autofill data'],
];

// `message` is the section's one status line, shared with the list download.
function ClearNow({ message, setMessage }) {
  const [kinds, setKinds] = useState({ cache: true });
  const [running, setRunning] = useState(false);
  const picked = Object.keys(kinds).filter((k) => kinds[k]);
  const run = () => {
    setRunning(true);
    setMessage('');
    api
      .clearData(picked)
      .then(() => setMessage('Cleared.'), (e) => setMessage(String(e)))
      .finally(() => setRunning(false));
  };
  return (
    <section class="set-card" data-block="clear-now">
      <h3>Clear browsing data now</h3>
      {k_clear_kinds.map(([k, label]) => (
        <label class="set-check" key={k}>
          <input type="checkbox" data-kind={k} checked={!!kinds[k]} onChange={(e) => setKinds({ ...kinds, [k]: e.currentTarget.checked })} />
          {label}
        </label>
      ))}
      <div class="set-actions">
        <button type="button" class="primary" disabled={!picked.length || running} onClick={run}>
          {running ? 'Clearing…' : 'Clear now'}
        </button>
        {message && <span class="set-message">{message}</span>}
      </div>
    </section>
  );
}

// `formSaving` is false where the web engine neither saves passwords nor fills in forms.
export default function PrivacySection({ settings, set, blocker, setBlocker, formSaving = true }) {
  const p = settings.privacy;
  const onExit = p.clearOnExit || {};
  const [message, setMessage] = useState('');
  const [updating, setUpdating] = useState(false);
  const setExit = (k, v) => set({ ...settings, privacy: { ...p, clearOnExit: { ...onExit, [k]: v } } });
  const setPrivacy = (k, v) => set({ ...settings, privacy: { ...p, [k]: v } });
  const info = () => api.blockerInfo().then(setBlocker, () => {});
  useEffect(() => {
    info();
  }, []);
  // The count is asked once the store has rebuilt the rules for the new level.
  const setStrength = (v) => Promise.resolve(setPrivacy('blocker', v)).then(info);
  const updateLists = () => {
    setMessage('');
    setUpdating(true);
    api
      .blockerUpdate()
      .then(
        (b) => {
          setBlocker(b);
          setMessage('Lists updated.');
        },
        (e) => setMessage(String(e)),
      )
      .finally(() => setUpdating(false));
  };
  return (
    <div class="set-body" data-section="privacy">
      <section class="set-card">
        <h3>Ad &amp; tracker blocker</h3>
        <p class="set-note">
          Blocks requests to known ad and tracking servers (EasyList-style rules). It only touches ads and trackers: school or workplace filters,
          monitoring and their block pages are never blocked.
        </p>
        <div class="set-row">
          <span>
            Strength
            <small class="blocker-rules">{rulesLine(blocker.rules)}</small>
          </span>
          <div class="seg" role="radiogroup" aria-label="Strength">
            {k_strengths.map(([v, label]) => (
              <button type="button" key={v} data-strength={v} class={p.blocker === v ? 'on' : ''} onClick={() => setStrength(v)}>
                {label}
              </button>
            ))}
          </div>
        </div>
        <p class="set-note">
          Trackers blocks analytics and tracking only. Balanced also blocks ad networks. Strict adds the full EasyList and EasyPrivacy lists
          (download them below); some sites may break, and you can switch the blocker off per site from the shield.
        </p>
        {p.blocker === 'strict' && (
          <div class="set-row" data-block="lists">
            <span>
              EasyList + EasyPrivacy
              <small>{listsLine(blocker.listsUpdated)}</small>
            </span>
            <button type="button" disabled={updating} onClick={updateLists}>
              {updating ? 'Downloading…' : 'Download / update lists'}
            </button>
          </div>
        )}
      </section>
      <section class="set-card">
        <h3>Privacy</h3>
        <Switch label="Send Do Not Track" note="Asks sites not to track you (DNT and Global Privacy Control). Sites may ignore it." checked={p.dnt} onChange={(v) => setPrivacy('dnt', v)} />
        <Switch
          label="HTTPS-only mode"
          note="Upgrades every site to a secure connection; if a site can't do HTTPS you're asked first."
          checked={p.httpsOnly}
          onChange={(v) => setPrivacy('httpsOnly', v)}
        />
        <Switch
          label="Offer to save passwords"
          note="WebView2's built-in password saving, stored in your Windows profile."
          caveat={formSaving ? null : 'This web engine does not save passwords.'}
          checked={p.passwords}
          onChange={(v) => setPrivacy('passwords', v)}
        />
        <Switch
          label="Autofill forms"
          note="Addresses and other form entries."
          caveat={formSaving ? null : 'This web engine does not fill in forms.'}
          checked={p.autofill}
          onChange={(v) => setPrivacy('autofill', v)}
        />
      </section>
      <section class="set-card" data-block="clear-on-exit">
        <h3>Clear when Vyrebrowser closes</h3>
        <Switch label="Cookies and site data" note="Signs you out of sites." checked={!!onExit.cookies} onChange={(v) => setExit('cookies', v)} />
        <Switch label="Cached images and files" checked={!!onExit.cache} onChange={(v) => setExit('cache', v)} />
        <Switch label="Browsing history" checked={!!onExit.history} onChange={(v) => setExit('history', v)} />
        <Switch label="Download list" checked={!!onExit.downloads} onChange={(v) => setExit('downloads', v)} />
      </section>
      <ClearNow message={message} setMessage={setMessage} />
      <section class="set-card" data-block="network">
        <h3>Network</h3>
        <p class="set-note">
          Vyrebrowser always uses Windows' proxy, DNS and certificate settings and any school, work or Edge/WebView2 policies on this PC. It has no
          proxy, VPN or DNS switches, and sites with untrusted certificates are not loaded.
        </p>
      </section>
    </div>
  );
}
