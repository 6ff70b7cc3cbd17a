// The bars around the tab's page: the window's buttons, the bookmarks bar, the permission bar and
// the tab's notice.
import * as api from '../lib/api.js';
import { hostOf } from '../lib/address.js';
import { k_perm_phrases } from '../lib/prompts.js';
import { noticeParts } from '../lib/tabs.js';
import { Icon } from './Icon.jsx';
import { Switch } from './settings/controls.jsx';

const k_bar_menu = [
  { id: 'open', label: 'Open' },
  { id: 'openNew', label: 'Open in new tab' },
  { id: 'edit', label: 'Edit in Bookmarks' },
  { id: 'delete', label: 'Delete' },
];

const k_icons = {
  close: 'M4 4l8 8M12 4l-8 8',
  min: 'M3 8h10',
  max: 'M3.5 3.5h9v9h-9z',
};

export function WindowButtons({ maximized }) {
  return (
    <div class="window-buttons">
      <button type="button" aria-label="Minimise" onClick={() => api.win.minimize().catch(() => {})}>
        <Icon d={k_icons.min} size={12} />
      </button>
      <button type="button" aria-label={maximized ? 'Restore' : 'Maximise'} onClick={() => api.win.toggleMaximize().catch(() => {})}>
        <Icon d={k_icons.max} size={12} />
      </button>
      {/* Closing the window ends the browser the one way that saves its state. */}
      <button type="button" class="close" aria-label="Close" onClick={() => api.quit().catch(() => {})}>
        <Icon d={k_icons.close} size={12} />
      </button>
    </div>
  );
}

export function BookmarksBar({ bookmarks, active, openTab, go, openPopup }) {
  const barItems = bookmarks.items.filter((b) => b.folder === 'Bar');
  return (
    <nav class="bookmarks-bar">
      {barItems.length === 0 && <span class="bar-empty">Bookmarks you star appear here.</span>}
      {barItems.map((b) => (
        <button
          type="button"
          key={b.id}
          class="bar-item"
          title={`${b.title}\n${b.url}`}
          onClick={(e) => (e.ctrlKey ? openTab(b.url, { background: true, after: active }) : go(b.url))}
          onMouseDown={(e) => e.button === 1 && openTab(b.url, { background: true, after: active })}
          onContextMenu={(e) => {
            e.preventDefault();
            openPopup('menu', e.currentTarget, { items: k_bar_menu, ctx: { bm: b.id } }, { w: 220, h: 180 });
          }}
        >
          {b.title || hostOf(b.url)}
        </button>
      ))}
      {bookmarks.items.some((b) => b.folder !== 'Bar') && (
        <button type="button" class="bar-other" onClick={() => openTab('vyre://bookmarks')}>
          Other bookmarks
        </button>
      )}
    </nav>
  );
}

export function PermissionPrompt({ prompt, remember, setRemember, answer }) {
  return (
    <div class="prompt" role="alertdialog">
      <span>
        <b>{prompt.host}</b>
        {' wants to '}
        {k_perm_phrases[prompt.kind] || prompt.kind}
      </span>
      <Switch label="Remember for this site" k="remember" checked={remember} onChange={setRemember} />
      <button type="button" onClick={() => answer(false)}>
        Block
      </button>
      <button type="button" class="primary" onClick={() => answer(true)}>
        Allow
      </button>
    </div>
  );
}

export function TabNotice({ notice, dismiss, loadOverHttp }) {
  return (
    <div class="notice" role="status">
      {noticeParts(notice).before}
      <b>{noticeParts(notice).host}</b>
      {noticeParts(notice).after}
      {notice.kind === 'https' ? (
        <>
          <button type="button" onClick={dismiss}>
            Stay safe
          </button>
          <button type="button" onClick={loadOverHttp}>
            Load this site over HTTP
          </button>
        </>
      ) : (
        <button type="button" onClick={dismiss}>
          OK
        </button>
      )}
    </div>
  );
}
