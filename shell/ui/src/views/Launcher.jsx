// The launcher: a keyboard-first finder over the launcher list, the pins, the group tabs, the
// shell's own actions and a "run a command" mode.

import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import { AppIcon } from '../lib/AppIcon.js';
import { api, onFocusChanged } from '../lib/api.js';
import { Icon } from '../lib/icons.js';
import { replayEntrance, staggerStyle } from '../lib/motion.js';
import { playSound } from '../lib/sounds.js';
import { subscribe, useSettings } from '../lib/useSettings.js';
import {
  emptyText,
  k_blur_grace_ms,
  keyAction,
  markedPieces,
  menuPlace,
  movePin,
  pinsOf,
  rowsOf,
  step,
  tabsOf,
  togglePin,
} from './launcherModel.js';

export { AppIcon };

const ignore = () => {};

// The whole record is read and written back, so that the pins change and nothing else.
async function changePins(change) {
  const settings = await api.getSettings();
  const dock = settings.dock || {};
  await api.saveSettings({ ...settings, dock: { ...dock, pinned: change(pinsOf(settings)) } });
}

function runAction(action) {
  const [wrapper, arg] = action;
  return api
    .hideLauncher()
    .catch(ignore)
    .then(() => (arg === undefined ? api[wrapper]() : api[wrapper](arg)))
    .catch(ignore);
}

