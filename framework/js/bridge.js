// The page side of the command bridge. It speaks the engine's web-channel message protocol
// directly over `qt.webChannelTransport`, with no library of the engine's own: one native object
// ("bridge") has a `post` property and a `message(text)` signal that carries answers
// ({id, ok, value|error}) and events ({event, payload}). A call is posted by writing the property
// ("id\nname\nargs"): the channel replies to no write, so the answer alone comes back, by the
// signal.

const k_type = { signal: 1, init: 3, idle: 4, connectToSignal: 7, setProperty: 9, response: 10 };

let transportId = 0;
let callId = 0;
const transportReplies = new Map();
const pendingCalls = new Map();
const listeners = new Map();
let channel = null;

function transport() {
  return globalThis.qt && globalThis.qt.webChannelTransport;
}

function send(message) {
  transport().send(JSON.stringify(message));
}

function onBridgeMessage(text) {
  let m;
  try {
    m = JSON.parse(text);
  } catch {
    return;
  }
  if (typeof m.event === 'string') {
    for (const cb of [...(listeners.get(m.event) || [])]) {
      try {
        cb({ event: m.event, payload: m.payload });
      } catch (e) {
        setTimeout(() => {
          throw e;
        });
      }
    }
    return;
  }
  const pending = pendingCalls.get(m.id);
  if (!pending) return;
  pendingCalls.delete(m.id);
  if (m.ok) pending.resolve(m.value);
  else pending.reject(m.error);
}

function connect() {
  if (channel) return channel;
  channel = new Promise((resolve, reject) => {
    const t = transport();
    if (!t) {
      reject('The command bridge is not available on this page.');
      return;
    }
    let messageSignal = -1;
    t.onmessage = (event) => {
      const data = typeof event.data === 'string' ? JSON.parse(event.data) : event.data;
      if (data.type === k_type.response) {
        const done = transportReplies.get(data.id);
        if (done) {
          transportReplies.delete(data.id);
          done(data.data);
        } else if (typeof data.data === 'string' && data.data !== '') {
          onBridgeMessage(data.data);
        }
      } else if (data.type === k_type.signal && data.object === 'bridge' &&
                 data.signal === messageSignal) {
        onBridgeMessage(data.args[0]);
      }
    };
    const id = ++transportId;
    transportReplies.set(id, (objects) => {
      const info = objects && objects.bridge;
      const signal = info && info.signals.find(([name]) => name === 'message');
      const post = info && (info.properties || []).find((p) => p[1] === 'post');
      if (!signal || !post) {
        reject('The command bridge is not available on this page.');
        return;
      }
      messageSignal = signal[1];
      send({ type: k_type.connectToSignal, object: 'bridge', signal: messageSignal });
      send({ type: k_type.idle });
      resolve({ post: post[0] });
    });
    send({ type: k_type.init, id });
  });
  return channel;
}

// Opens the channel without calling anything, so that its handshake with the program runs while
// the page still loads what it shows; the first call then finds it open. A page without the
// bridge finds out at its first call, as it would without this.
export function prepare() {
  connect().catch(() => {});
}

function postCall(property, name, args) {
  const id = ++callId;
  return new Promise((resolve, reject) => {
    pendingCalls.set(id, { resolve, reject });
    const text = JSON.stringify(args === undefined ? null : args);
    send({ type: k_type.setProperty, object: 'bridge', property, value: `${id}\n${name}\n${text}` });
  });
}

// The channel's post property once open, and the calls still waiting for it to open.
let open = null;
let waiting = 0;

// Calls a command of the program (or a built-in "area:function"); resolves with its JSON value,
// rejects with its error text. On an open channel the call leaves at once, not a turn later
// behind whatever the page queued meanwhile (a render); calls leave in the order they were made.
export function invoke(name, args = {}) {
  if (open !== null && waiting === 0) return postCall(open, name, args);
  waiting++;
  return connect().then(
    (c) => {
      waiting--;
      open = c.post;
      return postCall(c.post, name, args);
    },
    (e) => {
      waiting--;
      throw e;
    },
  );
}

// Calls cb({event, payload}) for every event `name` sent to this window; resolves with a
// function that stops listening.
export async function listen(name, cb) {
  let set = listeners.get(name);
  const first = !set;
  if (first) {
    set = new Set();
    listeners.set(name, set);
  }
  set.add(cb);
  if (first) {
    try {
      await invoke('event:listen', { event: name });
    } catch (e) {
      listeners.delete(name);
      throw e;
    }
  }
  return () => unlisten(name, cb);
}

export async function unlisten(name, cb) {
  const set = listeners.get(name);
  if (!set || !set.delete(cb) || set.size > 0) return;
  listeners.delete(name);
  await invoke('event:unlisten', { event: name });
}

export function emit(name, payload = null) {
  return invoke('event:emit', { event: name, payload });
}

export function emitTo(target, name, payload = null) {
  return invoke('event:emit_to', { target, event: name, payload });
}

// The label of the window this page is in, set by the program before the page's first script.
export function currentLabel() {
  return globalThis.__vyreLabel;
}

// The window this page is in: its label and the window functions a page's own title bar needs.
export function currentWindow() {
  return {
    label: currentLabel(),
    close: () => invoke('window:close'),
    minimize: () => invoke('window:minimize'),
    startDragging: () => invoke('window:start_dragging'),
    startResizeDragging: () => invoke('window:start_resize_dragging'),
    // Physical pixels: {x, y} and {width, height}.
    outerPosition: () => invoke('window:outer_position'),
    outerSize: () => invoke('window:outer_size'),
    setPosition: (x, y) => invoke('window:set_position', { x, y, physical: true }),
    setSize: (width, height) => invoke('window:set_size', { width, height, physical: true }),
    // cb({event, payload}) after each move ({x, y} of the outer corner) or resize ({width,
    // height} inside the frame), physical pixels; resolve with a function that stops listening.
    onMoved: (cb) => listen('window://moved', cb),
    onResized: (cb) => listen('window://resized', cb),
  };
}
