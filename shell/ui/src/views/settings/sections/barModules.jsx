// The bar's module editor: four boxes, modules dragged between them.

import { useRef } from 'preact/hooks';
import { availableModules, k_sides, moduleLabel, moduleLists, moveModule, removeModule, resetModules } from '../editors.js';

const k_boxes = [
  ['available', 'Available'],
  ['left', 'Left (top when vertical)'],
  ['center', 'Centre'],
  ['right', 'Right (bottom when vertical)'],
];

export function Actions({ settings, setMany }) {
  return (
    <button type="button" class="btn small" onClick={() => setMany(resetModules(settings.bar))}>
      Reset
    </button>
  );
}

export default function BarModules({ settings, setMany }) {
  const bar = settings.bar ?? {};
  const lists = moduleLists(bar);
  const dragged = useRef(null);
  const listOf = (box) => (box === 'available' ? availableModules(bar) : lists[box]);
  const drop = (box, before, e) => {
    e.preventDefault();
    e.stopPropagation();
    const module = dragged.current ?? e.dataTransfer?.getData('text/plain');
    dragged.current = null;
    if (module) setMany(moveModule(bar, module, box, before));
  };
  return (
    <div>
      <div class="st-modules">
        {k_boxes.map(([box, title]) => {
          const items = listOf(box);
          return (
            <div
              key={box}
              class="st-module-box"
              data-box={box}
              onDragOver={(e) => e.preventDefault()}
              onDrop={(e) => drop(box, null, e)}
            >
              <small class="muted">{title}</small>
              <div class="st-module-list">
                {items.length ? (
                  items.map((m) => (
                    <span
                      key={m}
                      class="st-module"
                      data-module={m}
                      draggable
                      title="Drag to move · right-click to remove"
                      onDragStart={(e) => {
                        dragged.current = m;
                        e.dataTransfer?.setData('text/plain', m);
                      }}
                      onDragOver={(e) => e.preventDefault()}
                      onDrop={(e) => drop(box, box === 'available' ? null : m, e)}
                      onContextMenu={(e) => {
                        e.preventDefault();
                        if (k_sides.includes(box)) setMany(removeModule(bar, box, m));
                      }}
                    >
                      {moduleLabel(m)}
                    </span>
                  ))
                ) : (
                  <span class="muted st-drop-here">drop here</span>
                )}
              </div>
            </div>
          );
        })}
      </div>
      <p class="muted st-hint">
        Drag modules between the boxes; right-click one to remove it. The window title and media are hidden on a vertical bar.
      </p>
    </div>
  );
}
