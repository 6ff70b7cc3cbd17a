// The per-site settings as the settings view edits them: which hosts a search finds, the zoom
// choices, the permission labels, and one edit of a host's entry.

export const k_site_zooms = [0.5, 0.67, 0.75, 0.8, 0.9, 1, 1.1, 1.25, 1.5, 1.75, 2];

export const k_perm_labels = {
  camera: 'Camera',
  microphone: 'Microphone',
  location: 'Location',
  notifications: 'Notifications',
  clipboard: 'Clipboard',
  autoplay: 'Autoplay',
  downloads: 'Multiple downloads',
  sensors: 'Sensors',
  files: 'Files',
  fonts: 'Fonts',
  midi: 'MIDI',
  windows: 'Window management',
};

export const permLabel = (name) => k_perm_labels[name] || name;

// A zoom factor as a whole percentage: 0.67 is "67%".
export const zoomPercent = (z) => `${Math.round(z * 100)}%`;

// The stored hosts that contain the lower-cased text, sorted.
export function findSites(sites, text) {
  const needle = String(text || '').toLowerCase();
  return Object.keys(sites || {})
    .filter((host) => host.includes(needle))
    .sort();
}

// The drop-down's zoom factors. A zoom set from the site panel need not be one of them; it is
// offered too, in its place, so the drop-down shows what is stored.
export function zoomChoices(current) {
  if (!Number.isFinite(current) || k_site_zooms.some((z) => Math.abs(z - current) < 0.001)) return k_site_zooms;
  return [...k_site_zooms, current].sort((a, b) => a - b);
}

// The settings after one edit of a host's entry, the host taken as it is stored.
// Kinds: zoom (null removes it), blocker (true removes the key), perm (`ask` removes the
// entry), allowHttp (removes it), reset (removes the host).
export function editSite(settings, host, edit) {
  const sites = { ...(settings.sites || {}) };
  if (edit.kind === 'reset') {
    delete sites[host];
    return { ...settings, sites };
  }
  const site = { ...(sites[host] || {}) };
  switch (edit.kind) {
    case 'zoom':
      if (Number.isFinite(edit.value)) site.zoom = edit.value;
      else delete site.zoom;
      break;
    case 'blocker':
      if (edit.value) delete site.blocker;
      else site.blocker = false;
      break;
    case 'perm': {
      const perms = { ...(site.perms || {}) };
      if (edit.value === 'allow' || edit.value === 'block') perms[edit.name] = edit.value;
      else delete perms[edit.name];
      site.perms = perms;
      break;
    }
    case 'allowHttp':
      delete site.allowHttp;
      break;
    default:
      return settings;
  }
  sites[host] = site;
  return { ...settings, sites };
}
