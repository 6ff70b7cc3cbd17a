// Runs beside the entry script as soon as it has loaded: starts fetching the modules, the style
// sheet and the font files of the first frame of the view this window shows. The entry asks for
// them only once its own modules have loaded and run, and then finds them loaded.

import { currentLabel } from '../../../framework/js/bridge.js';
import files from 'vyre:view-files';
import { viewForLabel } from './lib/router.js';

const name = viewForLabel(currentLabel());
for (const href of Object.hasOwn(files, name) ? files[name] : []) {
  const link = document.createElement('link');
  if (href.endsWith('.css')) {
    // As the entry's own link to it asks, so that the entry's request takes this one's answer.
    link.rel = 'preload';
    link.as = 'style';
  } else if (href.endsWith('.woff2')) {
    // A face of the view's first frame: fetched as the page's font requests are, anonymously.
    link.rel = 'preload';
    link.as = 'font';
    link.type = 'font/woff2';
    link.crossOrigin = 'anonymous';
  } else {
    link.rel = 'modulepreload';
    link.crossOrigin = 'anonymous';
  }
  link.href = href;
  document.head.appendChild(link);
}
