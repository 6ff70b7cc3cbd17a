// What the island shows for a while: a volume change, a notification, a
// power change or the music, small or with its cover and buttons.

import { api } from '../../lib/api.js';
import { Icon } from '../../lib/icons.js';
import { formatClock } from '../../lib/live.js';
import { anchorOf, ignore } from './common.js';

export function Activity({ activity, media }) {
  if (activity.kind === 'volume') {
    const muted = activity.muted || activity.level <= 0;
    const pct = Math.round(activity.level * 100);
    return (
      <div class="act act-volume">
        <Icon name={muted ? 'mute' : 'volume'} size={16} />
        <span class="act-meter">
          <span style={{ width: `${activity.muted ? 0 : pct}%` }} />
        </span>
        <span class="act-num">{activity.muted ? 'Muted' : `${pct}%`}</span>
      </div>
    );
  }
  if (activity.kind === 'note') {
    return (
      <button type="button" class="act act-note" title="Open the control centre" onClick={() => api.toggleControl({ zone: 'island' }).catch(ignore)}>
        <span class="act-badge">
          <Icon name="bell" size={13} />
        </span>
        <strong>{activity.title}</strong>
        <span class="muted">{activity.body}</span>
      </button>
    );
  }
  if (activity.kind === 'power') {
    return (
      <div class="act act-power">
        <span class="act-badge">
          <Icon name={activity.charging ? 'bolt' : 'battery'} size={13} />
        </span>
        <strong>{activity.charging ? 'Charging' : 'On battery'}</strong>
        <span>{Math.round(activity.level)}%</span>
      </div>
    );
  }
  if (!activity.big) {
    return (
      <button type="button" class="act act-media" title="Open the player" onClick={(e) => api.togglePlayer({ ...anchorOf(e, false, 'island') }).catch(ignore)}>
        <Cover src={activity.cover} size={22} />
        <strong>{activity.title || 'Now playing'}</strong>
        <span class="muted">{activity.artist}</span>
        <span class="live-bars">
          <span />
          <span />
          <span />
        </span>
      </button>
    );
  }
  const duration = Number(media?.duration) || 0;
  const position = Number(media?.position) || 0;
  return (
    <div class="act act-big">
      <Cover src={activity.cover} size={96} />
      <div class="big-words">
        <strong>{activity.title || 'Now playing'}</strong>
        <span class="muted">{activity.artist || 'Now playing'}</span>
        {duration > 0 ? (
          <div class="big-progress">
            <span title="Played">{formatClock(position)}</span>
            <span class="big-track">
              <span style={{ width: `${Math.min(100, (position / duration) * 100)}%` }} />
            </span>
            <span title="Left">-{formatClock(duration - position)}</span>
          </div>
        ) : (
          <span class="big-progress">
            Now playing
            <span class="live-bars">
              <span />
              <span />
              <span />
            </span>
          </span>
        )}
        <div class="big-buttons">
          <button type="button" title="Previous" onClick={() => api.mediaControl('prev').catch(ignore)}>
            <Icon name="prev" size={16} />
          </button>
          <button type="button" title={media?.playing ? 'Pause' : 'Play'} onClick={() => api.mediaControl('toggle').catch(ignore)}>
            <Icon name={media?.playing ? 'pause' : 'play'} size={18} />
          </button>
          <button type="button" title="Next" onClick={() => api.mediaControl('next').catch(ignore)}>
            <Icon name="next" size={16} />
          </button>
        </div>
      </div>
    </div>
  );
}

function Cover({ src, size }) {
  return src ? (
    <img class="cover" src={src} alt="" width={size} height={size} />
  ) : (
    <span class="cover blank" style={{ width: size, height: size }}>
      <Icon name="music" size={Math.min(28, size / 2)} />
    </span>
  );
}
