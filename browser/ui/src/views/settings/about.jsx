// About: the version, the default-browser page, whether the shell is here, and what to know.
import { useState } from 'preact/hooks';
import * as api from '../../lib/api.js';

const k_notes = [
  'Network rules: Vyrebrowser follows this PC\'s proxy, DNS, certificates and school/work policies. Nothing is bypassed.',
  'Extensions from the Chrome Web Store only partly work in WebView2, so Vyrebrowser doesn\'t offer them.',
  'Some streaming sites\' copy protection (Widevine/PlayReady) may play at reduced quality or not at all.',
  'Saved passwords and cookies live in your Windows profile, in %LOCALAPPDATA%\\Vyrebrowser.',
];

export function shellLine(shell) {
  if (!shell || !shell.installed) return 'Not found on this PC (built-in theme in use).';
  const name = shell.theme && typeof shell.theme.name === 'string' && shell.theme.name ? shell.theme.name : '—';
  return `Found. Look: ${name}`;
}

export default function AboutSection({ version, shell }) {
  const [message, setMessage] = useState('');
  const openDefaults = () => {
    setMessage('');
    api.openDefaultApps().catch((e) => setMessage(String(e)));
  };
  return (
    <div class="set-body" data-section="about">
      <section class="set-card">
        <h3>Vyrebrowser</h3>
        <p class="set-note">Version {version}. A web browser built on Microsoft Edge WebView2, styled by Vyreshell.</p>
        <div class="set-row" data-row="default">
          <span>
            Default browser
            <small>Opens Windows' Default apps page for Vyrebrowser; pick it there for web links. Vyrebrowser never changes this by itself.</small>
          </span>
          <button type="button" onClick={openDefaults}>
            Make Vyrebrowser the default…
          </button>
        </div>
        {message && <p class="set-message">{message}</p>}
        <div class="set-row" data-row="shell">
          <span>
            Vyreshell
            <small>{shellLine(shell)}</small>
          </span>
        </div>
      </section>
      <section class="set-card">
        <h3>Good to know</h3>
        <ul class="set-notes">
          {k_notes.map((n) => (
            <li key={n}>{n}</li>
          ))}
        </ul>
      </section>
    </div>
  );
}
