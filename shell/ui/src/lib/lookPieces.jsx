// The pieces other views draw looks with: the miniature preview, the photo credit, the button
// that saves the desktop as a look, the quick-look switcher and the Widgets tab's look box.

import { useEffect, useRef, useState } from 'preact/hooks';
import { api, errorText } from './api.js';
import { Icon } from './icons.js';
import { cssFilter, galleryCredit, wallUrl } from './looks.js';
import { quickLookList } from './quickLooks.js';
import { Notice } from './ui.js';
import { hexToRgb, normaliseSurfaces } from './useSettings.js';

// A surface's colour on a preview: its tint or the theme background, at its opacity.
export function surfaceColour(theme, name) {
  const surface = normaliseSurfaces(theme?.surfaces)[name];
  const colour = surface.tint || theme?.background || '#0f1014';
  const alpha = surface.style === 'solid' ? 1 : Number(surface.opacity) || 0;
  return { background: `rgba(${hexToRgb(colour)}, ${alpha})`, glow: !!surface.glow };
}

function surfaceStyle(theme, name, radius) {
  const { background, glow } = surfaceColour(theme, name);
  const style = { background, borderRadius: `${radius}px` };
  if (glow) style.boxShadow = `0 0 8px rgba(${hexToRgb(theme?.accent || '#1793d1')}, 0.6)`;
  return style;
}

export function Preview({ look, finding = false }) {
  const theme = look?.theme ?? {};
  const radius = Math.max(0, Number(theme.radius) || 0);
  const wall = wallUrl(look?.wallpaper, theme, look?.thumb);
  return (
    <div class="lk-preview" style={{ borderRadius: `${Math.min(12, radius)}px`, color: theme.foreground }}>
      <div
        class="lk-preview-wall"
        style={{ background: wall, backgroundColor: theme.background, filter: cssFilter(look?.wallpaper?.filter) || undefined }} />
      <div class="lk-preview-bar" style={surfaceStyle(theme, 'bar', Math.min(12, radius) / 2)}>
        <i style={{ background: theme.accent }} />
        <i style={{ background: theme.muted }} />
        <i style={{ background: theme.muted }} />
        <span style={{ fontFamily: theme.monoFont ? `"${theme.monoFont}", monospace` : undefined }}>12:00</span>
      </div>
      <div
        class="lk-preview-window"
        style={{ ...surfaceStyle(theme, 'settings', radius / 2), borderColor: theme.accent }}
      >
        <b style={{ background: theme.surface }} />
        <b style={{ background: theme.surface, width: '60%' }} />
        <b style={{ background: theme.accent, width: '30%' }} />
      </div>
      <div class="lk-preview-dock" style={surfaceStyle(theme, 'dock', (radius * 2) / 3)}>
        <i style={{ background: theme.accent }} />
        <i style={{ background: theme.foreground }} />
        <i style={{ background: theme.muted }} />
        <i style={{ background: theme.muted }} />
      </div>
      {finding && <div class="lk-preview-finding">finding a wallpaper…</div>}
    </div>
  );
}

const openUrl = (url) => (e) => {
  e.preventDefault();
  e.stopPropagation();
  if (url) api.openUrl(url).catch(() => {});
};

export function Credit({ wallpaper }) {
  const credit = galleryCredit(wallpaper);
  if (credit.label !== undefined) return credit.label ? <span class="lk-credit muted">{credit.label}</span> : null;
  return (
    <span class="lk-credit muted">
      {credit.author && (
        <>
          by{' '}
          <a href="#" onClick={openUrl(credit.authorUrl)}>
            {credit.author}
          </a>{' '}
        </>
      )}
      on{' '}
      <a href="#" onClick={openUrl(credit.serviceUrl)}>
        {credit.service}
      </a>
    </span>
  );
}

// `onSaved` hears the saved look, for a list of looks beside the button to read itself again.
export function SaveLookButton({ small = false, label = 'Save as look', onSaved }) {
  const [open, setOpen] = useState(false);
  const [name, setName] = useState('');
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState(null);
  const input = useRef(null);
  const timer = useRef(0);
  const live = useRef(true);
  useEffect(
    () => () => {
      live.current = false;
      clearTimeout(timer.current);
    },
    [],
  );
  useEffect(() => {
    if (open) input.current?.focus();
  }, [open]);
  const show = (m) => {
    setMessage(m);
    clearTimeout(timer.current);
    timer.current = setTimeout(() => live.current && setMessage(null), 4000);
  };
  const submit = async (e) => {
    e.preventDefault();
    const trimmed = name.trim();
    if (!trimmed || busy) return;
    setBusy(true);
    try {
      const look = await api.lookSaveCurrent(trimmed);
      if (!live.current) return;
      show({ kind: 'ok', text: `Saved "${look?.name ?? trimmed}". Find it in Looks.` });
      setOpen(false);
      setName('');
      onSaved?.(look);
    } catch (err) {
      if (live.current) show({ kind: 'error', text: errorText(err) });
    } finally {
      if (live.current) setBusy(false);
    }
  };
  return (
    <div class={small ? 'lk-save small' : 'lk-save'}>
      {open ? (
        <form class="lk-save-form" onSubmit={submit}>
          <input
            ref={input}
            type="text"
            maxLength={40}
            placeholder="Name this look"
            value={name}
            onInput={(e) => setName(e.currentTarget.value)}
            onKeyDown={(e) => {
              if (e.key === 'Escape') {
                e.stopPropagation();
                setOpen(false);
              }
            }}
          />
          <button type="submit" class="btn primary small" disabled={!name.trim() || busy}>
            Save
          </button>
          <button type="button" class="btn ghost small" onClick={() => setOpen(false)}>
            Cancel
          </button>
        </form>
      ) : (
        <button
          type="button"
          class={small ? 'btn small' : 'btn'}
          title="Colours, wallpaper, bar, dock, widgets, Start menu and motion, as they are now"
          onClick={() => setOpen(true)}
        >
          <Icon name="heart" size={small ? 13 : 15} /> {label}
        </button>
      )}
      {message && <Notice kind={message.kind}>{message.text}</Notice>}
    </div>
  );
}

