// Backup export and import, to take the setup to another PC.

import { useState } from 'preact/hooks';
import { api, errorText } from '../../../lib/api.js';
import { Notice } from '../../../lib/ui.js';
import { chooseJsonFile, chooseJsonSavePath, inDocuments } from '../dialogs.js';
import { exportSummary, importSummary } from '../homeModel.js';

export const desc =
  'Save your settings, your own looks and your wallpaper in one file, then import it in Vyreshell on your laptop. API keys, your sign-in password and this PC\'s change log stay here.';

export default function MoveToAnotherPC() {
  const [busy, setBusy] = useState(false);
  const [notice, setNotice] = useState(null);
  const run = async (work) => {
    setBusy(true);
    try {
      setNotice({ kind: 'ok', text: await work() });
    } catch (e) {
      setNotice({ kind: 'error', text: errorText(e) });
    } finally {
      setBusy(false);
    }
  };
  const importBackup = () =>
    run(async () => {
      const path = await chooseJsonFile('Vyreshell backup', await inDocuments(''));
      if (!path) return 'Nothing imported.';
      // The new settings reach this page with settings://changed.
      return importSummary(await api.backupImport(path));
    });
  const saveBackup = () =>
    run(async () => {
      const path = await chooseJsonSavePath('Vyreshell backup', await inDocuments('vyreshell.vyrebackup.json'));
      if (!path) return 'Nothing saved.';
      return exportSummary(path, await api.backupExport(path));
    });
  return (
    <div>
      <div class="st-actions-row">
        <button type="button" class="btn" disabled={busy} onClick={importBackup}>
          Import backup…
        </button>
        <button type="button" class="btn primary" disabled={busy} onClick={saveBackup}>
          Save backup…
        </button>
      </div>
      {notice && <Notice kind={notice.kind}>{notice.text}</Notice>}
    </div>
  );
}
