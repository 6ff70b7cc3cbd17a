// The toolbar's downloads button with its progress ring, and the new-tab weather card.
import { useEffect, useRef, useState } from 'preact/hooks';
import * as api from '../lib/api.js';
import { applyActive, ringDash } from '../lib/downloads.js';
import { weatherCity, weatherLines } from '../lib/weather.js';

export function DownloadsButton({ onOpen, ...attrs }) {
  const [active, setActive] = useState(() => new Map());
  const [flash, setFlash] = useState(false);
  useEffect(() => {
    let off = null;
    let timer = null;
    api
      .listen('dl://update', (d) => {
        if (!d) return;
        setActive((t) => applyActive(t, d));
        if (d.state === 'done') {
          setFlash(true);
          clearTimeout(timer);
          timer = setTimeout(() => setFlash(false), 1600);
        }
      })
      .then((f) => (off = f), () => {});
    return () => {
      clearTimeout(timer);
      if (off) off();
    };
  }, []);
  const dash = ringDash(active);
  return (
    <button type="button" {...attrs} class={`icon-button downloads${flash ? " flash" : ""}`} title="Downloads" onClick={(e) => onOpen(e.currentTarget)}>
      <svg width="16" height="16" viewBox="0 0 16 16" fill="none" stroke="currentColor" stroke-width="1.5" stroke-linecap="round">
        <path d="M8 2v8M4.5 6.5L8 10l3.5-3.5M3 13h10" />
      </svg>
      {dash && (
        <svg class="dl-ring" viewBox="0 0 36 36">
          <circle cx="18" cy="18" r="16" fill="none" stroke="var(--accent)" stroke-width="2.5" stroke-dasharray={dash} />
        </svg>
      )}
    </button>
  );
}

// Keeps its last answer: a later error or an empty city shows only while it has none.
export function WeatherCard({ newtab, shell }) {
  const city = weatherCity(newtab, shell);
  const fahrenheit = !!(shell && shell.fahrenheit);
  const [answer, setAnswer] = useState(null);
  const [message, setMessage] = useState('');
  const asked = useRef(0);
  useEffect(() => {
    if (!city) {
      setMessage('Set a city in Vyreshell or in Settings → New tab.');
      return;
    }
    const n = ++asked.current;
    setMessage('Loading weather…');
    api.weather(city, fahrenheit).then(
      (w) => n === asked.current && setAnswer(w),
      (e) => n === asked.current && setMessage(String(e)),
    );
    // The unit is read when the city changes; a shown card keeps its unit.
  }, [city]);
  if (!answer) return <div class="nt-weather">{message}</div>;
  const l = weatherLines(answer);
  return (
    <div class="nt-weather">
      <span class={`nt-weather-icon ${l.icon}`} aria-hidden="true">
        {l.icon === 'sun' ? '☀' : '☁'}
      </span>
      <div>
        <div class="nt-weather-temp">{l.temp}</div>
        <div>{l.line}</div>
        <div class="nt-weather-small">{l.small}</div>
      </div>
    </div>
  );
}
