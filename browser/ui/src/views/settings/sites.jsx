// Site settings: every host with settings of its own, found by a search, each with its zoom,
// blocker, HTTP exemption and remembered permissions.
import { useState } from 'preact/hooks';
import { editSite, findSites, permLabel, zoomChoices, zoomPercent } from '../../lib/sites.js';
import { Select } from './controls.jsx';

const k_blocker = [
  ['on', 'On'],
  ['off', 'Off for this site'],
];
const k_decisions = [
  ['allow', 'Allow'],
  ['block', 'Block'],
  ['ask', 'Ask'],
];

function Site({ host, site, edit }) {
  const zoom = Number.isFinite(site.zoom) ? site.zoom : null;
  const zooms = [['', 'Default'], ...zoomChoices(zoom).map((z) => [String(z), zoomPercent(z)])];
  const perms = site.perms && typeof site.perms === 'object' ? site.perms : {};
  return (
    <section class="set-card set-site" data-host={host}>
      <div class="set-site-head">
        <h3>{host}</h3>
        <button type="button" onClick={() => edit({ kind: 'reset' })}>
          Reset
        </button>
      </div>
      <Select label="Zoom" name="zoom" value={zoom === null ? '' : String(zoom)} options={zooms}
        onChange={(v) => edit({ kind: 'zoom', value: v === '' ? null : Number(v) })} />
      <Select label="Blocker" name="blocker" value={site.blocker === false ? 'off' : 'on'} options={k_blocker}
        onChange={(v) => edit({ kind: 'blocker', value: v === 'on' })} />
      {site.allowHttp && (
        <div class="set-row" data-row="allowHttp">
          <span>HTTP allowed</span>
          <button type="button" onClick={() => edit({ kind: 'allowHttp' })}>
            Remove
          </button>
        </div>
      )}
      {Object.keys(perms).map((name) => (
        <Select key={name} label={permLabel(name)} name={`perm-${name}`} value={perms[name]} options={k_decisions}
          onChange={(v) => edit({ kind: 'perm', name, value: v })} />
      ))}
    </section>
  );
}

export default function SitesSection({ settings, set }) {
  const [filter, setFilter] = useState('');
  const sites = settings.sites || {};
  const hosts = findSites(sites, filter);
  return (
    <div class="set-body" data-section="sites">
      <section class="set-card">
        <h3>Site settings</h3>
        <p class="set-note">Per-site zoom, blocker and permissions. Change them from the shield or padlock while on a site, or here.</p>
        <input type="search" class="set-field set-find" placeholder="Find a site" aria-label="Find a site" value={filter}
          onInput={(e) => setFilter(e.currentTarget.value)} />
        {!hosts.length && <p class="set-note">No site has its own settings yet.</p>}
      </section>
      {hosts.map((host) => (
        <Site key={host} host={host} site={sites[host] || {}} edit={(e) => set(editSite(settings, host, e))} />
      ))}
    </div>
  );
}
