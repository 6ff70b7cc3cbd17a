// The one place the page's modules reach the framework's bridge. The entry
// script hands the framework's module over before any view loads; tests hand
// over a recording fake instead, so no module here imports the framework.

const k_missing = 'The page bridge is not available.';

let current = null;

export function setBridge(bridge) {
  current = bridge || null;
}

export function bridge() {
  return current;
}

// A command call that never throws synchronously: whatever goes wrong comes
// back as a rejected promise, like a command's own failure.
export function invoke(name, args) {
  if (!current || typeof current.invoke !== 'function') return Promise.reject(k_missing);
  try {
    return current.invoke(name, args);
  } catch (e) {
    return Promise.reject(e);
  }
}

// Subscribes to a native event; the callback gets the event's payload. The
// framework hands over the whole message ({event, payload}). Resolves with
// the unsubscribe function.
export function listen(name, callback) {
  if (!current || typeof current.listen !== 'function') return Promise.reject(k_missing);
  try {
    return Promise.resolve(current.listen(name, (message) => callback(message ? message.payload : undefined)));
  } catch (e) {
    return Promise.reject(e);
  }
}

export function currentLabel() {
  if (!current || typeof current.currentLabel !== 'function') return '';
  try {
    return current.currentLabel() || '';
  } catch {
    return '';
  }
}

/* The framework's window functions for the window this page is in. Each is
   a built-in command, so it fails the way a command does. */
export const closeWindow = () => invoke('window:close', {});

// Escape closes the page's window, unless a dialog is open on it (it keeps its own Escape) or
// the key was taken already; answers the function that stops listening.
export function closeOnEscape(target = window) {
  const onKey = (e) => {
    if (e.key !== 'Escape' || e.defaultPrevented) return;
    if (target.document?.querySelector('[role=dialog], .modal-backdrop')) return;
    e.preventDefault();
    closeWindow().catch(() => {});
  };
  target.addEventListener('keydown', onKey);
  return () => target.removeEventListener('keydown', onKey);
}
export const minimiseWindow = () => invoke('window:minimize', {});
export const hideWindow = () => invoke('window:hide', {});
// Moves the window with the mouse button that is down: call it from the
// press on a drag region.
export const startDragging = () => invoke('window:start_dragging', {});
// Resizes the window from its south-east corner with the mouse button that is down.
export const startResizeDragging = () => invoke('window:start_resize_dragging', {});
export const setPhysicalPosition = (x, y) => invoke('window:set_position', { x, y, physical: true });
export const setPhysicalSize = (width, height) => invoke('window:set_size', { width, height, physical: true });

// The window's outer rectangle in physical pixels.
export function outerRect() {
  return Promise.all([invoke('window:outer_position', {}), invoke('window:outer_size', {})]).then(([p, s]) => ({
    x: p.x,
    y: p.y,
    width: s.width,
    height: s.height,
  }));
}

// Calls back with true when the window gains the keyboard focus and false
// when it loses it; gives back the function that stops the calls.
export function onFocusChanged(callback, target = globalThis.window) {
  if (!target || typeof target.addEventListener !== 'function') return () => {};
  const gained = () => callback(true);
  const lost = () => callback(false);
  target.addEventListener('focus', gained);
  target.addEventListener('blur', lost);
  return () => {
    target.removeEventListener('focus', gained);
    target.removeEventListener('blur', lost);
  };
}

// The address the page loads a local file by: the framework's file protocol
// takes the whole absolute path as one encoded segment.
export function fileUrl(path) {
  return `asset://localhost/${encodeURIComponent(String(path ?? ''))}`;
}

// The framework's open-file dialog for one file; resolves with its path, or
// null when the user cancels.
export function chooseFile({ title, filters, defaultPath } = {}) {
  const args = {};
  if (title) args.title = title;
  if (filters) args.filters = filters;
  if (defaultPath) args.defaultPath = defaultPath;
  return invoke('dialog:open', args).then((picked) => (Array.isArray(picked) && picked.length ? picked[0] : null));
}

// The framework's own open and save dialogs, given their whole options; each resolves with what
// the dialog answered.
export const openDialog = (options) => invoke('dialog:open', options);
export const saveDialog = (options) => invoke('dialog:save', options);
// The path of path inside one of the user's known folders (`document`, `download`, ...).
export const resolveDirectory = (directory, path) => invoke('path:resolve_directory', { directory, path });

// The framework's folder dialog; resolves with the chosen folder, or null
// when the user cancels.
export function chooseFolder({ title, defaultPath } = {}) {
  const args = { directory: true };
  if (title) args.title = title;
  if (defaultPath) args.defaultPath = defaultPath;
  return invoke('dialog:open', args).then((picked) => (Array.isArray(picked) && picked.length ? picked[0] : null));
}
