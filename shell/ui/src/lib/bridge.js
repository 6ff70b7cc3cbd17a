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
