// The toolbar: the buttons of the stored item list in their order, the address bar with its
// site button, zoom chip, bookmark star and load line, the blocker shield, the downloads button and
// the main menu. The bar sits at the top or the bottom of the window, or holds the tab strip in
// the island layout (passed as children).
import { useRef } from 'preact/hooks';
import * as api from '../lib/api.js';
import { engineName } from '../lib/address.js';
import { k_newtab } from '../lib/tabs.js';
import { appMenuItems, hintOf, shieldState, sitePanelState } from '../lib/popup.js';
import { k_toolbar_buttons, reloadButton, siteSecurity, toolbarItems, toolbarPlacement, withHint, zoomChip } from '../lib/toolbar.js';
import { DownloadsButton } from './DataWidgets.jsx';
import { Icon } from './Icon.jsx';

const k_icons = {
  back: 'M10 3L5 8l5 5',
  forward: 'M6 3l5 5-5 5',
  reload: 'M13 8a5 5 0 1 1-1.5-3.5M13 3v3h-3',
  stop: 'M4.5 4.5l7 7M11.5 4.5l-7 7',
  home: 'M2.5 7.5L8 2.8l5.5 4.7M4 6.3V13h3v-3.2h2V13h3V6.3',
  bookmarks: 'M4.5 2.5h7v11L8 11l-3.5 2.5z',
  history: 'M8 2.2a5.8 5.8 0 1 1-5.5 4M2.3 2.6v3.7H6M8 5v3.2l2.2 1.4',
  newtab: 'M3 3.5h10a.5.5 0 0 1 .5.5v8a.5.5 0 0 1-.5.5H3a.5.5 0 0 1-.5-.5V4a.5.5 0 0 1 .5-.5zM8 6v4M6 8h4',
  settings:
    'M12.4 6.3L14.2 6.7L14.2 9.3L12.4 9.7L12.3 9.9L13.3 11.5L11.5 13.3L9.9 12.3L9.7 12.4L9.3 14.2L6.7 14.2L6.3 12.4L6.1 12.3L4.5 13.3L2.7 11.5L3.7 9.9L3.6 9.7L1.8 9.3L1.8 6.7L3.6 6.3L3.7 6.1L2.7 4.5L4.5 2.7L6.1 3.7L6.3 3.6L6.7 1.8L9.3 1.8L9.7 3.6L9.9 3.7L11.5 2.7L13.3 4.5L12.3 6.1zM8 5.9a2.1 2.1 0 1 0 0 4.2 2.1 2.1 0 1 0 0-4.2z',
  menu: 'M3 4h10M3 8h10M3 12h10',
  star: 'M8 2l1.8 3.8 4.2.5-3.1 2.9.8 4.1L8 11.3 4.3 13.3l.8-4.1L2 6.3l4.2-.5z',
  secure: 'M5 7.5V5.5a3 3 0 0 1 6 0v2M4 7.5h8v6H4z',
  open: 'M5 7.5V5a3 3 0 0 1 5.8-1M4 7.5h8v6H4z',
  info: 'M8 2a6 6 0 1 0 0 12A6 6 0 1 0 8 2zM8 7.3v3.9M8 4.9v.2',
  shield: 'M8 1.8l5 2v4c0 3-2.2 5.2-5 6.4-2.8-1.2-5-3.4-5-6.4v-4z',
  shieldOff: 'M8 1.8l5 2v4c0 3-2.2 5.2-5 6.4-2.8-1.2-5-3.4-5-6.4v-4zM2.5 2.5l11 11',
};

