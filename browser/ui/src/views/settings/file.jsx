// Settings file: export and import of the whole settings object, and the reset to defaults.
import { useState } from 'preact/hooks';
import * as api from '../../lib/api.js';
import { defaultSettings, settingsFromFile } from '../../lib/settings.js';

const k_filters = [{ name: 'Settings', extensions: ['json'] }];

export default function FileSection({ settings, set }) {
  const [message, setMessage] = useState('');
  const [confirming, setConfirming] = useState(false);
  const [busy, setBusy] = useState(false);
  const run = (job) => {
    setMessage('');
    setBusy(true);
    job().finally(() => setBusy(false));
  };
  const exportFile = () =>
    run(() =>
      api.dialogs
        .save({ defaultPath: 'vyrebrowser-settings.json', filters: k_filters })
        .then((path) => path && api.fileWrite(path, JSON.stringify({ vyrebrowser: 1, settings }, null, 2)).then(() => setMessage(`Saved to ${path}`)))
        .catch((e) => setMessage(String(e))),
    );
  const importFile = () =>
    run(() =>
      api.dialogs
        .open({ filters: k_filters })
        .then((path) =>
          path &&
          api.fileRead(path).then((text) => {
            set(settingsFromFile(text));
            setMessage('Settings loaded.');
          }),
        )
        .catch((e) => setMessage(`Couldn't load that file: ${e instanceof Error ? e.message : String(e)}`)),
    );
  const reset = () => {
    setConfirming(false);
    set(defaultSettings());
    setMessage('Settings reset.');
  };
  return (
    <div class="set-body" data-section="file">
      <section class="set-card" data-block="file">
        <h3>Settings file</h3>
        <p class="set-note">
          Save all your browser settings (theme, layout, new tab, search, shortcuts, site settings) to a file, or load them on another PC.
          Bookmarks and history aren't included.
        </p>
        <div class="set-actions">
          <button type="button" disabled={busy} onClick={exportFile}>
            Export…
          </button>
          <button type="button" disabled={busy} onClick={importFile}>
            Import…
          </button>
          {message && <span class="set-message">{message}</span>}
        </div>
      </section>
      <section class="set-card" data-block="reset">
        <h3>Reset</h3>
        <p class="set-note">Puts every setting back to how it was when installed. Bookmarks, history and saved passwords stay.</p>
        <div class="set-actions">
          {confirming ? (
            <>
              <button type="button" class="primary" onClick={reset}>
                Yes, reset everything
              </button>
              <button type="button" onClick={() => setConfirming(false)}>
                Cancel
              </button>
            </>
          ) : (
            <button type="button" onClick={() => setConfirming(true)}>
              Reset to defaults…
            </button>
          )}
        </div>
      </section>
    </div>
  );
}
