// The modules about the day: the clock, the weather and the keyboard layout.

import { useEffect, useMemo, useState } from 'preact/hooks';
import { api } from '../../lib/api.js';
import { useWeather, weatherGlyphs } from '../../lib/live.js';
import { clockPeriod, clockText, nextTickDelay, weatherGlyph } from '../barModel.js';
import { anchorOf, ignore } from './common.js';

function useClock(bar) {
  const [now, setNow] = useState(() => new Date());
  const period = clockPeriod(bar);
  useEffect(() => {
    let timer = null;
    const tick = () => {
      setNow(new Date());
      timer = setTimeout(tick, nextTickDelay(Date.now(), period));
    };
    timer = setTimeout(tick, nextTickDelay(Date.now(), period));
    setNow(new Date());
    return () => clearTimeout(timer);
  }, [period]);
  return now;
}

export function Clock({ ctx }) {
  const now = useClock(ctx.bar);
  // The bar renders at every statistics sample; the clock's texts change only at its own tick.
  const time = useMemo(() => clockText(now, ctx.bar), [now, ctx.bar]);
  const full = useMemo(() => now.toLocaleString([], { dateStyle: 'full', timeStyle: 'medium' }), [now]);
  const date = useMemo(() => now.toLocaleDateString([], { weekday: 'short', day: 'numeric', month: 'short' }), [now]);
  const open = () => api.openSpecial('datetime').catch(ignore);
  if (ctx.vertical) {
    return (
      <button type="button" class="mod clock stacked" title={full} onClick={open}>
        {time.split(':').map((part, i) => (
          <span key={i}>{part}</span>
        ))}
      </button>
    );
  }
  return (
    <button type="button" class="mod clock" title={full} onClick={open}>
      <span class="clock-date muted">{date}</span>
      <span class="clock-time">
        {[...time].map((c, i) => (
          <span class="digit" key={`${i}-${c}`}>
            {c}
          </span>
        ))}
      </span>
    </button>
  );
}

export function Weather({ ctx, zone }) {
  const { w } = useWeather();
  if (!w) return null;
  const title = `${w.place}: ${w.text}, feels like ${Math.round(w.feels)}${w.unit ?? ''}`;
  return (
    <button type="button" class="mod weather" title={title} onClick={(e) => api.toggleControl(anchorOf(e, ctx.vertical, zone)).catch(ignore)}>
      <span class="weather-glyph">{weatherGlyph(weatherGlyphs, w.kind)}</span>
      <span>{Math.round(w.temp)}°</span>
    </button>
  );
}

export function Keyboard({ ctx }) {
  const [text, setText] = useState('');
  const title = ctx.wm?.title;
  useEffect(() => {
    let live = true;
    api.keyboardLayout().then((t) => live && setText(typeof t === 'string' ? t : ''), ignore);
    return () => {
      live = false;
    };
  }, [title]);
  if (!text) return null;
  return (
    <button type="button" class="mod keyboard" title="Keyboard layout (Win+Space switches)" onClick={() => api.openSpecial('datetime').catch(ignore)}>
      {text}
    </button>
  );
}
