// The toolbar under the tab strip: the navigation buttons, the address bar with its site button
// and bookmark star, the blocker shield, the downloads button and the main menu.
import * as api from '../lib/api.js';
import { engineName, hostOf, site_name } from '../lib/address.js';
import { isInternal, k_newtab } from '../lib/tabs.js';
import { appMenuItems, shieldState, sitePanelState } from '../lib/popup.js';
import { DownloadsButton } from './DataWidgets.jsx';
import { Icon } from './Icon.jsx';

const k_icons = {
  back: 'M10 3L5 8l5 5',
  forward: 'M6 3l5 5-5 5',
  reload: 'M13 8a5 5 0 1 1-1.5-3.5M13 3v3h-3',
  menu: 'M3 4h10M3 8h10M3 12h10',
  star: 'M8 2l1.8 3.8 4.2.5-3.1 2.9.8 4.1L8 11.3 4.3 13.3l.8-4.1L2 6.3l4.2-.5z',
  lock: 'M4.5 7.5V5.5a3.5 3.5 0 0 1 7 0v2M3.5 7.5h9v6h-9z',
  shield: 'M8 1.8l5 2v4c0 3-2.2 5.2-5 6.4-2.8-1.2-5-3.4-5-6.4v-4z',
  shieldOff: 'M8 1.8l5 2v4c0 3-2.2 5.2-5 6.4-2.8-1.2-5-3.4-5-6.4v-4zM2.5 2.5l11 11',
};

export function shownAddress(settings, tab) {
  if (!tab || tab.url === k_newtab || tab.url === 'about:blank') return '';
  if (isInternal(tab.url) || settings.toolbar.addressView === 'full') return tab.url;
  if (settings.toolbar.addressView === 'host') return hostOf(tab.url);
  return site_name(tab.url) || hostOf(tab.url) || tab.url;
}

export function Toolbar({ settings, activeTab, webTab, address, bookmarks, runAction, openPopup, goTo, chosenAddress, setEditing, hideSuggestions, addressFocused, computeSuggestions, moveSuggestion, bookmarkStar }) {
  const shown = (id) => settings.toolbar.items.some((it) => it.id === id && it.show);
  const shield = shieldState(settings, webTab);
  return (
    <div class="toolbar">
      <button type="button" class="icon-button" title="Back (Alt+Left)" disabled={!webTab?.canBack} onClick={() => runAction('back')}>
        <Icon d={k_icons.back} />
      </button>
      <button type="button" class="icon-button" title="Forward (Alt+Right)" disabled={!webTab?.canForward} onClick={() => runAction('forward')}>
        <Icon d={k_icons.forward} />
      </button>
      <button type="button" class="icon-button" title="Reload (Ctrl+R)" disabled={!webTab} onClick={() => runAction('reload')}>
        <Icon d={k_icons.reload} />
      </button>
      <button
        type="button"
        class="icon-button site-button"
        title="Site information"
        disabled={!webTab}
        onClick={(e) => openPopup('site', e.currentTarget, sitePanelState(settings, webTab), { w: 330, h: 420 })}
      >
        <Icon d={k_icons.lock} />
      </button>
      <form
        class="address"
        onSubmit={(e) => {
          e.preventDefault();
          goTo(chosenAddress(address));
        }}
      >
        <input
          id="address"
          value={address}
          placeholder={`Search ${engineName(settings)} or type a URL`}
          spellcheck={false}
          autocomplete="off"
          onFocus={(e) => {
            setEditing(activeTab && activeTab.url !== k_newtab ? activeTab.url : '');
            requestAnimationFrame(() => e.currentTarget && e.currentTarget.select());
          }}
          onBlur={() => {
            setEditing(null);
            setTimeout(() => !addressFocused() && hideSuggestions(), 160);
          }}
          onInput={(e) => {
            setEditing(e.currentTarget.value);
            computeSuggestions(e.currentTarget.value);
          }}
          onKeyDown={(e) => {
            if (e.isComposing) return;
            if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
              e.preventDefault();
              moveSuggestion(e.key === 'ArrowDown' ? 1 : -1);
            } else if (e.key === 'Enter' && e.altKey) {
              e.preventDefault();
              goTo(chosenAddress(e.currentTarget.value), true);
            } else if (e.key === 'Escape') {
              setEditing(null);
              hideSuggestions();
              e.currentTarget.blur();
              if (webTab) api.tabFocus().catch(() => {});
            }
          }}
        />
        {webTab && (
          <button
            type="button"
            class={bookmarks.items.some((x) => x.url === webTab.url) ? 'icon-button star on' : 'icon-button star'}
            title={bookmarks.items.some((x) => x.url === webTab.url) ? 'Edit bookmark' : `Bookmark this page (${settings.shortcuts.bookmark})`}
            onClick={(e) => bookmarkStar(e.currentTarget)}
          >
            <Icon d={k_icons.star} />
          </button>
        )}
      </form>
      {shown('shield') && (
        <button
          type="button"
          class={shield.on ? 'icon-btn icon-button shield' : 'icon-btn icon-button shield off'}
          title={shield.title}
          onClick={(e) => openPopup('site', e.currentTarget, sitePanelState(settings, webTab), { w: 330, h: 420, align: 'right' })}
        >
          <Icon d={shield.on ? k_icons.shield : k_icons.shieldOff} />
          {shield.badge && <span class="shield-badge">{shield.badge}</span>}
        </button>
      )}
      {shown('downloads') && <DownloadsButton onOpen={(anchor) => openPopup('downloads', anchor, {}, { w: 360, h: 380, align: 'right' })} />}
      <button
        type="button"
        class="icon-button menu-button"
        title="Menu"
        onClick={(e) => openPopup('menu', e.currentTarget, { items: appMenuItems(settings, activeTab, !!webTab) }, { w: 280, h: 560, align: 'right' })}
      >
        <Icon d={k_icons.menu} />
      </button>
    </div>
  );
}
