// The looks window: every look as a card with filters, apply with a timed undo, photos found
// one look at a time, and the editor, export, import and delete.

import { useEffect, useRef, useState } from 'preact/hooks';
import { api, closeWindow, errorText, minimiseWindow, startDragging } from '../lib/api.js';
import { Icon } from '../lib/icons.js';
import { Credit, Preview, SaveLookButton } from '../lib/lookParts.js';
import {
  colourChips,
  colourFields,
  editorCopy,
  galleryLooks,
  isActiveLook,
  isBuiltin,
  lightingColour,
  look_widget_list,
  lookFileName,
  newLookFromTheme,
  nextPhotoResolve,
} from '../lib/looks.js';
import { staggerStyle } from '../lib/motion.js';
import { Notice } from '../lib/ui.js';
import { useSettings } from '../lib/useSettings.js';
import { chooseJsonFile, chooseJsonSavePath } from './settings/dialogs.js';
import { LookEditor } from './looks/LookEditor.jsx';

const ignore = () => {};
const k_undo_ms = 10000;

function UndoToast({ toast, onUndo }) {
  return (
    <div class="lk-toast" role="status" key={toast.at}>
      <span>
        Applied <b>{toast.name}</b>
      </span>
      <button type="button" class="btn small" onClick={onUndo}>
        <Icon name="undo" size={13} /> Undo
      </button>
      <i class="lk-toast-bar" />
    </div>
  );
}

function LookCard({ look, index, active, applying, finding, resolving, act }) {
  const widgets = look_widget_list(look);
  const own = !isBuiltin(look);
  const lighting = look.lighting && typeof look.lighting === 'object' ? look.lighting : null;
  const dot = lighting ? lightingColour(lighting) : '';
  return (
    <article
      class={active ? 'lk-card active' : 'lk-card'}
      style={{ ...staggerStyle(Math.min(index, 12)), '--look-accent': look.theme?.accent }}
      data-look={look.id}
    >
      <Preview look={look} finding={finding === look.id} />
      <div class="lk-card-body">
        <h3 title={look.desc || undefined}>{look.name}</h3>
        <div class="lk-swatches">
          {colourFields.map(([key]) => (
            <i key={key} style={{ background: look.theme?.[key] }} />
          ))}
        </div>
        <Credit wallpaper={look.wallpaper} />
        <div class="lk-chips">
          {!own && <span class="lk-chip">built-in</span>}
          {look.live && (
            <span class="lk-chip" title="Animated wallpaper">
              animated
            </span>
          )}
          {lighting && (
            <span class="lk-chip" title={`Lighting: ${lighting.effect}`}>
              <i class={dot ? 'lk-dot' : 'lk-dot rainbow'} style={dot ? { background: dot } : undefined} />
              {lighting.effect}
            </span>
          )}
          {widgets.length > 0 && (
            <span
              class="lk-chip"
              title={look.savedWidgets ? 'The widgets you arranged on this look' : "This look's own widget layout"}
            >
              {widgets.length} widgets{look.savedWidgets ? ' · yours' : ''}
            </span>
          )}
        </div>
        <div class="lk-card-actions">
          <button type="button" class="btn primary small" disabled={!!applying} onClick={() => act.apply(look)}>
            {applying === look.id ? 'Applying…' : 'Apply'}
          </button>
          {look.wallpaper?.source === 'browser' && (
            <button
              type="button"
              class="btn small"
              title="Find another wallpaper"
              disabled={resolving}
              onClick={() => act.refresh(look)}
            >
              <Icon name="refresh" size={13} />
            </button>
          )}
          <button type="button" class="btn small" onClick={() => act.edit(look)}>
            {own ? 'Edit' : 'Duplicate'}
          </button>
          <button type="button" class="btn small" title="Export as a file" onClick={() => act.export(look)}>
            Export
          </button>
          {own && (
            <button
              type="button"
              class="btn small"
              title="Put the widgets (where they are now), bar and dock on your desktop into this look"
              onClick={() => act.useLayout(look)}
            >
              Use my layout
            </button>
          )}
          {look.savedWidgets && (
            <button
              type="button"
              class="btn small"
              title="Forget the widgets you arranged on this look and use its own layout again"
              onClick={() => act.resetWidgets(look)}
            >
              <Icon name="undo" size={13} /> Reset widgets
            </button>
          )}
          {own && (
            <button
              type="button"
              class="btn ghost small lk-delete"
              title="Delete this look"
              onClick={() => act.remove(look)}
            >
              <Icon name="close" size={13} />
            </button>
          )}
        </div>
      </div>
    </article>
  );
}

