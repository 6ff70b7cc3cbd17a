// A local video or GIF of the user's own as the live wallpaper.

import { chooseFile } from '../../../lib/api.js';
import { inDocuments } from '../dialogs.js';
import { Row, Toggle } from '../../../lib/ui.js';

export const desc = 'A local .mp4, .webm or .gif played behind the desktop icons. Pauses for fullscreen apps and on battery.';

const ignore = () => {};

export default function YourOwnAnimatedFile({ settings, setMany }) {
  const wallpaper = settings.wallpaper ?? {};
  const path = wallpaper.livePath || '';
  // The dialog starts in the user's own folders, not wherever the shell was started from.
  const choose = () =>
    inDocuments('')
      .then((folder) =>
        chooseFile({
          title: 'Choose an animated wallpaper',
          filters: [{ name: 'Animated wallpaper', extensions: ['mp4', 'webm', 'gif'] }],
          defaultPath: folder,
        }),
      )
      .then((file) => file && setMany([[['wallpaper', 'livePath'], file]]), ignore);
  return (
    <div>
      <Row label="File" desc={path || 'off'}>
        <button type="button" class="btn small" onClick={choose}>
          Choose file…
        </button>
        {path && (
          <button type="button" class="btn small" onClick={() => setMany([[['wallpaper', 'livePath'], '']])}>
            Turn off
          </button>
        )}
      </Row>
      <Row label="Pause when a fullscreen app or game runs">
        <Toggle value={wallpaper.livePauseFullscreen} onChange={(v) => setMany([[['wallpaper', 'livePauseFullscreen'], v]])} />
      </Row>
      <Row label="Pause on battery">
        <Toggle value={wallpaper.livePauseBattery} onChange={(v) => setMany([[['wallpaper', 'livePauseBattery'], v]])} />
      </Row>
    </div>
  );
}
