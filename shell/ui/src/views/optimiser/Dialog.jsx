// The optimiser's confirmations, drawn over the whole window: inside a section of the settings
// page, whose glass makes it the frame of anything fixed in it, one would be cut to that section.

import { createPortal } from 'preact/compat';
import { useRef } from 'preact/hooks';
import { ConfirmDialog } from '../../lib/ui.js';

export function Dialog({ onYes, ...props }) {
  // One run per answer: a second press before the dialog redraws as busy starts nothing more.
  const answered = useRef(false);
  const yes = () => {
    if (answered.current) return;
    answered.current = true;
    Promise.resolve()
      .then(() => onYes?.())
      .finally(() => {
        answered.current = false;
      });
  };
  return createPortal(
    <div class="opt-dialog">
      <ConfirmDialog {...props} onYes={yes} />
    </div>,
    document.body,
  );
}
