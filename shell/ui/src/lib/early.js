// The answers a view's first frame shows, asked by the entry script while the view's chunk and
// style sheet load, so that the view renders once with them instead of rendering empty, asking
// after its first paint and rendering again. Each answer is taken once; a view that finds none
// (another view, a second mount) asks the bridge as it always did.

import { api } from './api.js';

// What each view asks first, by the view's name.
const k_first_asks = {
  Login: { settings: api.getSettings, profile: api.profile, terms: api.termsState, account: api.accountState },
};

const answers = new Map();

// Asks what the view `name` asks first; resolves once every answer is in, whether it came as a
// value or as an error.
export function askEarly(name, asks = k_first_asks) {
  const wanted = Object.hasOwn(asks, name) ? Object.entries(asks[name]) : [];
  return Promise.all(
    wanted.map(([key, ask]) =>
      Promise.resolve()
        .then(ask)
        .then(
          (value) => answers.set(key, { ok: true, value }),
          (error) => answers.set(key, { ok: false, error }),
        ),
    ),
  );
}

// The early answer for `key` ({ok: true, value} or {ok: false, error}), once; null when none
// was asked or it was taken already.
export function takeEarly(key) {
  const answer = answers.get(key) ?? null;
  answers.delete(key);
  return answer;
}