// A pill naming the theme; it opens the quick looks to put one on.
export function QuickLookSwitcher({ settings, small = false }) {
  const [open, setOpen] = useState(false);
  const [looks, setLooks] = useState(null);
  const [applying, setApplying] = useState('');
  const [error, setError] = useState('');
  const [starred, setStarred] = useState(settings?.starredLooks);
  const live = useRef(true);
  useEffect(
    () => () => {
      live.current = false;
    },
    [],
  );
  const toggle = () => {
    if (!open && looks === null) {
      api.looks().then(
        (list) => live.current && setLooks(Array.isArray(list) ? list : []),
        (e) => live.current && (setLooks([]), setError(errorText(e))),
      );
      if (!settings) api.getSettings().then((s) => live.current && setStarred(s?.starredLooks), () => {});
    }
    setOpen(!open);
  };
  const apply = async (look) => {
    if (applying) return;
    setApplying(look.id);
    setError('');
    try {
      await api.lookApply(look);
      if (live.current) setOpen(false);
    } catch (e) {
      if (live.current) setError(errorText(e));
    } finally {
      if (live.current) setApplying('');
    }
  };
  // Escape closes the open menu and goes no further: the window's own Escape (hiding it) waits
  // for the next press.
  useEffect(() => {
    if (!open) return undefined;
    const onKey = (e) => {
      if (e.key !== 'Escape' || e.defaultPrevented) return;
      e.preventDefault();
      setOpen(false);
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [open]);
  const shown = looks ? quickLookList(looks, settings?.starredLooks ?? starred) : [];
  return (
    <div class={small ? 'lk-switch small' : 'lk-switch'}>
      <button type="button" class="st-pill" aria-expanded={open ? 'true' : 'false'} onClick={toggle}>
        <Icon name="heart" size={13} /> Quick looks
      </button>
      {open && (
        <div class="lk-switch-menu" role="menu">
          {looks === null && <p class="muted">Reading your looks…</p>}
          {shown.map((look) => (
            <button
              key={look.id}
              type="button"
              role="menuitem"
              class="lk-switch-item"
              disabled={!!applying}
              onClick={() => apply(look)}
            >
              <i style={{ background: look.theme?.accent }} />
              {applying === look.id ? 'Applying…' : look.name}
            </button>
          ))}
          {error && <Notice kind="error">{error}</Notice>}
        </div>
      )}
    </div>
  );
}

// The Widgets tab's box: which look keeps these widgets, and a way back to its own layout.
export function LookBox({ settings, go }) {
  const active = settings?.activeLook || '';
  const [looks, setLooks] = useState(null);
  const [busy, setBusy] = useState(false);
  const [notice, setNotice] = useState(null);
  const live = useRef(true);
  const read = () =>
    api.looks().then(
      (list) => live.current && setLooks(Array.isArray(list) ? list : []),
      () => live.current && setLooks([]),
    );
  useEffect(() => {
    live.current = true;
    if (active) read();
    return () => {
      live.current = false;
    };
  }, [active]);
  if (!active) {
    return (
      <div class="lk-box">
        <b>Not kept with a look yet</b>
        <p class="muted">Put any look on and your widgets are kept with it from then on, so every look has its own.</p>
        <button type="button" class="btn small" onClick={() => (go ? go('looks') : api.openLooks().catch(() => {}))}>
          Looks
        </button>
      </div>
    );
  }
  const look = looks?.find((l) => l?.id === active);
  if (!look) return null;
  const reset = async () => {
    setBusy(true);
    try {
      await api.lookWidgetsReset(look.id);
      if (live.current) setNotice({ kind: 'ok', text: `Your widgets are back to ${look.name}'s own layout.` });
    } catch (e) {
      if (live.current) setNotice({ kind: 'error', text: errorText(e) });
    } finally {
      if (live.current) setBusy(false);
      read();
    }
  };
  return (
    <div class="lk-box">
      <b>Saved with {look.name}</b>
      <p class="muted">
        {look.savedWidgets
          ? 'Every change here and on the desktop is kept by this look. Switch looks and each one brings its own widgets back.'
          : 'Change your widgets and this look will keep them. Switch looks and each one brings its own widgets back.'}
      </p>
      <button
        type="button"
        class="btn small"
        title="Forget the widgets you arranged on this look and use its own layout again"
        disabled={busy || !look.savedWidgets}
        onClick={reset}
      >
        Reset widgets to this look's default
      </button>
      {notice && <Notice kind={notice.kind}>{notice.text}</Notice>}
    </div>
  );
}
