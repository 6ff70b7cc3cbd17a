// The native side, through the framework's script interface that the program injects into this
// page as the global object `vyre` before this script runs.

const k_missing = 'The command bridge is not available on this page.';

function api() {
  return globalThis.vyre;
}

export function invoke(name, args) {
  const v = api();
  return v ? v.invoke(name, args) : Promise.reject(k_missing);
}

export function listen(name, cb) {
  const v = api();
  return v ? v.listen(name, cb) : Promise.reject(k_missing);
}

export function currentWindow() {
  const v = api();
  if (v) return v.currentWindow();
  const refuse = () => Promise.reject(k_missing);
  return { label: undefined, close: refuse, minimize: refuse, startDragging: refuse };
}
