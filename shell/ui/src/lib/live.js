// Live data the views share: media state, audio bands and weather, plus the
// small formatting rules that go with them.

import { useEffect, useState } from 'preact/hooks';
import { api, errorText } from './api.js';
import { subscribe } from './useSettings.js';

export const weatherGlyphs = Object.freeze({
  clear: '☀',
  cloudy: '☁',
  fog: '≋',
  rain: '☂',
  snow: '❄',
  storm: 'ϟ',
});

export const k_weather_poll_ms = 1800000;
const k_bands = 32;

export function formatClock(seconds) {
  const s = typeof seconds === 'number' && Number.isFinite(seconds) && seconds > 0 ? Math.floor(seconds) : 0;
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
}

// A polling interval, doubled while the machine runs light on battery.
export function batteryAware(ms) {
  const root = globalThis.document?.documentElement;
  return root?.hasAttribute('data-battery') ? ms * 2 : ms;
}

// Where playback is now: the state's position plus the time since the state
// was taken, never past the duration (a duration of 0 is unknown).
export function mediaPosition(state, nowMs) {
  const position = Number(state?.position) || 0;
  if (!state?.playing) return position;
  const updated = Number(state.updated);
  const advanced = Number.isFinite(updated) ? position + (nowMs - updated) / 1000 : position;
  const duration = Number(state.duration) || 0;
  return duration > 0 ? Math.min(duration, advanced) : advanced;
}

export function bandLevels(payload) {
  const out = new Array(k_bands).fill(0);
  if (!Array.isArray(payload)) return out;
  for (let i = 0; i < k_bands && i < payload.length; i += 1) {
    const v = Number(payload[i]) / 255;
    out[i] = Number.isFinite(v) ? Math.min(1, Math.max(0, v)) : 0;
  }
  return out;
}

export function useMedia() {
  const [state, setState] = useState(undefined);
  const [, setTick] = useState(0);
  useEffect(() => {
    let mounted = true;
    const take = (value) => {
      if (mounted && value && typeof value === 'object') setState(value);
    };
    api.media().then(take, () => {});
    const stop = subscribe('media://state', take);
    return () => {
      mounted = false;
      stop();
    };
  }, []);
  const playing = state?.playing === true;
  useEffect(() => {
    if (!playing) return undefined;
    const doc = globalThis.document;
    const redraw = () => setTick((n) => n + 1);
    const timer = setInterval(() => {
      if (!doc?.hidden) redraw();
    }, 1000);
    const onVisible = () => {
      if (!doc.hidden) redraw();
    };
    doc?.addEventListener('visibilitychange', onVisible);
    return () => {
      clearInterval(timer);
      doc?.removeEventListener('visibilitychange', onVisible);
    };
  }, [playing]);
  if (!state) return undefined;
  return playing ? { ...state, position: mediaPosition(state, Date.now()) } : state;
}

export function useAudioBands(active = true) {
  const [bands, setBands] = useState(() => bandLevels(null));
  useEffect(() => {
    if (!active) return undefined;
    api.viz(true).catch(() => {});
    const stop = subscribe('audio://bands', (payload) => setBands(bandLevels(payload)));
    return () => {
      stop();
      api.viz(false).catch(() => {});
    };
  }, [active]);
  return bands;
}

export function useWeather() {
  const [state, setState] = useState({ w: undefined, err: '' });
  useEffect(() => {
    let mounted = true;
    const ask = () =>
      api.weather().then(
        (w) => mounted && setState({ w, err: '' }),
        (e) => mounted && setState((last) => ({ w: last.w, err: errorText(e) })),
      );
    ask();
    const timer = setInterval(ask, k_weather_poll_ms);
    return () => {
      mounted = false;
      clearInterval(timer);
    };
  }, []);
  return state;
}
