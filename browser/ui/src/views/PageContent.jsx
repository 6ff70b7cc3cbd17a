// The content area: the page's own pages (new tab, settings, bookmarks, history, downloads) and
// what stands in for a web tab that crashed or sleeps; a web tab's view lies over it.
import { k_newtab } from '../lib/tabs.js';
import { BookmarksPage } from './Internal.jsx';
import { NewTabPage } from './NewTab.jsx';
import { SettingsPage } from './settings/SettingsPage.jsx';
import { DownloadsView } from './DownloadsView.jsx';
import { HistoryView } from './HistoryView.jsx';

export function PageContent({ contentRef, activeTab, webTab, t, page }) {
  const { settings, shell } = page;
  const url = activeTab ? activeTab.url : '';
  return (
    <main class="content" ref={contentRef}>
      {activeTab && url === k_newtab && <NewTabPage settings={settings} shell={shell} onGo={t.go} todo={page.todo} saveTodo={page.saveTodo} />}
      {activeTab && url.startsWith('vyre://settings') && (
        <SettingsPage url={url} setUrl={(next) => t.patchTab(activeTab.id, { url: next })} settings={settings} set={page.saveSettings} version={page.version} formSaving={page.formSaving} blocker={page.blocker} setBlocker={page.setBlocker} shell={shell} tabs={t.tabs} />
      )}
      {activeTab && url === 'vyre://bookmarks' && <BookmarksPage bookmarks={page.bookmarks} save={page.saveBookmarks} open={t.go} />}
      {activeTab && url === 'vyre://history' && <HistoryView onOpen={(to, background) => (background ? t.openTab(to, { background: true }) : t.go(to))} />}
      {activeTab && url === 'vyre://downloads' && <DownloadsView />}
      {webTab && webTab.crashed && (
        <div class="tab-crashed">
          <p>This page stopped working</p>
          <button type="button" onClick={() => page.runAction('reload')}>
            Reload
          </button>
        </div>
      )}
      {webTab && webTab.suspended && <div class="tab-waking">Waking up…</div>}
    </main>
  );
}
