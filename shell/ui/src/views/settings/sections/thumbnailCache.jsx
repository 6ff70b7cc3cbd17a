// The size of the photo thumbnails kept on disk, and clearing them.

import { useEffect } from 'preact/hooks';
import { api, formatBytes } from '../../../lib/api.js';
import { Row } from '../../../lib/ui.js';
import { showCacheSize, useCacheSize } from '../wallpaper/palette.js';

export const desc = 'Capped at 200 MB; oldest thumbnails are removed first.';

const ignore = () => {};
const fetchSize = () => api.wbCacheSize().then(showCacheSize, ignore);

export default function ThumbnailCache() {
  const size = useCacheSize();
  useEffect(() => {
    fetchSize();
  }, []);
  const clear = () => api.wbClearCache().then(fetchSize, ignore);
  return (
    <Row label="Cache size" desc={size === null ? '…' : formatBytes(size)}>
      <button type="button" class="btn small" onClick={clear}>
        Clear cache
      </button>
    </Row>
  );
}
