// The Wallpaper tab's own-folder browser, the same view the control centre shows compact.

import { WallpaperFolderPicker } from '../../../lib/quickLooks.js';

export const desc =
  "A folder of your own images. Click one to apply it, or let Random pick. Also in the control centre's Wallpaper tab.";

export default function MyWallpapers() {
  return <WallpaperFolderPicker />;
}
