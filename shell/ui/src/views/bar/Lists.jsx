// The module lists of a strip or an island: one slot per module, the press
// ripple and the hover box that follows the pointer.

import { memo } from 'preact/compat';
import { useEffect, useRef, useState } from 'preact/hooks';
import { api } from '../../lib/api.js';
import { motionStill } from '../../lib/motion.js';
import { ignore } from './common.js';
import { k_modules } from './modules.js';

const k_sides = ['left', 'center', 'right'];

export function Lists({ ctx, lists, zone }) {
  let order = 0;
  return k_sides.map((side) => (
    <div key={side} class={`bar-list list-${side}`}>
      {lists[side].map((key, i) => {
        const style = { '--i': order++ };
        return <Slot key={`${key}-${i}`} name={key} ctx={ctx} zone={zone || side} style={style} />;
      })}
    </div>
  ));
}

// A render of the bar for something no module of this slot draws passes the slot by. The
// statistics never render the bar: its modules take them from the feed themselves.
function sameSlot(a, b) {
  if (a.name !== b.name || a.zone !== b.zone || a.style['--i'] !== b.style['--i']) return false;
  const keys = Object.keys(b.ctx);
  if (keys.length !== Object.keys(a.ctx).length) return false;
  return keys.every((k) => a.ctx[k] === b.ctx[k]);
}

// Reports where the glowing module is, so the tour card can sit next to it.
const Slot = memo(SlotView, sameSlot);

function SlotView({ name, ctx, zone, style }) {
  const ref = useRef(null);
  const glowing = ctx.glow && ctx.glow === name;
  useEffect(() => {
    if (!glowing || !ref.current) return;
    const r = ref.current.getBoundingClientRect();
    api.tutorialAnchor(r.left, r.top, r.width, r.height).catch(ignore);
  }, [glowing]);
  const Module = k_modules[name];
  if (!Module) return null;
  return (
    <div class={glowing ? 'bar-slot glow' : 'bar-slot'} style={style} ref={ref} data-key={name} onPointerDown={ripple}>
      <Module ctx={ctx} zone={zone} />
    </div>
  );
}

function ripple(event) {
  if (event.button !== 0 || motionStill()) return;
  const host = event.target.closest('.mod, .ws-btn');
  if (!host) return;
  const box = host.getBoundingClientRect();
  const dot = document.createElement('span');
  dot.className = 'ripple';
  dot.style.left = `${event.clientX - box.left}px`;
  dot.style.top = `${event.clientY - box.top}px`;
  host.appendChild(dot);
  setTimeout(() => dot.remove(), 650);
}

// The highlight box glides to the module under the pointer; the workspace
// strip and the title have their own feedback.
export function useHoverBox() {
  const host = useRef(null);
  const [style, setStyle] = useState({ opacity: 0 });
  const onPointerOver = (event) => {
    const slot = event.target.closest?.('.bar-slot');
    const box = host.current;
    if (!slot || !box || slot.dataset.key === 'workspaces' || slot.dataset.key === 'title') {
      setStyle((s) => (s.opacity === 0 ? s : { ...s, opacity: 0 }));
      return;
    }
    const r = slot.getBoundingClientRect();
    const o = box.getBoundingClientRect();
    setStyle({ opacity: 1, width: `${r.width}px`, height: `${r.height}px`, transform: `translate(${r.left - o.left}px, ${r.top - o.top}px)` });
  };
  const onPointerLeave = () => setStyle((s) => ({ ...s, opacity: 0 }));
  return { host, box: <span class="hover-box" style={style} aria-hidden="true" />, handlers: { onPointerOver, onPointerLeave } };
}
