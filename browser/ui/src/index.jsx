// The browser's page. Both page views load it: "pop" shows the popup view,
// every other label the browser itself.
import { options, render } from 'preact';
import * as framework from '../../../framework/js/bridge.js';
import { boot, currentLabel, setBridge } from './lib/api.js';
import { afterNextFrame } from './lib/frames.js';
import { Browser } from './views/Browser.jsx';
import { PopupView } from './views/Popup.jsx';

setBridge(framework);
// The hooks' effects wait for the next frame, which a hidden window never gives.
options.requestAnimationFrame = afterNextFrame;
const root = document.getElementById('root');
if (currentLabel() === 'pop') {
  document.documentElement.classList.add('popup');
  render(<PopupView />, root);
} else {
  // Drawn once the boot's answer is in, with it: a render before it would be drawn again at once,
  // and would hold the answer back behind its own layout.
  boot().then(
    (b) => render(<Browser boot={b} />, root),
    (e) => {
      console.error(e);
      render(<Browser />, root);
    },
  );
}

// The command wrappers, for the end-to-end tests that drive the page.
export * as api from './lib/api.js';
