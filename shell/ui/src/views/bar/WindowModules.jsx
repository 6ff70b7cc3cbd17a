// The modules about windows: the launcher button, the workspace strip, the
// tiling layout, the focused window's title and what is playing.

import { useEffect, useRef, useState } from 'preact/hooks';
import { api } from '../../lib/api.js';
import { Icon } from '../../lib/icons.js';
import { useSlidePill } from '../../lib/motion.js';
import { titleParts, workspaceStrip } from '../barModel.js';
import { anchorOf, ignore } from './common.js';

export function Launcher() {
  return (
    <button type="button" class="mod icon" title="Launcher" onClick={() => api.wmAction('launcher').catch(ignore)}>
      <Icon name="moon" size={16} />
    </button>
  );
}

export function Workspaces({ ctx }) {
  const box = useRef(null);
  const strip = ctx.wm?.workspaces ? workspaceStrip(ctx.wm, ctx.bar.workspacesShown) : null;
  const pill = useSlidePill(box, '.ws-btn.active', [ctx.wm?.active, strip?.length], ctx.vertical ? 'y' : 'x');
  if (!strip) return null;
  return (
    <div class="mod workspaces" ref={box}>
      <span class="ws-pill" style={pill} />
      {strip.map((w) => (
        <button
          key={w.index}
          type="button"
          class={`ws-btn${w.active ? ' active' : ''}${w.occupied ? ' occupied' : ''}`}
          title={`Workspace ${w.label} (Win+${w.label})`}
          onClick={() => api.wmAction('workspace', w.index).catch(ignore)}
        >
          {ctx.vertical ? '•' : w.label}
        </button>
      ))}
    </div>
  );
}

export function Layout({ ctx }) {
  if (!ctx.wm) return null;
  const layout = String(ctx.wm.layout ?? '');
  const icon = layout === 'master-stack' ? 'columns' : layout === 'grid' ? 'grid' : 'float';
  return (
    <button type="button" class="mod icon" title={`Layout: ${layout} (Win+Shift+T)`} onClick={() => api.wmAction('cycleLayout').catch(ignore)}>
      <Icon name={icon} size={15} />
    </button>
  );
}

export function Title({ ctx }) {
  if (ctx.vertical) return null;
  if (ctx.greeting) return <span class="mod title greeting">{ctx.greeting}</span>;
  const { exe, title } = titleParts(ctx.wm);
  if (!exe && !title) return <span class="mod title muted">vyreshell</span>;
  return (
    <span class="mod title" title={title}>
      {exe && <span class="title-exe">{exe}</span>}
      <span class="title-text">{title}</span>
    </span>
  );
}

export function Media({ ctx, zone }) {
  const m = ctx.media;
  const width = useWindowWidth();
  if (ctx.vertical || !m?.active || !m.title || width <= 900) return null;
  const text = m.artist ? `${m.title} · ${m.artist}` : m.title;
  return (
    <button
      type="button"
      class="mod media"
      style={{ maxWidth: width <= 1100 ? 170 : 260 }}
      title={`${text}\nClick: player · right-click: play/pause`}
      onClick={(e) => api.togglePlayer(anchorOf(e, ctx.vertical, zone)).catch(ignore)}
      onContextMenu={(e) => {
        e.preventDefault();
        api.mediaControl('toggle').catch(ignore);
      }}
    >
      <Icon name={m.playing ? 'wave' : 'play'} size={14} />
      <span class="media-text">
        <span class="media-scroll">{text}</span>
      </span>
    </button>
  );
}

function useWindowWidth() {
  const [width, setWidth] = useState(() => globalThis.innerWidth || 0);
  useEffect(() => {
    const take = () => setWidth(globalThis.innerWidth || 0);
    globalThis.addEventListener?.('resize', take);
    return () => globalThis.removeEventListener?.('resize', take);
  }, []);
  return width;
}
