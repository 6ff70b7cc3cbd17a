// The live wallpaper: one video or animated image filling the desktop's wallpaper layer, paused
// while the native side says the user is busy.

import { useEffect, useRef, useState } from 'preact/hooks';
import { api } from '../lib/api.js';
import { subscribe } from '../lib/useSettings.js';
import { applyPause, freezeFrame, liveSource } from './liveWallModel.js';

export default function LiveWall() {
  const [path, setPath] = useState('');
  const [paused, setPaused] = useState(false);
  const [frozen, setFrozen] = useState(false);
  const video = useRef(null);
  const image = useRef(null);
  const canvas = useRef(null);

  useEffect(() => {
    let live = true;
    api.livewallSource().then(
      (p) => live && setPath(typeof p === 'string' ? p : ''),
      () => {},
    );
    const stop = subscribe('livewall://pause', (payload) => live && setPaused(payload === true));
    return () => {
      live = false;
      stop();
    };
  }, []);

  const source = liveSource(path);
  useEffect(() => {
    if (source.kind === 'video') applyPause(video.current, paused);
    if (source.kind === 'image') setFrozen(paused && freezeFrame(image.current, canvas.current));
  }, [paused, source.kind, source.url]);

  if (source.kind === 'none') return <div class="livewall" />;
  if (source.kind === 'image') {
    return (
      <div class="livewall">
        <img ref={image} class="livewall-media" src={source.url} alt="" hidden={frozen} />
        <canvas ref={canvas} class="livewall-media" hidden={!frozen} />
      </div>
    );
  }
  return (
    <div class="livewall">
      <video
        ref={video}
        class="livewall-media"
        src={source.url}
        autoplay
        loop
        muted
        playsInline
        disablePictureInPicture
      />
    </div>
  );
}
