// The doodle pad: ink on paper in the look's colours, kept as a picture between visits.

import { useEffect, useRef, useState } from 'preact/hooks';
import { k_store, readText, writeText } from '../../lib/toys.js';
import { mixHex } from '../../lib/useSettings.js';
import { storage } from './toyStorage.js';

// The pad's inks, from the look's colours.
function inkColours(theme) {
  const t = theme ?? {};
  const accent = t.accent || '#1793d1';
  const fg = t.foreground || '#222222';
  return [
    ['Ink', fg],
    ['Accent', accent],
    ['Grey', t.muted || '#7f8796'],
    ['Second accent', mixHex(accent, fg, 0.45)],
    ['Third accent', mixHex(accent, t.background || '#ffffff', 0.45)],
  ];
}

export function Doodle({ settings }) {
  const inks = inkColours(settings.theme);
  const paper = useRef(null);
  const canvas = useRef(null);
  const [ink, setInk] = useState(0);
  const [eraser, setEraser] = useState(false);
  const [empty, setEmpty] = useState(() => !String(readText(storage(), k_store.doodle) ?? '').startsWith('data:image/'));
  const [asking, setAsking] = useState(false);
  const saveTimer = useRef(null);
  const pending = useRef(false);
  const last = useRef(null);

  const store = () => {
    clearTimeout(saveTimer.current);
    pending.current = false;
    const el = canvas.current;
    if (el) writeText(storage(), k_store.doodle, el.toDataURL('image/png'));
  };

  useEffect(() => {
    const el = canvas.current;
    const box = paper.current;
    if (!el || !box) return undefined;
    let loaded = false;
    const grow = (w, h) => {
      if (w <= el.width && h <= el.height) return;
      const keep = document.createElement('canvas');
      keep.width = el.width;
      keep.height = el.height;
      if (el.width && el.height) keep.getContext('2d').drawImage(el, 0, 0);
      el.width = Math.max(el.width, w);
      el.height = Math.max(el.height, h);
      el.getContext('2d').drawImage(keep, 0, 0);
    };
    const size = () => {
      const ratio = globalThis.devicePixelRatio || 1;
      grow(Math.round(box.clientWidth * ratio), Math.round(box.clientHeight * ratio));
      if (!loaded) {
        loaded = true;
        const stored = readText(storage(), k_store.doodle);
        if (typeof stored === 'string' && stored.startsWith('data:image/')) {
          const img = new Image();
          img.onload = () => {
            grow(img.width, img.height);
            el.getContext('2d').drawImage(img, 0, 0);
          };
          img.src = stored;
        }
      }
    };
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(size);
    observer?.observe(box);
    size();
    const flush = () => {
      if (pending.current) store();
    };
    globalThis.addEventListener?.('pagehide', flush);
    globalThis.addEventListener?.('beforeunload', flush);
    return () => {
      observer?.disconnect();
      globalThis.removeEventListener?.('pagehide', flush);
      globalThis.removeEventListener?.('beforeunload', flush);
      flush();
    };
  }, []);

  useEffect(() => {
    if (!asking) return undefined;
    const t = setTimeout(() => setAsking(false), 3000);
    return () => clearTimeout(t);
  }, [asking]);

  const pointOf = (e) => {
    const el = canvas.current;
    const r = el.getBoundingClientRect();
    const scale = (globalThis.devicePixelRatio || 1);
    return { x: (e.clientX - r.left) * scale, y: (e.clientY - r.top) * scale, scale };
  };
  const widthFor = (e, erasing, scale) => {
    const base = erasing ? 16 : 3;
    let factor = 1;
    if (e.pointerType === 'pen') factor = 0.35 + (e.pressure > 0 ? e.pressure : 0.5) * 1.3;
    else if (e.pointerType === 'touch') factor = 1.3;
    return base * factor * scale;
  };
  const drawTo = (e) => {
    const ctx = canvas.current.getContext('2d');
    const erasing = eraser || (e.buttons & 32) !== 0;
    ctx.globalCompositeOperation = erasing ? 'destination-out' : 'source-over';
    ctx.strokeStyle = inks[ink][1];
    ctx.fillStyle = ctx.strokeStyle;
    ctx.lineCap = 'round';
    ctx.lineJoin = 'round';
    const events = typeof e.getCoalescedEvents === 'function' ? e.getCoalescedEvents() : [];
    for (const ev of events.length ? events : [e]) {
      const p = pointOf(ev);
      ctx.lineWidth = widthFor(ev, erasing, p.scale);
      ctx.beginPath();
      ctx.moveTo(last.current.x, last.current.y);
      ctx.lineTo(p.x, p.y);
      ctx.stroke();
      last.current = p;
    }
  };
  const down = (e) => {
    if (e.button !== 0 && e.button !== 5) return;
    e.stopPropagation();
    e.currentTarget?.setPointerCapture?.(e.pointerId);
    clearTimeout(saveTimer.current);
    const p = pointOf(e);
    last.current = p;
    const ctx = canvas.current.getContext('2d');
    const erasing = eraser || e.button === 5;
    ctx.globalCompositeOperation = erasing ? 'destination-out' : 'source-over';
    ctx.fillStyle = inks[ink][1];
    ctx.beginPath();
    ctx.arc(p.x, p.y, widthFor(e, erasing, p.scale) / 2, 0, Math.PI * 2);
    ctx.fill();
    setEmpty(false);
  };
  const move = (e) => {
    if (!last.current) return;
    e.stopPropagation();
    drawTo(e);
  };
  const up = () => {
    if (!last.current) return;
    last.current = null;
    pending.current = true;
    clearTimeout(saveTimer.current);
    saveTimer.current = setTimeout(store, 900);
  };
  const clear = () => {
    if (!asking) {
      setAsking(true);
      return;
    }
    setAsking(false);
    const el = canvas.current;
    el.getContext('2d').clearRect(0, 0, el.width, el.height);
    clearTimeout(saveTimer.current);
    pending.current = false;
    try {
      storage()?.removeItem(k_store.doodle);
    } catch {
      // The drawing is gone from the pad all the same.
    }
    setEmpty(true);
  };
  return (
    <div class="doodle">
      <div class="doodle-paper" ref={paper} data-no-drag="">
        <canvas ref={canvas} class="doodle-canvas" onPointerDown={down} onPointerMove={move} onPointerUp={up} onPointerCancel={up} />
        {empty && <span class="doodle-hint"> Draw here</span>}
      </div>
      <div class="doodle-tools">
        {inks.map(([name, colour], i) => (
          <button
            type="button"
            key={name}
            title={name}
            class={`doodle-ink ${!eraser && ink === i ? 'on' : ''}`}
            style={{ background: colour }}
            onClick={() => {
              setInk(i);
              setEraser(false);
            }}
          />
        ))}
        <button type="button" class={`doodle-eraser ${eraser ? 'on' : ''}`} title="Eraser" onClick={() => setEraser(true)}>
          ⌫
        </button>
        <button type="button" class="doodle-clear" title={asking ? 'Tap again to clear' : 'Clear'} onClick={clear}>
          {asking ? 'Clear?' : 'Clear'}
        </button>
      </div>
    </div>
  );
}
