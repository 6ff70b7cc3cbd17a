// The terms to accept before anything else.

import { useState } from 'preact/hooks';
import { api } from '../../lib/api.js';
import { termsDate, termsParagraphs } from '../../lib/terms.js';
import { Moon } from './common.jsx';

export function Terms({ onAccepted }) {
  const [busy, setBusy] = useState(false);
  const accept = () => {
    setBusy(true);
    api.termsAccept().then(onAccepted, () => setBusy(false));
  };
  return (
    <div class="login-stage">
      <div class="login-card login-main login-terms">
        <h1>
          <Moon /> Terms &amp; Conditions
        </h1>
        <p class="login-sub">Please read and accept these before using Vyreshell. Last updated {termsDate}.</p>
        <div class="login-terms-box">
          {termsParagraphs.map((p) => (
            <section>
              <b>{p.heading}</b>
              <p>{p.body}</p>
            </section>
          ))}
        </div>
        <div class="login-buttons">
          <button type="button" class="login-secondary" disabled={busy} onClick={() => api.quit().catch(() => {})}>
            Decline &amp; quit
          </button>
          <button type="button" class="login-primary" disabled={busy} onClick={accept}>
            I accept
          </button>
        </div>
      </div>
    </div>
  );
}