export function Toolbar({
  settings,
  activeTab,
  webTab,
  address,
  bookmarks,
  runAction,
  openPopup,
  goTo,
  chosenAddress,
  setEditing,
  hideSuggestions,
  addressFocused,
  computeSuggestions,
  moveSuggestion,
  bookmarkStar,
  children,
}) {
  const clickFocus = useRef(false);
  const place = toolbarPlacement(settings);
  const shield = shieldState(settings, webTab);
  const reload = reloadButton(settings, webTab);
  const security = webTab && siteSecurity(webTab.url);
  const zoom = webTab ? zoomChip(webTab.zoom) : '';
  const marked = !!webTab && bookmarks.items.some((x) => x.url === webTab.url);
  const sitePanel = (anchor, align) => openPopup('site', anchor, sitePanelState(settings, webTab), { w: 330, h: 420, align });

  const plain = (id) => {
    const { label, action } = k_toolbar_buttons[id];
    const off = (id === 'back' && !webTab?.canBack) || (id === 'forward' && !webTab?.canForward);
    return (
      <button type="button" key={id} data-item={id} class="icon-button" title={withHint(settings, label, action)} aria-label={label} disabled={off} onClick={() => runAction(action)}>
        <Icon d={k_icons[id]} />
      </button>
    );
  };

  const addressBar = (
    <form
      key="address"
      data-item="address"
      class={webTab && webTab.loading ? 'address loading' : 'address'}
      onSubmit={(e) => {
        e.preventDefault();
        goTo(chosenAddress(address));
      }}
    >
      {security && (
        <button type="button" class={`site-button ${security.kind}`} title={security.title} aria-label={security.title} onClick={(e) => sitePanel(e.currentTarget)}>
          <Icon d={k_icons[security.kind]} size={14} />
        </button>
      )}
      <input
        id="address"
        value={address}
        placeholder={`Search ${engineName(settings)} or type a URL`}
        spellcheck={false}
        autocomplete="off"
        onMouseDown={(e) => {
          // The click that brings the focus selects the whole address; its release would put the
          // caret back where the pointer is.
          clickFocus.current = document.activeElement !== e.currentTarget;
        }}
        onMouseUp={(e) => {
          if (!clickFocus.current) return;
          clickFocus.current = false;
          e.preventDefault();
          e.currentTarget.select();
        }}
        onFocus={(e) => {
          const field = e.currentTarget;
          setEditing(activeTab && activeTab.url !== k_newtab ? activeTab.url : '');
          // After the render that puts the full address in.
          requestAnimationFrame(() => field.select());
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
      {zoom && (
        <button type="button" class="zoom-chip" title="Reset zoom" onClick={() => api.tabZoom(webTab.id, 1).catch(() => {})}>
          {zoom}
        </button>
      )}
      {webTab && (
        <button
          type="button"
          class={marked ? 'icon-button star on' : 'icon-button star'}
          title={marked ? 'Edit bookmark' : `Bookmark this page (${hintOf(settings, 'bookmark')})`}
          onClick={(e) => bookmarkStar(e.currentTarget)}
        >
          <Icon d={k_icons.star} size={14} />
        </button>
      )}
      {webTab && webTab.loading && <span class="address-progress" aria-hidden="true" />}
    </form>
  );

  const item = (id) => {
    switch (id) {
      case 'address':
        return addressBar;
      case 'reload':
        return (
          <button
            type="button"
            key={id}
            data-item={id}
            class={reload.action === 'stop' ? 'icon-button reload stop' : 'icon-button reload'}
            title={reload.title}
            aria-label={reload.action === 'stop' ? 'Stop' : 'Reload'}
            disabled={reload.disabled}
            onClick={() => runAction(reload.action)}
          >
            <Icon d={k_icons[reload.action]} />
          </button>
        );
      case 'shield':
        return (
          <button
            type="button"
            key={id}
            data-item={id}
            class={shield.on ? 'icon-btn icon-button shield' : 'icon-btn icon-button shield off'}
            title={shield.title}
            onClick={(e) => sitePanel(e.currentTarget, 'right')}
          >
            <Icon d={shield.on ? k_icons.shield : k_icons.shieldOff} />
            {shield.badge && <span class="shield-badge">{shield.badge}</span>}
          </button>
        );
      case 'downloads':
        return <DownloadsButton key={id} data-item={id} onOpen={(anchor) => openPopup('downloads', anchor, {}, { w: 360, h: 380, align: 'right' })} />;
      case 'menu':
        return (
          <button
            type="button"
            key={id}
            data-item={id}
            class="icon-button menu-button"
            title="Menu"
            aria-label="Menu"
            onClick={(e) => openPopup('menu', e.currentTarget, { items: appMenuItems(settings, activeTab, !!webTab) }, { w: 280, h: 560, align: 'right' })}
          >
            <Icon d={k_icons.menu} />
          </button>
        );
      default:
        return plain(id);
    }
  };

  const classes = ['toolbar', place.position, place.compact && 'compact', place.island && 'island'].filter(Boolean).join(' ');
  return (
    <div class={classes} role="toolbar" aria-label="Toolbar">
      {children}
      {toolbarItems(settings.toolbar.items).map(item)}
    </div>
  );
}
