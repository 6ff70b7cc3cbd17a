// The window-preview popup beside the dock: one card per window, with an empty
// box in which the system draws the window's live thumbnail.

import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { api } from '../lib/api.js';
import { Icon } from '../lib/icons.js';
import { subscribe, useSettings } from '../lib/useSettings.js';
import { slotsFor, withoutWindow } from './peekModel.js';

export default function Peek() {
  useSettings();
  const [payload, setPayload] = useState(null);
  const [shows, setShows] = useState(0);
  const boxes = useRef(new Map());

  useEffect(() => {
    const stops = [
      subscribe('peek://show', (p) => {
        setPayload(p);
        setShows((n) => n + 1);
      }),
      subscribe('peek://hide', () => setPayload(null)),
    ];
    return () => stops.forEach((stop) => stop());
  }, []);

  // The thumbnails follow the boxes: report them before the frame is painted.
  useLayoutEffect(() => {
    if (!payload) return;
    api.peekLayout(slotsFor(payload.wins, boxes.current)).catch(() => {});
  }, [payload, shows]);

  if (!payload) return <div class="peek" />;

  const focus = (hwnd) => {
    api.focusWindow(hwnd).catch(() => {});
    api.peekHide(0).catch(() => {});
  };
  const close = (event, hwnd) => {
    event.stopPropagation();
    api.closeWindow(hwnd).catch(() => {});
    const rest = withoutWindow(payload, hwnd);
    if (!rest) api.peekHide(0).catch(() => {});
    setPayload(rest);
  };
  const box = (hwnd) => (el) => {
    if (el) boxes.current.set(hwnd, el);
    else boxes.current.delete(hwnd);
  };

  return (
    <div
      key={shows}
      class={`peek on side-${payload.side}`}
      onMouseEnter={() => api.peekHold().catch(() => {})}
      onMouseLeave={() => api.peekHide(220).catch(() => {})}
    >
      {payload.wins.map((w) => (
        <div key={w.hwnd} class="peek-card" title={w.title} onClick={() => focus(w.hwnd)}>
          <div class="peek-head">
            <span class="peek-title">{w.title || payload.name}</span>
            <button class="peek-close" title="Close this window" onClick={(e) => close(e, w.hwnd)}>
              <Icon name="close" size={11} />
            </button>
          </div>
          <div class="peek-thumb" ref={box(w.hwnd)}>
            <span class="peek-name">{payload.name}</span>
          </div>
        </div>
      ))}
    </div>
  );
}
