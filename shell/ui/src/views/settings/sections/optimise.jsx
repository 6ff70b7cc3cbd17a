// The Optimise page's head: where display resolutions went, and the way to the optimiser.

import { useState } from 'preact/hooks';
import { api, errorText } from '../../../lib/api.js';
import { Notice } from '../../../lib/ui.js';

export default function OptimiseHead() {
  const [error, setError] = useState('');
  const open = () => {
    setError('');
    api.openOptimiser().catch((e) => setError(errorText(e)));
  };
  return (
    <div class="opt-banner">
      <p>
        {'Display resolution and per-game resolutions live in the Optimiser app. '}
        <button type="button" class="btn primary" onClick={open}>
          Open Optimiser
        </button>
      </p>
      {error && <Notice kind="error">{error}</Notice>}
    </div>
  );
}
