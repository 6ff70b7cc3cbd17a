// The media player: what is playing with its cover, a ring spectrum around it
// while it plays, the seek bar and the transport buttons. The window closes
// when it loses the focus.

import { useEffect, useRef } from 'preact/hooks';
import { api } from '../lib/api.js';
import { closeWindow, onFocusChanged } from '../lib/bridge.js';
import { Icon } from '../lib/icons.js';
import { formatClock, useAudioBands, useMedia } from '../lib/live.js';
import { drawRing, seekRange } from '../lib/spokes.js';

const ignore = () => {};
const k_ring = 300;

function Ring({ bands, playing }) {
  const canvas = useRef(null);
  useEffect(() => {
    const ctx = canvas.current?.getContext?.('2d');
    if (!ctx) return;
    const accent = globalThis.getComputedStyle?.(document.documentElement).getPropertyValue('--accent');
    drawRing(ctx, bands, k_ring, k_ring, accent);
  }, [bands, playing]);
  return <canvas class="player-ring" ref={canvas} width={k_ring} height={k_ring} />;
}

function NowPlaying({ media }) {
  const bands = useAudioBands(media.playing === true);
  const control = (action, seconds) => api.mediaControl(action, seconds).catch(ignore);
  const seek = seekRange(media);
  return (
    <section class="player-now">
      <div class="player-top">
        <div class="player-cover-area">
          <Ring bands={bands} playing={media.playing} />
          <div
            class={media.playing ? 'player-cover spinning' : 'player-cover'}
            style={media.cover ? { backgroundImage: `url("${media.cover}")` } : undefined}
          >
            {!media.cover && <Icon name="wave" size={34} />}
          </div>
        </div>
        <div class="player-text">
          <strong class="player-title" title={media.title}>
            {media.title}
          </strong>
          <span class="player-artist">{media.artist}</span>
        </div>
        <div class="player-chips">
          {media.device && <span class="player-chip">{media.device}</span>}
          {media.source && <span class="player-chip">via {media.source}</span>}
        </div>
      </div>
      <div class="player-progress">
        <input
          type="range"
          class="player-seek"
          min="0"
          max={seek.max}
          step="1"
          value={seek.value}
          disabled={seek.disabled}
          onInput={(e) => control('seek', Number(e.currentTarget.value))}
        />
        <div class="player-times">
          <span>{formatClock(media.position)}</span>
          <span>{formatClock(media.duration)}</span>
        </div>
      </div>
      <div class="player-buttons">
        <button type="button" class="player-prev" title="Previous" onClick={() => control('prev')}>
          <Icon name="prev" size={20} />
        </button>
        <button type="button" class="player-toggle" title="Play / pause" onClick={() => control('toggle')}>
          <Icon name={media.playing ? 'pause' : 'play'} size={24} />
        </button>
        <button type="button" class="player-next" title="Next" onClick={() => control('next')}>
          <Icon name="next" size={20} />
        </button>
      </div>
    </section>
  );
}

export default function Player() {
  const media = useMedia();
  useEffect(() => onFocusChanged((focused) => !focused && closeWindow().catch(ignore)), []);
  const showing = media?.active === true && typeof media.title === 'string' && media.title !== '';
  return (
    <div class="player">
      {showing ? (
        <NowPlaying media={media} />
      ) : (
        <section class="player-idle">
          <Icon name="wave" size={28} />
          <p>Nothing is playing. Start music in Spotify, a browser or any player.</p>
        </section>
      )}
    </div>
  );
}
