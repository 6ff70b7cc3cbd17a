// The kinds that tell the time: the clock in its four styles, the countdown and the day progress.

import { useEffect, useState } from 'preact/hooks';
import { api } from '../../lib/api.js';
import { k_store, readStored, writeStored } from '../../lib/toys.js';
import {
  countdownFromForm,
  countdownRing,
  countdownView,
  dayMonth,
  dayProgress,
  dialAngles,
  k_weekdays,
  wordsClock,
} from '../../lib/widgetTime.js';
import { motionReduced, useMinuteClock, useTicker } from './hooks.js';

const two = (n) => String(n).padStart(2, '0');

function clockParts(now) {
  const text = now.toLocaleTimeString(undefined, { hour: '2-digit', minute: '2-digit' });
  const period = /\s?([AaPp]\.?[Mm]\.?)$/.exec(text);
  return { time: period ? text.slice(0, period.index) : text, period: period ? period[1] : '' };
}

const dayFraction = (now) => (now.getHours() * 60 + now.getMinutes()) / 1440;

function Digital({ now }) {
  const { time, period } = clockParts(now);
  return (
    <div class="clock-digital">
      <div class="clock-time">
        {time}
        {period && <span class="clock-period">{period}</span>}
      </div>
      <div class="clock-date">
        {k_weekdays[now.getDay()]}, {dayMonth(now)}
      </div>
      <div class="clock-day-bar">
        <span style={{ width: `${dayFraction(now) * 100}%` }} />
      </div>
    </div>
  );
}

function Dial({ now }) {
  const { hour, minute } = dialAngles(now);
  const still = motionReduced();
  // The seconds dot turns once a minute from where the current second puts it.
  const delay = -(now.getSeconds() + now.getMilliseconds() / 1000);
  return (
    <div class="clock-dial-wrap">
      <svg class="clock-dial" viewBox="0 0 100 100" aria-hidden="true">
        <circle cx="50" cy="50" r="46" class="dial-face" />
        {Array.from({ length: 12 }, (_, i) => (
          <line key={i} x1="50" y1="8" x2="50" y2={i % 3 === 0 ? 17 : 13} class="dial-tick" transform={`rotate(${i * 30} 50 50)`} />
        ))}
        <line x1="50" y1="50" x2="50" y2="27" class="dial-hour" transform={`rotate(${hour} 50 50)`} />
        <line x1="50" y1="50" x2="50" y2="16" class="dial-minute" transform={`rotate(${minute} 50 50)`} />
        {!still && (
          <g class="dial-seconds" style={{ animationDelay: `${delay}s` }}>
            <circle cx="50" cy="11" r="2.2" />
          </g>
        )}
        <circle cx="50" cy="50" r="2.5" class="dial-pin" />
      </svg>
      <div class="clock-date">
        {k_weekdays[now.getDay()].slice(0, 3)} {dayMonth(now)}
      </div>
    </div>
  );
}

function Flip({ now }) {
  const { period } = clockParts(now);
  const twelve = !!period;
  const hours = twelve ? now.getHours() % 12 || 12 : now.getHours();
  const digits = `${two(hours)}${two(now.getMinutes())}`;
  return (
    <div class="clock-flip">
      <div class="flip-cards">
        {[...digits].map((d, i) => (
          <span class={`flip-card ${i === 2 ? 'flip-gap' : ''}`} key={`${i}-${d}`}>
            {d}
          </span>
        ))}
        {period && <span class="clock-period">{period}</span>}
      </div>
      <div class="clock-date">
        {k_weekdays[now.getDay()]} · {dayMonth(now)}
      </div>
    </div>
  );
}

function Words({ now }) {
  const w = wordsClock(now);
  return (
    <div class="clock-words">
      <div class="words-first">{w.first}</div>
      <div class="words-second">{w.second}</div>
      <div class="clock-date">{w.below}</div>
    </div>
  );
}

export function Clock({ style }) {
  const now = useMinuteClock();
  if (style === 'dial') return <Dial now={now} />;
  if (style === 'flip') return <Flip now={now} />;
  if (style === 'words') return <Words now={now} />;
  return <Digital now={now} />;
}

