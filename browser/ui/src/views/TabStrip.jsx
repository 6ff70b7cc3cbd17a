// The tab strip: one entry per tab, the active one marked, and the new-tab button.
import { isInternal, tabTitle } from '../lib/tabs.js';
import { tabMenuItems } from '../lib/popup.js';
import { Icon, k_icons } from './icons.jsx';

export function TabStrip({ tabs, active, settings, activate, closeTab, openPopup, newTab }) {
  return (
    <div class="tabstrip" role="tablist">
      {tabs.map((t) => (
        <div
          key={t.id}
          role="tab"
          aria-selected={t.id === active}
          class={t.id === active ? 'tab active' : 'tab'}
          onMouseDown={(e) => {
            if (e.button === 0 && !e.target.closest('button')) activate(t.id);
            else if (e.button === 1) closeTab(t.id);
          }}
          onContextMenu={(e) => {
            e.preventDefault();
            openPopup('menu', e.currentTarget, { items: tabMenuItems(settings, t, active), ctx: { tabId: t.id } }, { w: 240, h: 340 });
          }}
          title={t.suspended ? `${tabTitle(t)} (suspended)` : tabTitle(t)}
        >
          {t.loading && !isInternal(t.url) ? (
            <span class="tab-spinner" aria-hidden="true" />
          ) : (
            t.favicon && <img class="tab-icon" src={t.favicon} alt="" />
          )}
          {t.pinned && <span class="tab-pin" aria-label="Pinned" />}
          <span class="tab-title">{tabTitle(t)}</span>
          <button type="button" class="tab-close" aria-label="Close tab" onClick={() => closeTab(t.id)}>
            <Icon d={k_icons.close} size={12} />
          </button>
        </div>
      ))}
      <button type="button" class="icon-button new-tab" title="New tab (Ctrl+T)" onClick={newTab}>
        <Icon d={k_icons.plus} />
      </button>
    </div>
  );
}
