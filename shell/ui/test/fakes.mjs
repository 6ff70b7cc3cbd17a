// Small stand-ins for the framework's bridge and the page's root element.

export function fakeElement() {
  const props = new Map();
  const attrs = new Map();
  return {
    props,
    attrs,
    style: {
      setProperty: (name, value) => props.set(name, String(value)),
      getPropertyValue: (name) => props.get(name) ?? '',
      removeProperty: (name) => props.delete(name),
    },
    setAttribute: (name, value) => attrs.set(name, String(value)),
    getAttribute: (name) => (attrs.has(name) ? attrs.get(name) : null),
    hasAttribute: (name) => attrs.has(name),
    removeAttribute: (name) => attrs.delete(name),
  };
}

export function installFakeDocument() {
  const root = fakeElement();
  globalThis.document = { documentElement: root };
  return root;
}

/* Records every command call. `answer(name, args)` decides the outcome: a
   value resolves, a thrown error rejects; by default every call resolves
   with null. */
export function fakeBridge({ label = '', answer = () => null } = {}) {
  const calls = [];
  const listeners = new Map();
  return {
    calls,
    listeners,
    invoke(name, args) {
      calls.push({ name, args });
      try {
        return Promise.resolve(answer(name, args));
      } catch (e) {
        return Promise.reject(e);
      }
    },
    // The framework calls listeners with the whole message.
    listen(name, callback) {
      listeners.set(name, callback);
      return Promise.resolve(() => listeners.delete(name));
    },
    emit(name, payload) {
      listeners.get(name)?.({ event: name, payload });
    },
    currentLabel: () => label,
  };
}

export const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
