// The answers a view's first frame shows, asked by the entry script while the view's chunk and
// style sheet load, so that the view renders once with them instead of rendering empty, asking
// after its first paint and rendering again. Each answer is taken once; a view that finds none
// (another view, a second mount) asks the bridge as it always did.

import { api } from './api.js';

// What each view asks first, by the view's name.
const k_first_asks = {
  Login: { settings: api.getSettings, profile: api.profile, terms: api.termsState, account: api.accountState },
};

// The faces each view's first frame draws its text in, by the view's name, each with the font file
// the build carries it in: loaded while the view loads, its first frame is laid out once, in them,
// instead of in a stand-in font that is laid out and drawn again when they arrive. The build has
// the window's preload script fetch the files beside the entry script, so that they are in by the
// time the entry asks for the faces.
export const k_first_faces = {
  Login: [
    { face: '400 1em Inter', file: 'inter-400-normal.woff2' },
    { face: '600 1em Inter', file: 'inter-600-normal.woff2' },
  ],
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

// Loads the faces the view `name` draws its first frame in; resolves once each has loaded or
// failed, at once where the page has no font loading (a test's document).
export function loadEarlyFaces(name, faces = k_first_faces) {
  const fonts = globalThis.document?.fonts;
  const wanted = fonts && Object.hasOwn(faces, name) ? faces[name] : [];
  return Promise.all(wanted.map(({ face }) => Promise.resolve().then(() => fonts.load(face)).catch(() => {})));
}
