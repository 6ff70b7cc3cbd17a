// What the Wallpaper tab's sections share while the tab is shown: the palette on display and the
// thumbnail-cache size. Each is a small value with listeners, since the sections are separate
// modules under one page.

import { useEffect, useState } from 'preact/hooks';

function shared(initial) {
  let value = initial;
  const listeners = new Set();
  return {
    get: () => value,
    set(next) {
      value = next;
      for (const listen of [...listeners]) listen(next);
    },
    use() {
      const [now, setNow] = useState(value);
      useEffect(() => {
        listeners.add(setNow);
        setNow(value);
        return () => listeners.delete(setNow);
      }, []);
      return now;
    },
  };
}

const palette = shared(null);
const cacheSize = shared(null);

export const showPalette = (value) => palette.set(value ?? null);
export const forgetPalette = () => palette.set(null);
export const usePalette = () => palette.use();
export const showCacheSize = (bytes) => cacheSize.set(Number(bytes) || 0);
export const useCacheSize = () => cacheSize.use();
