// Downloads: where files are saved, and whether to ask each time.
import { useEffect, useState } from 'preact/hooks';
import * as api from '../../lib/api.js';
import { Switch } from './controls.jsx';

export default function DownloadsSection({ settings, set }) {
  const d = settings.downloads;
  const [fallback, setFallback] = useState('');
  const [message, setMessage] = useState('');
  // The default folder is the native side's to say; it is asked once, when the section opens.
  useEffect(() => {
    api.boot().then((b) => setFallback((b && b.downloadsFolder) || ''), () => {});
  }, []);
  const store = (change) => set({ ...settings, downloads: { ...d, ...change } });
  const custom = (d.folder || '').trim() !== '';
  const change = () => {
    setMessage('');
    api.dialogs.open({ directory: true, defaultPath: custom ? d.folder : fallback }).then(
      (folder) => folder && store({ folder }),
      (e) => setMessage(String(e)),
    );
  };
  return (
    <div class="set-body" data-section="downloads">
      <section class="set-card">
        <h3>Downloads</h3>
        <div class="set-row" data-row="folder">
          <span>
            Save files to
            <small class="set-path">{custom ? d.folder : fallback}</small>
          </span>
          <div class="set-buttons">
            <button type="button" onClick={change}>
              Change…
            </button>
            {custom && (
              <button type="button" onClick={() => store({ folder: '' })}>
                Use Downloads
              </button>
            )}
          </div>
        </div>
        {message && <p class="set-message">{message}</p>}
        <Switch label="Ask where to save each file" checked={!!d.ask} onChange={(v) => store({ ask: v })} />
      </section>
    </div>
  );
}
