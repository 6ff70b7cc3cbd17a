// The looks view's parts other views show: a look's preview and the
// save-as-look button. Until the looks view is built they show one muted line.

import { NotYet } from './notYet.js';

export const LookPreview = NotYet;
export const SaveLookButton = NotYet;
