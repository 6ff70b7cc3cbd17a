// The load-edit-save cycle of a window that edits the whole settings record: the settings window
// and every window that uses the editable-settings hook. It keeps a working copy, applies each
// edit at once and saves the whole record 300 ms after the last edit.
//
// The native side stores the whole record, so a plain "last writer wins" would let this window's
// save revert what another writer stored while an edit waited. Each edit therefore records the
// values it sets (paths and values, fixed when the user acted), and whenever a newer stored record
// arrives the unsent (and in-flight) edits are replayed on top of it instead of ignoring it.
//
// Each stored record comes numbered: the native side counts its writes and sends the count as the
// member "revision" beside the record's own. Two writers' events can arrive in the opposite
// order to their writes, so a record older than one already seen is not shown.

export const k_save_delay_ms = 300;

// An edit as a list of steps: [path, value] pairs, or a function that changes a record in place.
export function editSteps(edit) {
  if (typeof edit === 'function') return [edit];
  if (!Array.isArray(edit)) return [];
  return edit.filter((step) => typeof step === 'function' || (Array.isArray(step) && Array.isArray(step[0])));
}

const clone = (value) => (value === undefined ? undefined : structuredClone(value));

export function setPath(record, path, value) {
  let node = record;
  for (let i = 0; i < path.length - 1; i += 1) {
    const key = path[i];
    if (!node[key] || typeof node[key] !== 'object') node[key] = {};
    node = node[key];
  }
  node[path[path.length - 1]] = clone(value);
}

export function replay(steps, base) {
  const out = clone(base);
  for (const step of steps) {
    if (typeof step === 'function') step(out);
    else if (step[0].length) setPath(out, step[0], step[1]);
  }
  return out;
}

export function sameValue(a, b) {
  if (a === b) return true;
  if (!a || !b || typeof a !== 'object' || typeof b !== 'object') return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  const ka = Object.keys(a);
  const kb = Object.keys(b);
  return ka.length === kb.length && ka.every((k) => Object.hasOwn(b, k) && sameValue(a[k], b[k]));
}

// A stored record as the native side sends it: the record without its revision, and the
// revision (null when it came without one).
export function splitRevision(payload) {
  const { revision, ...record } = payload;
  return { record, revision: Number.isSafeInteger(revision) ? revision : null };
}

export function errorStatus(e) {
  let text;
  if (typeof e === 'string') text = e;
  else if (e instanceof Error) text = e.message;
  else text = String(e);
  return `error: ${text}`;
}

// Of the records seen while a save was on its way, the newest that is not the one it stored: by
// revision where both have one, else the later to arrive. A record no newer than the one the save
// was built on is in it already.
function newestOther(seen, stored, base) {
  let best;
  for (const s of seen) {
    if (sameValue(s.record, stored) || (s.revision !== null && s.revision <= base)) continue;
    if (!best || best.revision === null || s.revision === null || s.revision >= best.revision) best = s;
  }
  return best?.record;
}

/* invoke(name, args) calls a command and gives a promise; subscribe(name, callback) follows an
   event and gives back the function that ends it; clock holds setTimeout and clearTimeout;
   onState({ record, status }) hears every change; applyLook(record) re-themes the window. */
export function createEditCycle({ invoke, subscribe, clock = globalThis, onState = () => {}, applyLook = () => {} }) {
  let latest = null;
  let status = 'idle';
  let timer = 0;
  let unsent = [];
  let inflight = null;
  let saveAfter = false;
  let stopped = false;
  let stopEvents = null;
  let seenRevision = -1;

  const publish = () => {
    if (!stopped) onState({ record: latest, status });
  };

  const show = (record) => {
    latest = record;
    applyLook(record);
    publish();
  };

  const pendingSteps = () => [...(inflight ? inflight.steps : []), ...unsent];

  // Saved only once nothing is waiting to be sent and no save is on its way.
  const settled = () => (timer || inflight || saveAfter || unsent.length ? 'saving' : 'saved');

  function receive(payload) {
    if (stopped || !payload || typeof payload !== 'object') return;
    const { record, revision } = splitRevision(payload);
    // An older record still tells a save in flight that someone else stored meanwhile.
    if (inflight) inflight.seen.push({ record, revision });
    if (revision !== null) {
      if (revision < seenRevision) return;
      seenRevision = revision;
    }
    if (latest === null) {
      show(record);
      return;
    }
    show(replay(pendingSteps(), record));
  }

  function save() {
    timer = 0;
    if (inflight) {
      saveAfter = true;
      return;
    }
    const steps = unsent;
    unsent = [];
    inflight = { steps, seen: [], base: seenRevision };
    if (status !== 'saving') {
      status = 'saving';
      publish();
    }
    const sent = latest;
    invoke('save_settings', { settings: sent }).then(
      (stored) => finish(true, stored),
      (e) => finish(false, e),
    );
  }

  function finish(ok, answer) {
    const done = inflight;
    inflight = null;
    if (stopped) return;
    if (!ok) {
      // The failed edits stay recorded: the next save sends them again, and a record stored
      // elsewhere meanwhile is rebased under them.
      unsent = [...done.steps, ...unsent];
      status = errorStatus(answer);
      saveAfter = false;
      publish();
      return;
    }
    const answered = answer && typeof answer === 'object' ? splitRevision(answer) : null;
    const stored = answered ? answered.record : null;
    const other = stored ? newestOther(done.seen, stored, done.base) : undefined;
    if (other) {
      // Someone else stored a record while ours was on its way: ours went over it or it over
      // ours. Put this save's edits on top of theirs and store that.
      unsent = [...done.steps, ...unsent];
      show(replay(unsent, other));
      status = 'saving';
      if (!timer) save();
      else publish();
      return;
    }
    // No other record came while this one was on its way, so what is shown is built on it: its
    // own event, should it come late, brings nothing newer.
    if (answered?.revision != null) seenRevision = Math.max(seenRevision, answered.revision);
    if (saveAfter) {
      saveAfter = false;
      save();
    }
    status = settled();
    publish();
  }

  return {
    start() {
      stopEvents = subscribe('settings://changed', receive);
      invoke('get_settings', {}).then(receive, () => {});
    },
    stop() {
      stopped = true;
      if (timer) clock.clearTimeout(timer);
      timer = 0;
      if (typeof stopEvents === 'function') stopEvents();
    },
    update(edit) {
      if (latest === null || stopped) return;
      const steps = editSteps(edit);
      if (!steps.length) return;
      unsent = [...unsent, ...steps];
      status = 'saving';
      if (timer) clock.clearTimeout(timer);
      timer = clock.setTimeout(save, k_save_delay_ms);
      show(replay(steps, latest));
    },
    // After a command that stores the record itself: take the stored record as the new base.
    refresh() {
      return invoke('get_settings', {}).then(receive, () => {});
    },
    get record() {
      return latest;
    },
    get status() {
      return status;
    },
  };
}