function CountdownForm({ countdown, onDone }) {
  const [title, setTitle] = useState(countdown?.title ?? '');
  const [date, setDate] = useState(countdown?.date ?? '');
  const [time, setTime] = useState(countdown?.time ?? '');
  const save = () =>
    api
      .getSettings()
      .then((s) => {
        const { revision: _revision, ...record } = s;
        return api.saveSettings({ ...record, countdown: countdownFromForm({ title, date, time }) });
      })
      .then(() => onDone(), () => {});
  return (
    <div class="countdown-form">
      <div class="countdown-form-title">Count down to…</div>
      <input class="cd-title" maxLength={60} placeholder="What is it? (e.g. Summer holidays)" value={title} onInput={(e) => setTitle(e.currentTarget.value)} />
      <input class="cd-date" type="date" value={date} onInput={(e) => setDate(e.currentTarget.value)} />
      <input class="cd-time" type="time" title="Optional: a time on the day" value={time} onInput={(e) => setTime(e.currentTarget.value)} />
      <div class="countdown-form-buttons">
        {countdown?.date && (
          <button type="button" class="btn" onClick={onDone}>
            Cancel
          </button>
        )}
        {date && (
          <button type="button" class="btn primary" onClick={save}>
            Start counting
          </button>
        )}
      </div>
    </div>
  );
}

function Ring({ fraction, children }) {
  const r = 42;
  const c = 2 * Math.PI * r;
  return (
    <div class="cd-ring">
      <svg viewBox="0 0 100 100" aria-hidden="true">
        <circle cx="50" cy="50" r={r} class="ring-track" />
        {fraction > 0 && <circle cx="50" cy="50" r={r} class="ring-fill" stroke-dasharray={`${c * fraction} ${c}`} transform="rotate(-90 50 50)" />}
      </svg>
      <div class="cd-ring-inner">{children}</div>
    </div>
  );
}

export function Countdown({ style, settings, setFrameClasses }) {
  const countdown = settings.countdown ?? {};
  const [editing, setEditing] = useState(false);
  const ring = style === 'ring';
  const onTheMinute = useMinuteClock();
  const every30s = useTicker(30000);
  const now = ring ? onTheMinute : every30s;
  const view = countdownView(countdown, now);
  const today = !!view?.today && !editing;
  useEffect(() => setFrameClasses(today ? ['today'] : []), [today]);
  const ringState = ring && view ? countdownRing(readStored(globalThis.localStorage, k_store.countdown), countdown.date, now) : null;
  useEffect(() => {
    if (ringState) writeStored(globalThis.localStorage, k_store.countdown, ringState.record);
  }, [ringState?.record.date, ringState?.record.start]);
  if (!view || editing) return <CountdownForm countdown={countdown} onDone={() => setEditing(false)} />;
  const gear = (
    <button type="button" class="cd-gear" title="Change the date" aria-label="Change the date" onClick={() => setEditing(true)}>
      ⚙
    </button>
  );
  if (ring) {
    const n = Math.abs(ringState.toGo);
    const [big, caption] =
      ringState.toGo === 0 ? ['Today', "it's the day!"] : [String(n), `${n === 1 ? 'day' : 'days'} ${ringState.toGo > 0 ? 'to go' : 'ago'}`];
    return (
      <div class="countdown countdown-ring">
        {gear}
        <Ring fraction={ringState.fraction}>
          <strong class="cd-big">{big}</strong>
          <span class="cd-caption">{caption}</span>
        </Ring>
        <div class="cd-line">{ringState.line}</div>
        <div class="cd-title-line">{view.title}</div>
      </div>
    );
  }
  return (
    <div class="countdown">
      {gear}
      <strong class="cd-big">{view.big}</strong>
      <span class="cd-caption">{view.caption}</span>
      <div class="cd-title-line">{view.title}</div>
      <div class="cd-when">{view.when}</div>
    </div>
  );
}

export function Progress({ style }) {
  const now = useMinuteClock();
  const rows = dayProgress(now);
  if (style === 'rings') {
    return (
      <div class="progress-rings">
        {rows.map((r) => (
          <div class="progress-ring" key={r.key} title={`${r.label} · ${r.left}`}>
            <Ring fraction={r.percent / 100}>
              <strong>{r.percent}%</strong>
            </Ring>
            <span>{r.name}</span>
          </div>
        ))}
      </div>
    );
  }
  return (
    <div class="progress-bars">
      {rows.map((r) => (
        <div class="progress-row" key={r.key}>
          <div class="progress-head">
            <span class="progress-name">{r.label}</span>
            <span class="progress-pct">{r.percent}%</span>
          </div>
          <div class="progress-bar">
            <span style={{ width: `${r.percent}%` }} />
          </div>
          <div class="progress-left">{r.left}</div>
        </div>
      ))}
    </div>
  );
}

