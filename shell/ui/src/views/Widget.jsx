// A desktop widget: the frame every kind shares (moving and resizing by mouse, finger or pen, the
// edit overlay) around the content of the kind its window label names.

import { useEffect, useRef, useState } from 'preact/hooks';
import { api, currentLabel, outerRect, setPhysicalPosition, setPhysicalSize, startDragging, startResizeDragging } from '../lib/api.js';
import { subscribe, useSettings } from '../lib/useSettings.js';
import { startTouchDrag, rectArray, rectFromAnswer } from '../lib/widgetDrag.js';
import { drawnStyle, frameClasses, k_no_drag, k_widget_kinds, kindOfLabel, widgetRecord } from '../lib/widgetKinds.js';
import { kindView } from './widget/kinds.js';

const k_place_after_ms = 350;
// The framework's notices that the window moved or changed size.
const k_window_notices = ['window://moved', 'window://resized'];

function useEditMode() {
  const [editing, setEditing] = useState(false);
  const [dragging, setDragging] = useState(false);
  useEffect(() => {
    let live = true;
    api.widgetsEdit().then(
      (on) => live && setEditing(on === true),
      () => {},
    );
    const stops = [subscribe('widgets://edit', (on) => setEditing(on === true)), subscribe('widget://drag', (on) => setDragging(on === true))];
    return () => {
      live = false;
      stops.forEach((stop) => stop());
    };
  }, []);
  return { editing, dragging };
}

// The place is stored once the window has stopped moving for a moment.
function usePlaceAfterMoves(kind) {
  useEffect(() => {
    let timer = null;
    const moved = () => {
      clearTimeout(timer);
      timer = setTimeout(() => api.widgetPlace(kind).catch(() => {}), k_place_after_ms);
    };
    const stops = k_window_notices.map((name) => subscribe(name, moved));
    return () => {
      clearTimeout(timer);
      stops.forEach((stop) => stop());
    };
  }, [kind]);
}

// The screen's available area in physical pixels.
function availableArea(ratio) {
  const s = globalThis.screen;
  const left = (s?.availLeft ?? 0) * ratio;
  const top = (s?.availTop ?? 0) * ratio;
  return { left, top, right: left + (s?.availWidth ?? 0) * ratio, bottom: top + (s?.availHeight ?? 0) * ratio };
}

function touchOps(kind, setDragging) {
  return {
    touch: (phase, rect, resize) => api.widgetTouch(kind, phase, rectArray(rect), resize).then(rectFromAnswer),
    outer: outerRect,
    setPosition: (x, y) => setPhysicalPosition(Math.round(x), Math.round(y)),
    setSize: (w, h) => setPhysicalSize(Math.round(w), Math.round(h)),
    editOn: () => api.widgetsEdit(true).catch(() => {}),
    place: () => api.widgetPlace(kind).catch(() => {}),
    area: () => availableArea(globalThis.devicePixelRatio || 1),
    setDragging,
    setTimeout: (fn, ms) => setTimeout(fn, ms),
    clearTimeout: (id) => clearTimeout(id),
    frame: (fn) => requestAnimationFrame(fn),
  };
}

function Frame({ kind, record, settings }) {
  const { editing, dragging: shellDragging } = useEditMode();
  const [touchDragging, setTouchDragging] = useState(false);
  const [extra, setExtra] = useState([]);
  const drag = useRef(null);
  usePlaceAfterMoves(kind);
  const locked = settings.widgetLayout?.locked === true && !editing;
  const style = drawnStyle(kind, record.style);
  const View = kindView(kind);

  const onPointerDown = (e) => {
    if (e.button !== 0) return;
    const grip = e.target.closest?.('[data-grip]');
    if (!grip && e.target.closest?.(k_no_drag)) return;
    if (e.pointerType === 'mouse') {
      if (grip) startResizeDragging().catch(() => {});
      else if (!locked) startDragging().catch(() => {});
      return;
    }
    e.currentTarget?.setPointerCapture?.(e.pointerId);
    drag.current = startTouchDrag({
      mode: grip ? 'size' : locked ? 'hold' : 'move',
      x: e.screenX,
      y: e.screenY,
      ratio: globalThis.devicePixelRatio || 1,
      ops: touchOps(kind, setTouchDragging),
    });
  };
  const onPointerMove = (e) => drag.current?.move(e.screenX, e.screenY);
  const finish = (how) => () => {
    const d = drag.current;
    drag.current = null;
    if (d) d[how]();
  };

  const onContextMenu = (e) => {
    if (!e.target.closest?.('input, textarea, [contenteditable]')) e.preventDefault();
  };

  return (
    <div
      class={frameClasses(kind, record.style, { editing, locked: settings.widgetLayout?.locked === true, dragging: shellDragging || touchDragging, extra })}
      title={locked ? undefined : 'Drag to move'}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={finish('release')}
      onPointerCancel={finish('cancel')}
      onContextMenu={onContextMenu}
    >
      <div class="widget-body">
        <View kind={kind} style={style} record={record} settings={settings} setFrameClasses={setExtra} />
      </div>
      {editing && (
        <div class="widget-edit" data-no-drag="">
          <span class="widget-edit-label">{k_widget_kinds[kind]?.label ?? kind}</span>
          <button
            type="button"
            class="widget-edit-done"
            onClick={() => api.widgetsEdit(false).catch(() => {})}
          >
            Done
          </button>
          <span class="widget-grip" data-grip="" title="Drag to resize" />
        </div>
      )}
    </div>
  );
}

export default function Widget() {
  const kind = kindOfLabel(currentLabel());
  const settings = useSettings();
  if (!settings) return null;
  const record = widgetRecord(settings, kind);
  if (!record || !Object.hasOwn(k_widget_kinds, kind)) return null;
  return <Frame kind={kind} record={record} settings={settings} />;
}