export default function Launcher() {
  const settings = useSettings();
  const [apps, setApps] = useState([]);
  const [groups, setGroups] = useState(null);
  const [tab, setTab] = useState('all');
  const [query, setQuery] = useState('');
  const [sel, setSel] = useState(0);
  const [menu, setMenu] = useState(null);
  const [reopen, setReopen] = useState(0);
  const openedAt = useRef(Date.now());
  const appsText = useRef('[]');
  const input = useRef(null);
  const root = useRef(null);
  const list = useRef(null);
  const dragPin = useRef(null);

  const takeApps = (next) => {
    if (!Array.isArray(next)) return;
    const text = JSON.stringify(next);
    if (text === appsText.current) return;
    appsText.current = text;
    setApps(next);
  };
  const loadApps = () => api.launcherApps().then(takeApps, ignore);

  useEffect(() => {
    loadApps();
    api.groups().then(setGroups, ignore);
    input.current?.focus();
    const stopOpen = subscribe('launcher://open', () => {
      openedAt.current = Date.now();
      setQuery('');
      setSel(0);
      setMenu(null);
      setReopen((n) => n + 1);
      playSound('open').catch(ignore);
      replayEntrance(root.current);
      loadApps();
      setTimeout(() => input.current?.focus(), 10);
    });
    const stopGroups = subscribe('groups://changed', (file) => {
      if (file && typeof file === 'object') setGroups(file);
      loadApps();
    });
    const stopFocus = onFocusChanged((focused) => {
      if (!focused && Date.now() - openedAt.current > k_blur_grace_ms) api.hideLauncher().catch(ignore);
    });
    return () => {
      stopOpen();
      stopGroups();
      stopFocus();
    };
  }, []);

  const pins = pinsOf(settings);
  const pinned = useMemo(() => new Set(pins.map((p) => p.appId)), [pins]);
  const tabs = useMemo(() => tabsOf(apps, groups), [apps, groups]);
  const rows = useMemo(() => rowsOf({ apps, groups, tab, query, pins }), [apps, groups, tab, query, pins]);

  useEffect(() => setSel(0), [query, tab]);
  useLayoutEffect(() => {
    const el = list.current?.querySelector('.ln-row.sel');
    if (el && typeof el.scrollIntoView === 'function') el.scrollIntoView({ block: 'nearest' });
  }, [sel, rows]);

  const runRow = (row) => {
    if (!row) return;
    if (row.appId) api.launchApp(row.appId).catch(ignore);
    else if (row.command !== undefined) api.runCommand(row.command).catch(ignore);
    else if (row.action) runAction(row.action);
  };
  const pin = (app) => changePins((list) => togglePin(list, app)).catch(ignore);
  const assign = (appId, group) => api.appAssign(appId, group).catch(ignore);

  const onKey = (e) => {
    const act = keyAction(e);
    if (!act) return;
    if (act.kind === 'escape') {
      e.preventDefault();
      if (menu) setMenu(null);
      else api.hideLauncher().catch(ignore);
    } else if (act.kind === 'run') {
      e.preventDefault();
      if (rows.length) runRow(rows[sel]);
    } else if (act.kind === 'pin') {
      e.preventDefault();
      const row = rows[sel];
      if (rows.length && row?.appId) pin({ name: row.name, appId: row.appId });
    } else if (act.kind === 'tab') {
      e.preventDefault();
      const i = tabs.findIndex((t) => t.id === tab);
      setTab(tabs[step(Math.max(0, i), act.by, tabs.length)].id);
    } else if (act.kind === 'row') {
      e.preventDefault();
      setSel((s) => step(s, act.by, rows.length));
    }
  };

  const openMenu = (e, app) => {
    e.preventDefault();
    const box = root.current?.getBoundingClientRect?.() || { width: 720, height: 520 };
    setMenu({ ...menuPlace(e.clientX, e.clientY, box.width || 720, box.height || 520), app });
  };
  const menuFor = (appId, name) => apps.find((a) => a.appId === appId) || { name, appId, group: 'other' };

  const still = (settings?.motion?.off || []).includes('launcher');
  return (
    <div class={still ? 'ln still' : 'ln'} ref={root} onKeyDown={onKey} onClick={() => menu && setMenu(null)}>
      <div class="ln-search">
        <Icon name="search" size={16} />
        <input
          ref={input}
          class="ln-input"
          spellcheck={false}
          placeholder="Search apps and games, or > to run a command"
          value={query}
          onInput={(e) => setQuery(e.currentTarget.value)}
        />
        <span class="ln-count">{rows.length}</span>
      </div>
      <nav class="ln-tabs">
        {tabs.map((t) => (
          <button
            key={t.id}
            type="button"
            class={t.id === tab ? 'ln-tab on' : 'ln-tab'}
            data-tab={t.id}
            onClick={() => setTab(t.id)}
            onDragOver={(e) => t.color && e.preventDefault()}
            onDrop={(e) => {
              const appId = e.dataTransfer?.getData('text/app');
              if (t.color && appId) {
                e.preventDefault();
                assign(appId, t.id);
              }
            }}
          >
            {t.color && <span class="ln-dot" style={{ background: t.color }} />}
            {t.label}
          </button>
        ))}
      </nav>
      {!query && pins.length > 0 && (
        <div class="ln-pins" key={`pins${reopen}`}>
          {pins.map((p, i) => (
            <button
              key={p.appId}
              type="button"
              class="ln-pin"
              style={staggerStyle(Math.min(i, 9))}
              title={`${p.name} (drag to reorder, right-click to unpin)`}
              draggable
              onClick={() => api.launchApp(p.appId).catch(ignore)}
              onContextMenu={(e) => openMenu(e, menuFor(p.appId, p.name))}
              onDragStart={(e) => {
                dragPin.current = i;
                e.dataTransfer?.setData('text/pin', String(i));
              }}
              onDragOver={(e) => e.preventDefault()}
              onDrop={(e) => {
                e.preventDefault();
                const from = Number(e.dataTransfer?.getData('text/pin') ?? dragPin.current);
                dragPin.current = null;
                if (Number.isInteger(from) && from !== i) changePins((list) => movePin(list, from, i)).catch(ignore);
              }}
            >
              <AppIcon appId={p.appId} size={48} />
              <span class="ln-pin-name">{p.name}</span>
            </button>
          ))}
        </div>
      )}
      <div class="ln-list" ref={list}>
        {rows.length === 0 && <p class="ln-empty muted">{emptyText(tab, query)}</p>}
        {rows.map((row, i) => (
          <div
            key={`${i}:${row.id}`}
            class={i === sel ? 'ln-row sel' : 'ln-row'}
            style={staggerStyle(Math.min(i, 11))}
            data-id={row.id}
            draggable={!!row.appId}
            onMouseEnter={() => setSel(i)}
            onClick={() => runRow(row)}
            onContextMenu={(e) => row.appId && openMenu(e, menuFor(row.appId, row.name))}
            onDragStart={(e) => row.appId && e.dataTransfer?.setData('text/app', row.appId)}
          >
            <span class="ln-row-icon">{row.appId ? <AppIcon appId={row.appId} size={32} /> : <Icon name={row.icon} size={18} />}</span>
            <span class="ln-name">
              {markedPieces(row.name, row.positions).map((p, k) => (p.mark ? <mark key={k}>{p.text}</mark> : p.text))}
            </span>
            {row.appId && pinned.has(row.appId) && (
              <span class="ln-star" title="Pinned">
                <Icon name="star" size={13} />
              </span>
            )}
            <span class="ln-hint">{row.hint}</span>
          </div>
        ))}
      </div>
      <footer class="ln-foot">
        <span>↑↓ select</span>
        <span>Ctrl+←→ group</span>
        <span>Ctrl+P pin</span>
        <span>Enter launch</span>
        <span>Esc close</span>
      </footer>
      {menu && (
        <div class="ln-menu" style={{ left: `${menu.left}px`, top: `${menu.top}px` }} onClick={(e) => e.stopPropagation()}>
          <button type="button" onClick={() => (setMenu(null), api.launchApp(menu.app.appId).catch(ignore))}>
            Open
          </button>
          <button type="button" onClick={() => (setMenu(null), pin(menu.app))}>
            {pinned.has(menu.app.appId) ? 'Unpin' : 'Pin to top and dock'}
          </button>
          <span class="ln-menu-label">Move to group</span>
          {(groups?.groups || []).map((g) => (
            <button
              key={g.id}
              type="button"
              class={g.id === menu.app.group ? 'on' : ''}
              onClick={() => (setMenu(null), assign(menu.app.appId, g.id))}
            >
              <span class="ln-dot" style={{ background: g.color }} />
              {g.name}
            </button>
          ))}
          {groups?.assign && Object.hasOwn(groups.assign, menu.app.appId) && (
            <button type="button" onClick={() => (setMenu(null), assign(menu.app.appId, null))}>
              Back to automatic group
            </button>
          )}
        </div>
      )}
    </div>
  );
}
