// The looks view's parts other views show: a look's preview, the save-as-look button, the small
// quick-look switcher and the surface-style editor. Until the looks view is built they show one
// muted line.

import { NotYet } from './notYet.js';

export const LookPreview = NotYet;
export const SaveLookButton = NotYet;
export const QuickLookSwitcher = NotYet;
export const SurfaceStyleEditor = NotYet;
