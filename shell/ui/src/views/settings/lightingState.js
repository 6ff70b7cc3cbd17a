// The Lighting tab's one state, shared by its sections: built when the tab's first section
// mounts (it then asks for the status and the catalogue once), dropped when the last one goes.

import { useEffect, useState } from 'preact/hooks';
import { api, errorText } from '../../lib/api.js';
import { initialColours, sentText, settingValues } from '../../lib/lighting.js';

let state = null;
// Each visit's own token: answers meant for an earlier visit are dropped.
let visit = 0;
let users = 0;
const listeners = new Set();

function change(patch) {
  if (!state) return;
  state = { ...state, ...(typeof patch === 'function' ? patch(state) : patch) };
  for (const l of listeners) l(state);
}

function create(settings) {
  const colours = initialColours(settings);
  state = {
    status: null,
    effects: [],
    search: '',
    kind: 'all',
    sending: '',
    message: null,
    lastSent: String(settings?.rgbLast ?? ''),
    style: 'solid',
    first: colours.first,
    second: colours.second,
    speed: 30,
    custom: 'Solid Color',
    values: {},
    settings,
  };
  const mine = ++visit;
  const live = () => state && visit === mine;
  api.rgbStatus().then(
    (status) => live() && change({ status }),
    () => live() && change({ status: { installed: false, running: false, api: 'off' } }),
  );
  api.rgbEffects().then(
    (effects) => live() && change((s) => withValues({ ...s, effects: Array.isArray(effects) ? effects : [] })),
    () => {},
  );
  return state;
}

// The setting values of the chosen effect, refilled whenever it or the number of effects changes.
function withValues(s) {
  const effect = s.effects.find((e) => e.name === s.custom);
  return { ...s, values: settingValues(effect, s.settings) };
}

export function chooseEffect(name) {
  change((s) => withValues({ ...s, custom: name }));
}

export const setLighting = change;

// Sends an effect by a display name; every send button uses it.
export function send(display, effect, params = {}) {
  if (!state || state.sending) return Promise.resolve();
  change({ sending: display, message: null });
  return api.rgbApply(effect, params).then(
    () => change({ lastSent: effect, message: { kind: 'ok', text: sentText(display) }, sending: '' }),
    (e) => change({ message: { kind: 'error', text: errorText(e) }, sending: '' }),
  );
}

export const canSend = (s) => !s.sending && !!s.status?.running;

export function useLighting(settings) {
  const [, redraw] = useState(0);
  const current = state ?? create(settings);
  useEffect(() => {
    users += 1;
    const l = () => redraw((n) => n + 1);
    listeners.add(l);
    // A change between this render and the subscription would otherwise be missed.
    if (state !== current) l();
    return () => {
      listeners.delete(l);
      users -= 1;
      if (users === 0) state = null;
    };
  }, []);
  return current;
}
