// The page's error capture: a ring of the last errors on the window object,
// for anyone inspecting a live page, and a few reports to the shell's log.

export const k_ring_size = 50;
export const k_report_limit = 20;
export const k_message_limit = 600;

function describe(value) {
  if (value instanceof Error) return `${value.message}\n${value.stack ?? ''}`;
  if (typeof value === 'string') return value;
  if (value !== null && typeof value === 'object') {
    try {
      const text = JSON.stringify(value);
      if (text !== undefined) return text;
    } catch {
      // A cyclic or otherwise unwritable value falls back to its plain text.
    }
  }
  return String(value);
}

/* `send(kind, msg)` delivers one report to the log and returns a promise.
   Reports stop after a fixed number per page so an error loop cannot flood
   the log file; the ring keeps recording. */
export function createErrorCapture(target, send, now = Date.now) {
  if (!Array.isArray(target.__vyreErrors)) target.__vyreErrors = [];
  let reports = 0;
  let recording = false;

  function record(kind, value) {
    // Reporting can itself print to the console; that must not recurse.
    if (recording) return;
    recording = true;
    try {
      const msg = describe(value).slice(0, k_message_limit);
      const ring = target.__vyreErrors;
      ring.push({ t: now(), kind, msg });
      while (ring.length > k_ring_size) ring.shift();
      if (kind !== 'warn' && reports < k_report_limit) {
        reports += 1;
        try {
          Promise.resolve(send(kind, msg)).catch(() => {});
        } catch {
          // A failing report is dropped; the ring still has the entry.
        }
      }
    } finally {
      recording = false;
    }
  }

  return { record, reportsSent: () => reports };
}

export function consoleText(args) {
  return args.map((a) => (typeof a === 'string' ? a : describe(a))).join(' ');
}

// Hooks the capture into the page: uncaught errors, unhandled rejections and
// the console's error and warning output, which still prints as before.
export function installErrorCapture(win, send) {
  const capture = createErrorCapture(win, send);
  win.addEventListener('error', (e) => capture.record('error', e.error ?? e.message));
  win.addEventListener('unhandledrejection', (e) => capture.record('rejection', e.reason));
  const con = win.console;
  if (con) {
    for (const [method, kind] of [
      ['error', 'error'],
      ['warn', 'warn'],
    ]) {
      const original = con[method].bind(con);
      con[method] = (...args) => {
        capture.record(kind, consoleText(args));
        original(...args);
      };
    }
  }
  return capture;
}
