// Theme files: import and export.

import { useState } from 'preact/hooks';
import { api, errorText } from '../../../lib/api.js';
import { Notice } from '../../../lib/ui.js';
import { chooseJsonFile, chooseJsonSavePath } from '../dialogs.js';
import { importTheme, themeFileName, themeFileText } from '../editors.js';

export const desc = 'Themes are plain JSON files you can share.';

export default function ImportExport({ settings, set }) {
  const [notice, setNotice] = useState(null);
  const theme = settings.theme ?? {};
  const doImport = async () => {
    try {
      const path = await chooseJsonFile('Vyreshell theme');
      if (!path) return;
      const result = importTheme(theme, await api.importTheme(path));
      if (result.error) throw result.error;
      set(['theme'], result.theme);
      setNotice({ kind: 'ok', text: `Imported "${result.name}"` });
    } catch (e) {
      setNotice({ kind: 'error', text: `Could not import: ${errorText(e)}` });
    }
  };
  const doExport = async () => {
    try {
      const path = await chooseJsonSavePath('Vyreshell theme', themeFileName(theme));
      if (!path) return;
      await api.exportTheme(path, themeFileText(theme));
      setNotice({ kind: 'ok', text: `Saved ${path}` });
    } catch (e) {
      setNotice({ kind: 'error', text: errorText(e) });
    }
  };
  return (
    <div>
      <div class="st-actions-row">
        <button type="button" class="btn" onClick={doImport}>
          Import theme…
        </button>
        <button type="button" class="btn" onClick={doExport}>
          Export current theme…
        </button>
      </div>
      {notice && <Notice kind={notice.kind}>{notice.text}</Notice>}
    </div>
  );
}
