// Toolbar: where it sits, how the address bar reads, and which buttons it shows in which order.
import { useRef, useState } from 'preact/hooks';
import { alwaysShown, k_toolbar_labels, moveItem, showItem, withValue } from '../../lib/settingsView.js';
import { Segmented, Switch } from './controls.jsx';

const k_positions = [
  ['top', 'Top'],
  ['bottom', 'Bottom'],
];
const k_address_views = [
  ['name', 'Site name'],
  ['host', 'Website'],
  ['full', 'Full address'],
];

function Buttons({ items, save }) {
  // The row being dragged and the row it is over, for the drop marker. The dragged row is also
  // kept in a ref: the drag's events can come before the page has drawn the state again.
  const draggedRef = useRef(-1);
  const [dragged, setDragged] = useState(-1);
  const [over, setOver] = useState(-1);
  const end = () => {
    draggedRef.current = -1;
    setDragged(-1);
    setOver(-1);
  };
  return (
    <ol class="tb-items">
      {items.map((it, i) => {
        const fixed = alwaysShown(it.id);
        const label = k_toolbar_labels[it.id] || it.id;
        return (
          <li
            key={it.id}
            data-item={it.id}
            class={['tb-item', dragged === i && 'dragging', over === i && dragged !== i && 'over'].filter(Boolean).join(' ')}
            draggable
            onDragStart={(e) => {
              draggedRef.current = i;
              setDragged(i);
              e.dataTransfer.effectAllowed = 'move';
              e.dataTransfer.setData('text/plain', it.id);
            }}
            onDragOver={(e) => {
              if (draggedRef.current < 0) return;
              e.preventDefault();
              setOver(i);
            }}
            onDrop={(e) => {
              e.preventDefault();
              if (draggedRef.current >= 0) save(moveItem(items, draggedRef.current, i));
              end();
            }}
            onDragEnd={end}
          >
            <span class="tb-grip" aria-hidden="true">⋮⋮</span>
            <span class="tb-label">{label}</span>
            <button type="button" class="set-button" disabled={i === 0} onClick={() => save(moveItem(items, i, i - 1))}>
              Move left
            </button>
            <button type="button" class="set-button" disabled={i === items.length - 1} onClick={() => save(moveItem(items, i, i + 1))}>
              Move right
            </button>
            <input
              type="checkbox"
              role="switch"
              aria-label={`Show ${label}`}
              checked={fixed || it.show}
              disabled={fixed}
              onChange={(e) => save(showItem(items, it.id, e.currentTarget.checked))}
            />
          </li>
        );
      })}
    </ol>
  );
}

export default function ToolbarSection({ settings, set }) {
  const tb = settings.toolbar;
  const put = (key, value) => set(withValue(settings, ['toolbar', key], value));
  return (
    <div class="set-body" data-section="toolbar">
      <section class="set-card">
        <h3>Toolbar</h3>
        <Segmented
          label="Position"
          k="toolbar.position"
          note={settings.tabs.layout === 'island' ? 'The island layout keeps everything in one row at the top.' : ''}
          options={k_positions}
          value={tb.position}
          onChange={(v) => put('position', v)}
        />
        <Switch label="Compact toolbar" k="toolbar.compact" note="Smaller buttons and less padding." checked={tb.compact} onChange={(v) => put('compact', v)} />
        <Segmented
          label="Address bar shows"
          k="toolbar.addressView"
          note="While you aren't typing. Click the bar (or press the address shortcut) to see and edit the full address; the click selects all of it, ready to copy or type over."
          options={k_address_views}
          value={tb.addressView}
          onChange={(v) => put('addressView', v)}
        />
      </section>
      <section class="set-card" data-block="buttons">
        <h3>Buttons</h3>
        <p class="set-note">Drag to reorder; switch off what you don't use. The address bar and menu always stay.</p>
        <Buttons items={tb.items} save={(items) => put('items', items)} />
      </section>
    </div>
  );
}
