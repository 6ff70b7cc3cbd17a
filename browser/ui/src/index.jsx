// The browser's page. Both page views load it: "pop" shows the popup view,
// every other label the browser itself.
import { options, render } from 'preact';
import { boot, currentLabel, setBridge, startBoot } from './lib/api.js';
import { afterNextFrame } from './lib/frames.js';
import { Browser } from './views/Browser.jsx';
import { PopupView } from './views/Popup.jsx';

// The bridge and the boot asked for by the early script.
const early = globalThis.__vyreEarly || {};
setBridge(early.bridge);
// The hooks' effects wait for the next frame, which a hidden window never gives.
options.requestAnimationFrame = afterNextFrame;
const root = document.getElementById('root');
if (currentLabel() === 'pop') {
  document.documentElement.classList.add('popup');
  render(<PopupView />, root);
} else {
  // The first render waits for the answer of the boot asked for early, and draws the browser
  // with it as it starts; without an answer the view asks again once drawn.
  startBoot(early.boot);
  boot()
    .catch(() => null)
    .then((first) => render(<Browser first={first} />, root));
}

// The command wrappers, for the end-to-end tests that drive the page.
export * as api from './lib/api.js';
