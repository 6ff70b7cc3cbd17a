// The tab strip, along the top of the window, down its left or right side, or in the island row
// beside the toolbar. Tabs are dragged onto one another to reorder them.
import { useLayoutEffect, useRef } from 'preact/hooks';
import * as api from '../lib/api.js';
import { isInternal, showsTitle, tabTitle } from '../lib/tabs.js';
import { tabMenuItems } from '../lib/popup.js';
import { Icon } from './Icon.jsx';

const k_tab_type = 'vyre/tab';

const k_tab_icons = {
  plus: 'M8 3v10M3 8h10',
  close: 'M4 4l8 8M12 4l-8 8',
  web: 'M8 2a6 6 0 1 0 0 12A6 6 0 0 0 8 2zM2 8h12M8 2c-2 2-2 10 0 12M8 2c2 2 2 10 0 12',
  newtab: 'M3 3h4v4H3zM9 3h4v4H9zM3 9h4v4H3zM9 9h4v4H9z',
  settings: 'M8 5.5a2.5 2.5 0 1 0 0 5 2.5 2.5 0 0 0 0-5zM8 1.5v2M8 12.5v2M1.5 8h2M12.5 8h2M3.4 3.4l1.4 1.4M11.2 11.2l1.4 1.4M3.4 12.6l1.4-1.4M11.2 4.8l1.4-1.4',
  history: 'M8 2.5a5.5 5.5 0 1 1-5.5 5.5M2.5 3v3h3M8 5v3l2 1.5',
  bookmarks: 'M4 2h8v12l-4-3-4 3z',
  downloads: 'M8 2v8M4.5 6.5L8 10l3.5-3.5M3 13h10',
  sound: 'M2.5 6h2.5L8 3.5v9L5 10H2.5zM10.5 5.5a3.5 3.5 0 0 1 0 5M12 3.5a6 6 0 0 1 0 9',
  muted: 'M2.5 6h2.5L8 3.5v9L5 10H2.5zM10.5 6l3.5 4M14 6l-3.5 4',
  collapse: 'M10 3L5 8l5 5',
  expand: 'M6 3l5 5-5 5',
};

