// The bar: one strip of modules along a screen edge, or one floating island
// that also shows short activities.

import { useEffect, useMemo, useState } from 'preact/hooks';
import { api } from '../lib/api.js';
import { useMedia } from '../lib/live.js';
import { playSound } from '../lib/sounds.js';
import { subscribe, useSettings } from '../lib/useSettings.js';
import { barLists, isIsland, isShaped, isVertical } from './barModel.js';
import { BarBackground } from './bar/Background.jsx';
import { Island } from './bar/Island.jsx';
import { Lists, useHoverBox } from './bar/Lists.jsx';
import { ignore } from './bar/common.js';
import { createStatsFeed, statsViews, useStatsFeed } from './bar/statsFeed.js';

// The statistics go to the modules that draw them, past the bar itself: a sample renders only
// the modules whose figures it changes.
function useStatsSamples() {
  const feed = useMemo(() => createStatsFeed(), []);
  useEffect(() => subscribe('sys://stats', (next) => feed.take(next)), [feed]);
  return feed;
}

export default function Bar() {
  const settings = useSettings();
  const feed = useStatsSamples();
  const stats = useStatsFeed(feed, statsViews.batteryKnown);
  const [wm, setWm] = useState(null);
  const [greeting, setGreeting] = useState('');
  const [glow, setGlow] = useState('');
  const [sweep, setSweep] = useState(0);
  const media = useMedia();

  useEffect(() => {
    let live = true;
    api.wmState().then((s) => live && s && setWm((now) => now || s), ignore);
    api.profile().then((p) => {
      if (!live || !p?.exists || p.showLogin || !p.greeting) return;
      setGreeting(String(p.greeting));
      setTimeout(() => live && setGreeting(''), 3000);
    }, ignore);
    const stops = [
      subscribe('wm://state', (s) => s && setWm(s)),
      subscribe('tutorial://point', (key) => setGlow(typeof key === 'string' ? key : '')),
      subscribe('bar://away', (away) => {
        const root = document.documentElement;
        if (away === true) root.setAttribute('data-bar-away', '');
        else root.removeAttribute('data-bar-away');
      }),
      subscribe('bar://visible', ignore),
      subscribe('notify://add', () => {
        playSound('notify');
        setSweep((n) => n + 1);
      }),
    ];
    return () => {
      live = false;
      stops.forEach((stop) => stop());
    };
  }, []);

  const hover = useHoverBox();
  if (!settings) return null;
  const bar = settings.bar || {};
  const ctx = { settings, bar, feed, wm, media, greeting, glow, vertical: isVertical(bar), shaped: isShaped(bar) };
  const lists = barLists(bar, stats);
  const classes = [
    'bar',
    `bar-${bar.position || 'top'}`,
    `bar-style-${bar.style || 'solid'}`,
    ctx.vertical ? 'vertical' : 'horizontal',
  ].join(' ');
  return (
    <div class={classes} ref={hover.host} {...(isIsland(bar) ? {} : hover.handlers)}>
      {!isIsland(bar) && hover.box}
      {isIsland(bar) ? (
        <Island ctx={ctx} lists={lists} sweep={sweep} />
      ) : (
        <>
          <BarBackground fx={bar.bgFx} />
          <Lists ctx={ctx} lists={lists} />
          {sweep > 0 && <span class="bar-sweep" key={sweep} />}
        </>
      )}
    </div>
  );
}
