// The entry script every shell window runs: it installs the error capture and
// the liquid-glass layer, then shows the one view that the window's label
// names. Views are fetched on first use, each with its own style sheets, while
// the view's first answers are asked and the faces of its first frame load.
// A window whose view the build does not hold says so and can be closed:
// left empty, a transparent window would catch clicks nobody can see.

import { render } from 'preact';
import { Suspense, lazy } from 'preact/compat';
import * as framework from '../../../framework/js/bridge.js';
import views from 'vyre:views';
import { closeWindow, currentLabel, logPage, setBridge } from './lib/api.js';
import { askEarly, loadEarlyFaces } from './lib/early.js';
import { installErrorCapture } from './lib/errors.js';
import { installLiquidPointer, liquidStyleSheet } from './lib/liquid.js';
import { notAvailableYet } from './lib/notYet.js';
import { dataViewFor, viewForLabel } from './lib/router.js';

setBridge(framework);
// The view's first calls are what it waits on before its first frame; the channel they go over
// opens while the view's chunk and style sheet load.
framework.prepare();

const capture = installErrorCapture(window, logPage);

const sheet = document.createElement('style');
sheet.id = 'vyre-liquid';
sheet.textContent = liquidStyleSheet();
document.head.appendChild(sheet);
installLiquidPointer(document, window);

const label = currentLabel();
document.documentElement.setAttribute('data-view', dataViewFor(label));

function loadStyle(href) {
  return new Promise((resolve) => {
    const link = document.createElement('link');
    link.rel = 'stylesheet';
    link.href = href;
    link.onload = () => resolve();
    link.onerror = () => {
      console.error(`The style sheet ${href} did not load.`);
      resolve();
    };
    document.head.appendChild(link);
  });
}

const name = viewForLabel(label);
const entry = Object.hasOwn(views, name) ? views[name] : null;
const root = document.getElementById('root');

function MissingView({ text }) {
  return (
    <div class="view-missing">
      <div class="view-missing-card" role="alert">
        <p>{text}</p>
        <button type="button" class="btn" onClick={() => closeWindow().catch(() => {})}>
          Close
        </button>
      </div>
    </div>
  );
}

if (!entry) {
  const text = notAvailableYet(`The ${name} view`);
  capture.record('error', text);
  render(<MissingView text={text} />, root);
} else {
  const firstAnswers = askEarly(name);
  const firstFaces = loadEarlyFaces(name);
  const View = lazy(async () => {
    const [module] = await Promise.all([entry.load(), ...entry.styles.map(loadStyle), firstAnswers, firstFaces]);
    return { default: module.default };
  });
  render(
    <Suspense fallback={null}>
      <View />
    </Suspense>,
    root,
  );
}

// Tools that drive a window from outside (end-to-end tests, benchmarks) reach the same wrappers a
// view calls by importing the entry module again.
export { api } from './lib/api.js';
