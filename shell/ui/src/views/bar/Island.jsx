// The floating island: the module lists in a pill that steps aside for a
// short activity, and tells the window which part of it takes clicks.

import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import { api } from '../../lib/api.js';
import { onAccent, subscribe } from '../../lib/useSettings.js';
import {
  createIsland,
  createMediaWatch,
  isDynamicIsland,
  islandColours,
  islandHeight,
  k_big_media_height,
  k_unexpand_ms,
  regionKey,
  statsActivity,
} from '../barModel.js';
import { Activity } from './Activity.jsx';
import { BarBackground } from './Background.jsx';
import { Lists, useHoverBox } from './Lists.jsx';
import { ignore } from './common.js';
import { statsViews, useStatsFeed } from './statsFeed.js';

export function Island({ ctx, lists, sweep }) {
  const { bar, settings } = ctx;
  const dynamic = isDynamicIsland(bar);
  const [state, setState] = useState({ activity: null, leaving: false });
  const control = useMemo(() => createIsland(setState), []);
  const pill = useRef(null);
  const lastStats = useRef(null);
  const watch = useMemo(() => createMediaWatch(), []);
  const lastRegion = useRef('');
  const unexpand = useRef(null);
  const hover = useHoverBox();

  useEffect(() => {
    if (!dynamic) control.drop();
  }, [dynamic]);

  const stats = useStatsFeed(ctx.feed, statsViews.island);
  useEffect(() => {
    const previous = lastStats.current;
    lastStats.current = stats;
    if (!dynamic) return;
    const activity = statsActivity(previous, stats);
    if (activity) control.start(activity);
  }, [stats]);

  useEffect(() => {
    const activity = watch(ctx.media, Date.now());
    if (dynamic && activity) control.start(activity);
  }, [ctx.media?.playing, ctx.media?.title, ctx.media?.artist, ctx.media?.active]);

  useEffect(() => subscribe('notify://add', (n) => {
    if (isDynamicIsland(ctx.bar)) control.start({ kind: 'note', title: String(n?.title ?? ''), body: String(n?.body ?? '') });
  }), [ctx.bar]);

  const activity = state.activity;
  const big = activity?.kind === 'media' && activity.big;
  const height = islandHeight(bar, big);

  const expanded = useRef(false);
  useEffect(() => {
    if (big) {
      clearTimeout(unexpand.current);
      expanded.current = true;
      api.barExpand(k_big_media_height - islandHeight(bar, false) + 12).catch(ignore);
      return undefined;
    }
    if (!expanded.current) return undefined;
    unexpand.current = setTimeout(() => {
      expanded.current = false;
      api.barExpand(0).catch(ignore);
    }, k_unexpand_ms);
    return () => clearTimeout(unexpand.current);
  }, [big]);

  // The rest of the window lets clicks through to the desktop.
  useLayoutEffect(() => {
    const el = pill.current;
    if (!el) return undefined;
    const send = () => {
      const r = el.getBoundingClientRect();
      const corner = parseFloat(getComputedStyle(el).borderTopLeftRadius) || 0;
      const box = { x: r.left, y: r.top, w: r.width, h: r.height, r: Math.min(r.width / 2, r.height / 2, corner) };
      const key = regionKey(box);
      if (key === lastRegion.current) return;
      lastRegion.current = key;
      api.barRegion(Object.fromEntries(Object.entries(box).map(([k, v]) => [k, Math.round(v)]))).catch(ignore);
    };
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(send);
    observer?.observe(el);
    el.addEventListener('transitionend', send);
    el.closest('.bar')?.addEventListener('animationend', send);
    globalThis.addEventListener('resize', send);
    send();
    return () => {
      observer?.disconnect();
      el.removeEventListener('transitionend', send);
      el.closest('.bar')?.removeEventListener('animationend', send);
      globalThis.removeEventListener('resize', send);
    };
  }, []);
  useEffect(() => () => api.barRegion().catch(ignore), []);

  const colours = islandColours(bar, settings.theme?.accent, onAccent(settings.theme?.accent || '#1793d1'));
  // Along a side edge the pill stands upright and takes the window's width (the style sheet's).
  const style = {
    height: ctx.vertical ? undefined : `${height}px`,
    background: colours.background || undefined,
    color: colours.color || undefined,
  };
  const playing = dynamic && ctx.media?.active && ctx.media?.playing && ctx.media?.title;
  return (
    <div class={bar.position === 'bottom' ? 'island-row at-bottom' : 'island-row'}>
      <div
        class={`island${activity ? ' busy' : ''}${big ? ' big' : ''}`}
        ref={pill}
        style={style}
        onPointerEnter={() => control.hover(true)}
        onPointerLeave={() => control.hover(false)}
      >
        <BarBackground fx={bar.bgFx} island />
        {activity ? (
          <div class={state.leaving ? 'activity leaving' : 'activity'} key={activity.id}>
            <Activity activity={activity} media={ctx.media} />
          </div>
        ) : (
          <div class="island-lists" ref={hover.host} {...hover.handlers}>
            {hover.box}
            <Lists ctx={ctx} lists={lists} zone="island" />
            {playing && (
              <span class="live-bars" title="Music is playing">
                <span />
                <span />
                <span />
              </span>
            )}
          </div>
        )}
        {sweep > 0 && <span class="bar-sweep" key={sweep} />}
      </div>
    </div>
  );
}
