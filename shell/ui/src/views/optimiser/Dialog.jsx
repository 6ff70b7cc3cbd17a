// The optimiser's confirmations, drawn over the whole window: inside a section of the settings
// page, whose glass makes it the frame of anything fixed in it, one would be cut to that section.

import { createPortal } from 'preact/compat';
import { ConfirmDialog } from '../../lib/ui.js';

export function Dialog(props) {
  return createPortal(
    <div class="opt-dialog">
      <ConfirmDialog {...props} />
    </div>,
    document.body,
  );
}
