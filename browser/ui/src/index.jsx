// The browser's page. Both page views load it: "pop" shows the popup view,
// every other label the browser itself.
import { render } from 'preact';
import * as framework from '../../../framework/js/bridge.js';
import { currentLabel, setBridge } from './lib/api.js';
import { Browser } from './views/Browser.jsx';
import { PopupView } from './views/Popup.jsx';

setBridge(framework);
const root = document.getElementById('root');
if (currentLabel() === 'pop') {
  document.documentElement.classList.add('popup');
  render(<PopupView />, root);
} else {
  render(<Browser />, root);
}

// The command wrappers, for the end-to-end tests that drive the page.
export * as api from './lib/api.js';
