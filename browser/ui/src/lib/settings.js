// The page's settings object: its defaults and the merge of a stored or
// imported object with them. The page owns the whole object; the native side
// reads only its own part of it.

// "newtab" has a button and a label in the settings, so it is known (and off) like the other
// optional buttons; without it the merge would drop a stored New tab button.
export const k_toolbar_ids = ['back', 'forward', 'reload', 'home', 'address', 'shield', 'downloads', 'bookmarks', 'history', 'newtab', 'settings', 'menu'];
const k_hidden_items = new Set(['home', 'history', 'newtab', 'settings', 'bookmarks']);

export const k_default_shortcuts = {
  newTab: 'Ctrl+T',
  closeTab: 'Ctrl+W',
  reopenTab: 'Ctrl+Shift+T',
  nextTab: 'Ctrl+Tab',
  prevTab: 'Ctrl+Shift+Tab',
  focusAddress: 'Ctrl+L',
  reload: 'Ctrl+R',
  back: 'Alt+Left',
  forward: 'Alt+Right',
  home: 'Alt+Home',
  bookmark: 'Ctrl+D',
  bookmarks: 'Ctrl+Shift+O',
  history: 'Ctrl+H',
  downloads: 'Ctrl+J',
  settings: 'Ctrl+,',
  zoomIn: 'Ctrl+=',
  zoomOut: 'Ctrl+-',
  zoomReset: 'Ctrl+0',
  devtools: 'F12',
  fullscreen: 'F11',
  toggleBookmarksBar: 'Ctrl+Shift+B',
  pinTab: '',
  duplicateTab: 'Ctrl+Shift+K',
  muteTab: 'Ctrl+M',
  toggleSidebar: 'Ctrl+Shift+S',
};

export const k_vyre_dark = {
  name: 'Vyre Dark',
  accent: '#1793d1',
  background: '#0f1014',
  surface: '#181a20',
  foreground: '#e6e8ee',
  muted: '#7f8796',
  border: '#2a2e38',
  font: 'Inter',
  monoFont: 'JetBrains Mono',
  radius: 10,
  shape: '',
};

const k_dials = [
  ['Wikipedia', 'https://www.wikipedia.org'],
  ['YouTube', 'https://www.youtube.com'],
  ['GitHub', 'https://github.com'],
  ['Reddit', 'https://www.reddit.com'],
  ['News', 'https://news.ycombinator.com'],
  ['Maps', 'https://www.openstreetmap.org'],
];

const k_keywords = [
  { key: 'yt', name: 'YouTube', url: 'https://www.youtube.com/results?search_query=%s' },
  { key: 'w', name: 'Wikipedia', url: 'https://en.wikipedia.org/w/index.php?search=%s' },
  { key: 'gh', name: 'GitHub', url: 'https://github.com/search?q=%s' },
  { key: 'r', name: 'Reddit', url: 'https://www.reddit.com/search/?q=%s' },
  { key: 'maps', name: 'Maps', url: 'https://www.openstreetmap.org/search?query=%s' },
  { key: 'ddg', name: 'DuckDuckGo', url: 'https://duckduckgo.com/?q=%s' },
];

// Seven characters of letters and digits; the random source is a parameter
// so tests can fix it.
export function randomId(random = Math.random) {
  const k_chars = 'abcdefghijklmnopqrstuvwxyz0123456789';
  let id = '';
  for (let i = 0; i < 7; i++) id += k_chars[Math.floor(random() * k_chars.length)];
  return id;
}

export function defaultSettings(random = Math.random) {
  return {
    appearance: {
      followVyreshell: true,
      custom: { ...k_vyre_dark },
      accentOverride: '',
      radius: -1,
      font: '',
      density: 'comfortable',
      animation: 1,
      glass: true,
      siteScheme: 'theme',
      defaultZoom: 1,
      bookmarksBar: 'newtab',
    },
    tabs: {
      layout: 'top',
      shape: 'rounded',
      width: 220,
      suspendMinutes: 15,
      newTabPosition: 'afterCurrent',
      closeButton: 'hover',
      collapsed: false,
    },
    toolbar: {
      position: 'top',
      hideAddress: false,
      addressView: 'name',
      compact: false,
      items: k_toolbar_ids.map((id) => ({ id, show: !k_hidden_items.has(id) })),
    },
    home: 'vyre://newtab',
    newtab: {
      background: { kind: 'vyreshell', color: '#16131f', from: '#1793d1', to: '#8b5cf6', angle: 135, image: '', dim: 0.25, blur: 0 },
      clock: 'large',
      seconds: false,
      h24: true,
      greeting: true,
      name: '',
      dials: k_dials.map(([title, url]) => ({ id: randomId(random), title, url })),
      dialStyle: 'tiles',
      searchPos: 'center',
      widgets: { weather: true, todo: false },
      weatherCity: '',
    },
    search: { engine: 'google', custom: '', suggestions: true, keywords: k_keywords.map((k) => ({ ...k })) },
    privacy: {
      blocker: 'balanced',
      dnt: true,
      httpsOnly: false,
      passwords: true,
      autofill: true,
      clearOnExit: { cookies: false, cache: false, history: false, downloads: false },
    },
    sites: {},
    startup: { mode: 'restore', pages: [] },
    shortcuts: { ...k_default_shortcuts },
    downloads: { folder: '', ask: false },
  };
}

function isPlainObject(v) {
  return v !== null && typeof v === 'object' && !Array.isArray(v);
}

// A list counts as an object, as the stored form has it.
function kindOf(v) {
  if (v === null) return 'null';
  if (Array.isArray(v)) return 'object';
  return typeof v;
}

function mergeValue(def, stored) {
  if (isPlainObject(def) && isPlainObject(stored)) {
    const out = {};
    for (const key of Object.keys(def)) out[key] = key in stored ? mergeValue(def[key], stored[key]) : def[key];
    for (const key of Object.keys(stored)) if (!(key in def)) out[key] = stored[key];
    return out;
  }
  return stored !== null && stored !== undefined && kindOf(stored) === kindOf(def) ? stored : def;
}

// The stored (or imported) object completed with the defaults.
export function mergeSettings(stored, defaults = defaultSettings()) {
  if (!isPlainObject(stored)) return defaults;
  const merged = mergeValue(defaults, stored);
  merged.sites = isPlainObject(stored.sites) ? stored.sites : defaults.sites;
  const items = Array.isArray(merged.toolbar.items) ? merged.toolbar.items : [];
  const known = items.filter((it) => isPlainObject(it) && k_toolbar_ids.includes(it.id));
  for (const id of k_toolbar_ids) if (!known.some((it) => it.id === id)) known.push({ id, show: false });
  merged.toolbar.items = known;
  merged.shortcuts = { ...k_default_shortcuts, ...(isPlainObject(stored.shortcuts) ? stored.shortcuts : {}) };
  return merged;
}

// An imported file holds {"vyrebrowser": 1, "settings": {...}} or the bare object.
export function settingsFromFile(text, defaults = defaultSettings()) {
  const parsed = JSON.parse(text);
  const inner = isPlainObject(parsed) && isPlainObject(parsed.settings) ? parsed.settings : parsed;
  return mergeSettings(inner, defaults);
}
