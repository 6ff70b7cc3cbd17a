// The one place the page reaches the native side. The entry script hands over
// the framework's bridge; tests hand over a recording fake.

const k_missing = 'The page bridge is not available.';
let current = null;

export function setBridge(bridge) {
  current = bridge || null;
}

export function invoke(name, args = {}) {
  if (!current) return Promise.reject(k_missing);
  try {
    return current.invoke(name, args);
  } catch (e) {
    return Promise.reject(e);
  }
}

// Resolves with the function that stops listening; the callback gets the payload.
export function listen(name, callback) {
  if (!current) return Promise.reject(k_missing);
  try {
    return Promise.resolve(current.listen(name, (m) => callback(m ? m.payload : undefined)));
  } catch (e) {
    return Promise.reject(e);
  }
}

// Listeners one effect holds together: `on` adds one (a refused listen is passed over), `off`
// collects the functions that end them and anything else the effect undoes on its way out.
export function listenerGroup() {
  const off = [];
  const on = (name, fn) =>
    listen(name, fn)
      .then((f) => off.push(f))
      .catch(() => {});
  return { on, off };
}

export function currentLabel() {
  try {
    return (current && current.currentLabel && current.currentLabel()) || '';
  } catch {
    return '';
  }
}

// The browser's own commands, by the names and argument keys the native side takes.
export const boot = () => invoke('boot');
export const uiReady = () => invoke('ui_ready');
export const quit = () => invoke('quit');
export const kvSet = (name, value) => invoke('kv_set', { name, value });
export const tabCreate = (id, url, active) => invoke('tab_create', { id, url, active });
export const tabActivate = (id, focus) => invoke('tab_activate', { id, focus });
export const tabNavigate = (id, url) => invoke('tab_navigate', { id, url });
export const tabClose = (id) => invoke('tab_close', { id });
export const tabRect = (x, y, w, h) => invoke('tab_rect', { x, y, w, h });
export const tabAction = (id, action) => invoke('tab_action', { id, action });
export const tabZoom = (id, zoom) => invoke('tab_zoom', { id, zoom });
export const tabFocus = () => invoke('tab_focus');
export const permRespond = (req, allow) => invoke('perm_respond', { req, allow });
export const clearData = (kinds) => invoke('clear_data', { kinds });
export const setTitle = (title) => invoke('set_title', { title });
export const setLook = (look, scheme) => invoke('set_look', { look, scheme });
export const getLook = () => invoke('get_look');
export const popShow = (kind, rect, payload, activate) =>
  invoke('pop_show', { kind, x: rect.x, y: rect.y, w: rect.w, h: rect.h, payload, activate });
export const popUpdate = (payload) => invoke('pop_update', { payload });
export const popState = () => invoke('pop_state');
export const popReveal = (seq, h) => invoke('pop_reveal', { seq, h });
export const popHide = (kind) => invoke('pop_hide', { kind });
export const popPick = (kind, value, keep = false) => invoke('pop_pick', { kind, value, keep });
export const historySearch = (q, limit = 200, before = null) => invoke('history_search', { q, limit, before });
export const historyDelete = (url) => invoke('history_delete', { url });
export const suggest = (q) => invoke('suggest', { q });
export const downloadsList = () => invoke('downloads_list');
export const downloadAction = (id, action) => invoke('download_action', { id, action });
export const downloadsClear = () => invoke('downloads_clear');
export const blockerInfo = () => invoke('blocker_info');
export const blockerUpdate = () => invoke('blocker_update');
export const weather = (city, fahrenheit) => invoke('weather', { city, fahrenheit });
export const vyreTheme = () => invoke('vyre_theme');
export const fileRead = (path) => invoke('file_read', { path });
export const fileWrite = (path, text) => invoke('file_write', { path, text });
export const openDefaultApps = () => invoke('open_default_apps');

// The framework's file and folder dialogs: the chosen path, or null when the user cancels.
export const dialogs = {
  open: (args) => invoke('dialog:open', { multiple: false, ...args }).then((p) => (Array.isArray(p) && p.length ? String(p[0]) : null)),
  save: (args) => invoke('dialog:save', args).then((p) => (typeof p === 'string' && p ? p : null)),
};

// The framework's open dialog for one file; resolves with its path, or null when cancelled.
export const chooseFile = (filters) =>
  invoke('dialog:open', { filters }).then((picked) => (Array.isArray(picked) && picked.length ? picked[0] : null));

// Framework functions of the window the page is in.
export const win = {
  minimize: () => invoke('window:minimize'),
  toggleMaximize: () => invoke('window:toggle_maximize'),
  startDragging: () => invoke('window:start_dragging'),
  isMaximized: () => invoke('window:is_maximized'),
  setFullscreen: (fullscreen) => invoke('window:set_fullscreen', { fullscreen }),
};
