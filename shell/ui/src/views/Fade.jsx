// The fade view: the old wallpaper over the desktop while a look goes on, faded out when told.

import { useEffect, useState } from 'preact/hooks';
import { fadeSource, fileUrl } from '../lib/api.js';
import { cssUrl } from '../lib/looks.js';
import { subscribe, useSettings } from '../lib/useSettings.js';

export default function Fade() {
  useSettings();
  const [source, setSource] = useState('');
  const [go, setGo] = useState(false);
  useEffect(() => {
    let live = true;
    fadeSource().then(
      (path) => live && setSource(typeof path === 'string' ? path : ''),
      () => {},
    );
    const stop = subscribe('fade://go', () => live && setGo(true));
    return () => {
      live = false;
      stop();
    };
  }, []);
  if (!source) return null;
  return <div class={go ? 'fade-layer go' : 'fade-layer'} style={{ backgroundImage: cssUrl(fileUrl(source)) }} />;
}