export function LooksPanel({ settings }) {
  const [looks, setLooks] = useState([]);
  const [editing, setEditing] = useState(null);
  const [applying, setApplying] = useState('');
  const [finding, setFinding] = useState('');
  const [toast, setToast] = useState(null);
  const [message, setMessage] = useState(null);
  const [chip, setChip] = useState(null);
  const [animatedOnly, setAnimatedOnly] = useState(false);
  const [search, setSearch] = useState('');
  const failed = useRef(new Set());
  const toastTimer = useRef(0);
  const live = useRef(true);

  const read = () =>
    api.looks().then(
      (list) => live.current && Array.isArray(list) && setLooks(list),
      (e) => live.current && setMessage({ kind: 'error', text: errorText(e) }),
    );
  useEffect(() => {
    live.current = true;
    read();
    return () => {
      live.current = false;
      clearTimeout(toastTimer.current);
    };
  }, []);

  const putCard = (id, card) =>
    setLooks((list) => list.map((l) => (l.id === id ? { ...l, wallpaper: { ...l.wallpaper, card } } : l)));

  // Photos are found by themselves, one look at a time; a failure is not retried on this page.
  useEffect(() => {
    if (finding) return;
    const next = nextPhotoResolve(looks, failed.current);
    if (!next) return;
    setFinding(next.id);
    api.lookResolve(next, false).then(
      (card) => {
        if (!live.current) return;
        if (card && typeof card === 'object') putCard(next.id, card);
        else failed.current.add(next.id);
        setFinding('');
      },
      () => {
        if (!live.current) return;
        failed.current.add(next.id);
        setFinding('');
      },
    );
  }, [looks, finding]);

  const say = (kind, text) => setMessage({ kind, text });
  const fail = (e) => live.current && say('error', errorText(e));

  const apply = async (look) => {
    if (applying) return;
    setMessage(null);
    setApplying(look.id);
    try {
      const undo = await api.lookApply(look);
      if (!live.current) return;
      clearTimeout(toastTimer.current);
      setToast({ undo, name: look.name, at: Date.now() });
      toastTimer.current = setTimeout(() => live.current && setToast(null), k_undo_ms);
      read();
    } catch (e) {
      if (live.current) say('error', `Could not apply ${look.name}: ${errorText(e)}`);
    } finally {
      if (live.current) setApplying('');
    }
  };

  const undo = async () => {
    const t = toast;
    clearTimeout(toastTimer.current);
    setToast(null);
    try {
      await api.lookUndo(t.undo);
      if (live.current) say('ok', `Back to how it was before ${t.name}.`);
    } catch (e) {
      fail(e);
    }
  };

  const act = {
    apply,
    refresh: async (look) => {
      setFinding(look.id);
      try {
        const card = await api.lookResolve(look, true);
        if (live.current && card && typeof card === 'object') putCard(look.id, card);
      } catch (e) {
        fail(e);
      } finally {
        if (live.current) setFinding('');
      }
    },
    edit: (look) => setEditing(editorCopy(look)),
    export: async (look) => {
      try {
        const path = await chooseJsonSavePath('Vyreshell look', lookFileName(look.name));
        if (!path) return;
        await api.lookExport(path, look);
        if (live.current) say('ok', `Saved ${path}`);
      } catch (e) {
        fail(e);
      }
    },
    useLayout: async (look) => {
      try {
        await api.lookUpdateLayout(look.id);
        if (!live.current) return;
        say('ok', `“${look.name}” now has your current widget layout.`);
        read();
      } catch (e) {
        fail(e);
      }
    },
    resetWidgets: async (look) => {
      try {
        await api.lookWidgetsReset(look.id);
        if (!live.current) return;
        say('ok', `${look.name} is back to its own widgets.`);
        read();
      } catch (e) {
        fail(e);
      }
    },
    remove: async (look) => {
      try {
        await api.lookDelete(look.id);
        if (live.current) read();
      } catch (e) {
        fail(e);
      }
    },
  };

  const importLook = async () => {
    try {
      const path = await chooseJsonFile('Vyreshell look');
      if (!path) return;
      const look = await api.lookImport(path);
      if (!live.current) return;
      say('ok', `Imported “${look?.name ?? ''}”.`);
      read();
    } catch (e) {
      if (live.current) say('error', `Could not import: ${errorText(e)}`);
    }
  };

  const saved = (look, andApply) => {
    setEditing(null);
    read();
    if (andApply) apply(look);
  };

  const shown = galleryLooks(looks, { chip, animatedOnly, search });
  return (
    <div class="lk-panel">
      <div class="lk-toolbar">
        <button
          type="button"
          class="btn"
          title="Browse every look full screen (scroll, arrow keys or drag)"
          onClick={() => api.openPresets().catch(fail)}
        >
          <Icon name="layout" size={14} /> Full-screen slider
        </button>
        <div class="lk-colour-chips">
          {colourChips.map((c) => (
            <button
              key={c.name}
              type="button"
              class={chip === c.name ? 'lk-colour on' : 'lk-colour'}
              title={c.name}
              aria-pressed={chip === c.name ? 'true' : 'false'}
              style={{ background: c.colour }}
              onClick={() => setChip(chip === c.name ? null : c.name)}
            />
          ))}
          <button
            type="button"
            class={animatedOnly ? 'lk-colour play on' : 'lk-colour play'}
            title="Only animated (Wallpaper Engine) looks"
            aria-pressed={animatedOnly ? 'true' : 'false'}
            onClick={() => setAnimatedOnly(!animatedOnly)}
          >
            <Icon name="play" size={11} />
          </button>
        </div>
        <input
          type="search"
          class="lk-search"
          placeholder="Search looks"
          value={search}
          onInput={(e) => setSearch(e.currentTarget.value)}
        />
      </div>
      <header class="lk-head">
        <div>
          <h1>Looks</h1>
          <p class="muted">
            Each look sets the colours, fonts, glass and wallpaper in one click; most also set the bar, dock, widgets
            and lighting. Photos download only when you apply.
          </p>
        </div>
        <div class="lk-head-actions">
          <button type="button" class="btn" onClick={importLook}>
            Import…
          </button>
          <button
            type="button"
            class="btn"
            disabled={!settings}
            onClick={() => settings && setEditing(newLookFromTheme(settings.theme))}
          >
            + New from current
          </button>
          <SaveLookButton label="Save everything as a look" onSaved={read} />
        </div>
      </header>
      {message && <Notice kind={message.kind}>{message.text}</Notice>}
      {looks.length > 0 && !shown.length && (
        <p class="muted lk-empty">No looks match. Clear the colour or search filter.</p>
      )}
      <div class="lk-grid">
        {shown.map((look, i) => (
          <LookCard
            key={look.id}
            look={look}
            index={i}
            active={isActiveLook(look, settings)}
            applying={applying}
            finding={finding}
            resolving={!!finding}
            act={act}
          />
        ))}
      </div>
      {toast && <UndoToast toast={toast} onUndo={undo} />}
      {editing && <LookEditor look={editing} close={() => setEditing(null)} saved={saved} />}
    </div>
  );
}

export default function Looks() {
  const settings = useSettings();
  return (
    <div class="looks-window">
      <div class="lk-titlebar" onMouseDown={(e) => e.button === 0 && e.target === e.currentTarget && startDragging().catch(ignore)}>
        <span class="lk-brand">
          <Icon name="palette" size={15} /> vyreshell <span class="muted">looks</span>
        </span>
        <span class="lk-titlebar-buttons">
          <button type="button" class="lk-tb" title="Minimise" onClick={() => minimiseWindow().catch(ignore)}>
            <Icon name="minus" size={14} />
          </button>
          <button type="button" class="lk-tb" title="Close" onClick={() => closeWindow().catch(ignore)}>
            <Icon name="close" size={14} />
          </button>
        </span>
      </div>
      <LooksPanel settings={settings} />
    </div>
  );
}