function TabIcon({ tab }) {
  if (tab.loading && !isInternal(tab.url)) return <span class="tab-spinner" aria-hidden="true" />;
  if (tab.favicon && !isInternal(tab.url)) return <img class="tab-icon" src={tab.favicon} alt="" draggable={false} />;
  const page = isInternal(tab.url) ? tab.url.slice('vyre://'.length).split(/[#?]/)[0] || 'newtab' : 'web';
  return (
    <span class="tab-icon tab-glyph">
      <Icon d={k_tab_icons[page] || k_tab_icons.web} size={14} />
    </span>
  );
}

function Tab({ tab, active, layout, settings, actions }) {
  const titled = showsTitle(tab, layout, active);
  const title = tabTitle(tab);
  const web = !isInternal(tab.url);
  const classes = ['tab', tab.id === active && 'active', tab.pinned && 'pinned', !titled && 'icon-only', tab.suspended && 'suspended'];
  return (
    <div
      role="tab"
      aria-selected={tab.id === active}
      class={classes.filter(Boolean).join(' ')}
      data-tab={tab.id}
      draggable
      onMouseDown={(e) => {
        if (e.button === 0 && !e.target.closest('button')) actions.activate(tab.id);
        else if (e.button === 1) {
          e.preventDefault();
          actions.closeTab(tab.id);
        }
      }}
      onContextMenu={(e) => {
        e.preventDefault();
        actions.openPopup('menu', e.currentTarget, { items: tabMenuItems(settings, tab, active), ctx: { tabId: tab.id } }, { w: 240, h: 340 });
      }}
      onDragStart={(e) => {
        e.dataTransfer.setData(k_tab_type, String(tab.id));
        e.dataTransfer.effectAllowed = 'move';
      }}
      onDragOver={(e) => {
        if (!e.dataTransfer.types.includes(k_tab_type)) return;
        e.preventDefault();
        e.dataTransfer.dropEffect = 'move';
        e.currentTarget.classList.add('drop-target');
      }}
      onDragLeave={(e) => e.currentTarget.classList.remove('drop-target')}
      onDrop={(e) => {
        e.currentTarget.classList.remove('drop-target');
        const dragged = Number(e.dataTransfer.getData(k_tab_type));
        if (!dragged) return;
        e.preventDefault();
        actions.dropTab(dragged, tab.id);
      }}
      title={tab.suspended ? `${title} (suspended)` : title}
    >
      <TabIcon tab={tab} />
      {titled && <span class="tab-title">{title}</span>}
      {web && tab.created && (tab.audible || tab.muted) && (
        <button
          type="button"
          class="tab-audio"
          aria-label={tab.muted ? 'Unmute' : 'Mute'}
          title={tab.muted ? 'Unmute' : 'Mute'}
          onClick={() => api.tabAction(tab.id, tab.muted ? 'unmute' : 'mute').catch(() => {})}
        >
          <Icon d={tab.muted ? k_tab_icons.muted : k_tab_icons.sound} size={12} />
        </button>
      )}
      {titled && !tab.pinned && (
        <button type="button" class="tab-close" aria-label="Close tab" title="Close tab" onClick={() => actions.closeTab(tab.id)}>
          <Icon d={k_tab_icons.close} size={12} />
        </button>
      )}
    </div>
  );
}

export function TabStrip({ tabs, active, settings, layout, actions }) {
  const ref = useRef(null);
  // The active tab stays in sight however long the strip grows.
  useLayoutEffect(() => {
    const el = ref.current && ref.current.querySelector('.tab.active');
    if (el) el.scrollIntoView({ block: 'nearest', inline: 'nearest' });
  }, [active, tabs.length, layout.layout]);
  const newTabTip = `New tab (${settings.shortcuts.newTab})`;
  const entry = (t) => <Tab key={t.id} tab={t} active={active} layout={layout} settings={settings} actions={actions} />;

  if (!layout.vertical) {
    const strip = (
      <div
        class="tabstrip"
        role="tablist"
        ref={ref}
        onWheel={(e) => {
          // In the top strip a plain wheel scrolls the tabs sideways.
          if (layout.layout !== 'top' || !e.deltaY || e.deltaX) return;
          e.currentTarget.scrollLeft += e.deltaY;
        }}
      >
        {tabs.map(entry)}
        <button type="button" class="icon-button new-tab" title={newTabTip} aria-label="New tab" onClick={actions.newTab}>
          <Icon d={k_tab_icons.plus} />
        </button>
      </div>
    );
    return layout.layout === 'island' ? <div class="tab-island">{strip}</div> : strip;
  }
  const pinned = tabs.filter((t) => t.pinned);
  const rest = tabs.filter((t) => !t.pinned);
  return (
    <aside class="tab-side">
      <div class="tab-side-head" onMouseDown={actions.dragPress}>
        {!layout.collapsed && <span class="tab-side-count">Tabs · {tabs.length}</span>}
        <button
          type="button"
          class="icon-button tab-side-collapse"
          aria-label="Collapse tabs"
          aria-pressed={layout.collapsed}
          title="Collapse tabs"
          onClick={actions.toggleCollapsed}
        >
          <Icon d={(layout.layout === 'left') !== layout.collapsed ? k_tab_icons.collapse : k_tab_icons.expand} size={14} />
        </button>
      </div>
      <div class="tab-side-scroll" role="tablist" aria-orientation="vertical" ref={ref}>
        {pinned.length > 0 && <div class="tab-pinned-grid">{pinned.map(entry)}</div>}
        <div class="tab-side-list">{rest.map(entry)}</div>
        <button type="button" class="tab-side-new" title={newTabTip} onClick={actions.newTab}>
          <Icon d={k_tab_icons.plus} size={14} />
          {!layout.collapsed && <span>New tab</span>}
        </button>
      </div>
    </aside>
  );
}
