// The popup view in the window "pop": it draws the popup the native side hands it, measures it
// and asks for the window to be fitted and shown; every choice goes back to the main page.
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import * as api from '../lib/api.js';
import { apply_look_style } from '../lib/look.js';
import { mergePayload, revealHeight, zoomDown, zoomUp } from '../lib/popup.js';
import { applyUpdate } from '../lib/downloads.js';
import { DownloadRow } from './DownloadsView.jsx';
import { Switch } from './settings/controls.jsx';

function Menu({ payload }) {
  return (
    <div class="pop-items">
      {(payload.items || []).map((item, i) =>
        item.sep ? (
          <hr key={i} class="pop-sep" />
        ) : (
          <button
            key={item.id}
            type="button"
            class="pop-item"
            disabled={!!item.disabled}
            onClick={() => api.popPick('menu', { id: item.id, ctx: payload.ctx || null }, !!item.keep).catch(() => {})}
          >
            {'checked' in item && <span class={item.checked ? 'pop-check on' : 'pop-check'}>{item.checked ? '✓' : ''}</span>}
            <span class="pop-label">{item.label}</span>
            {item.hint && <span class="pop-hint">{item.hint}</span>}
          </button>
        ),
      )}
    </div>
  );
}

const k_perm_rows = [
  ['camera', 'Camera'],
  ['microphone', 'Microphone'],
  ['location', 'Location'],
  ['notifications', 'Notifications'],
  ['clipboard', 'Clipboard'],
  ['autoplay', 'Autoplay'],
  ['downloads', 'Multiple downloads'],
];

function Site({ payload: p }) {
  const pick = (value) => api.popPick('site', { host: p.host, ...value }, true).catch(() => {});
  const blockerLine =
    p.strength === 'off' ? 'Off in Settings' : p.siteBlocker ? `${p.blocked} blocked on this page` : 'Off for this site';
  return (
    <div class="pop-site">
      <div class="site-head">
        <b>{p.host || 'This page'}</b>
        <span class={p.secure ? 'site-secure' : 'site-insecure'}>{p.secure ? 'Connection is secure' : 'Connection is not secure'}</span>
      </div>
      <div class="site-card">
        <Switch
          label="Ad & tracker blocker"
          note={blockerLine}
          k="blocker"
          checked={p.strength !== 'off' && p.siteBlocker}
          disabled={p.strength === 'off'}
          onChange={() => pick({ action: 'blocker', on: !p.siteBlocker })}
        />
      </div>
      <div class="site-card site-perms">
        <div>Permissions</div>
        {k_perm_rows.map(([kind, label]) => (
          <div class="site-perm" key={kind}>
            <span>{label}</span>
            <span class="seg">
              {['ask', 'allow', 'block'].map((v) => (
                <button
                  type="button"
                  key={v}
                  class={(p.perms[kind] || 'ask') === v ? 'on' : ''}
                  data-perm={`${kind}:${v}`}
                  onClick={() => pick({ action: 'perm', kind, value: v })}
                >
                  {v[0].toUpperCase() + v.slice(1)}
                </button>
              ))}
            </span>
          </div>
        ))}
      </div>
      <div class="site-zoom">
        <span>Zoom</span>
        <button type="button" aria-label="Zoom out" onClick={() => pick({ action: 'zoom', value: zoomDown(p.zoom) })}>
          −
        </button>
        <span class="site-zoom-value">{Math.round(p.zoom * 100)}%</span>
        <button type="button" aria-label="Zoom in" onClick={() => pick({ action: 'zoom', value: zoomUp(p.zoom) })}>
          +
        </button>
        <button type="button" onClick={() => pick({ action: 'zoom', value: 1 })}>
          Reset
        </button>
      </div>
      <div class="site-foot">
        <button type="button" onClick={() => pick({ action: 'clear' })}>
          Reset site settings
        </button>
        <button type="button" onClick={() => pick({ action: 'settings' })}>
          Privacy settings
        </button>
      </div>
    </div>
  );
}

function BookmarkEditor({ payload }) {
  const bm = payload.bm || {};
  const folders = payload.folders || ['Bar'];
  const [title, setTitle] = useState(bm.title || '');
  const [folder, setFolder] = useState(bm.folder || 'Bar');
  const [fresh, setFresh] = useState('');
  const name = useRef(null);
  useEffect(() => name.current && name.current.focus(), []);
  const save = () => {
    const f = folder === '\u0000new' ? fresh.trim() || 'Other' : folder;
    api.popPick('bookmark', { action: 'save', bm: { ...bm, title, folder: f } }).catch(() => {});
  };
  return (
    <div class="pop-bookmark">
      <div class="bm-title">★ Bookmark added</div>
      <label>
        Name
        <input ref={name} value={title} onInput={(e) => setTitle(e.currentTarget.value)} onKeyDown={(e) => e.key === 'Enter' && save()} />
      </label>
      <label>
        Folder
        <select value={folder} onChange={(e) => setFolder(e.currentTarget.value)}>
          {folders.map((f) => (
            <option key={f} value={f}>
              {f === 'Bar' ? 'Bookmarks bar' : f}
            </option>
          ))}
          <option value={'\u0000new'}>New folder…</option>
        </select>
      </label>
      {folder === '\u0000new' && (
        <label>
          Folder name
          <input value={fresh} onInput={(e) => setFresh(e.currentTarget.value)} />
        </label>
      )}
      <div class="bm-buttons">
        <button type="button" onClick={() => api.popPick('bookmark', { action: 'remove', bm }).catch(() => {})}>
          Remove
        </button>
        <button type="button" onClick={() => api.popPick('bookmark', { action: 'manage', bm }).catch(() => {})}>
          All bookmarks
        </button>
        <button type="button" class="primary" onClick={save}>
          Done
        </button>
      </div>
    </div>
  );
}

// The rows under the address bar; the popup never takes the focus, so a press picks at once.
function Suggest({ payload }) {
  return (
    <div class="pop-suggest-rows">
      {(payload.items || []).map((item, i) => (
        <button
          type="button"
          key={`${item.kind}:${item.url}`}
          class={i === payload.sel ? `sug ${item.kind} sel` : `sug ${item.kind}`}
          onMouseDown={(e) => {
            e.preventDefault();
            api.popPick('suggest', item.url).catch(() => {});
          }}
        >
          <span class={`sug-icon ${item.kind}`} aria-hidden="true" />
          <span class="sug-text">
            <span class="sug-title">{item.title}</span>
            <span class="sug-sub">{item.sub || item.url}</span>
          </span>
        </button>
      ))}
    </div>
  );
}

const k_popup_rows = 7;

function Downloads({ refit }) {
  const [list, setList] = useState(null);
  useLayoutEffect(() => {
    if (list) refit();
  }, [list]);
  useEffect(() => {
    let off = null;
    let gone = false;
    api.downloadsList().then((l) => !gone && setList((cur) => (cur ? cur.reduceRight(applyUpdate, l) : l)), () => setList((cur) => cur || []));
    api.listen('dl://update', (d) => d && setList((l) => applyUpdate(l || [], d))).then((f) => (gone ? f() : (off = f)), () => {});
    return () => {
      gone = true;
      if (off) off();
    };
  }, []);
  const shown = (list || []).slice(0, k_popup_rows);
  return (
    <div class="pop-dl">
      <div class="pop-title">Downloads</div>
      {list && !shown.length && <p class="pop-empty">Nothing downloaded yet.</p>}
      {shown.map((d) => (
        <DownloadRow key={d.id} d={d} />
      ))}
      <button type="button" class="pop-all" onClick={() => api.popPick('menu', { id: 'downloadsPage', ctx: null }).catch(() => {})}>
        See all downloads
      </button>
    </div>
  );
}

const k_kinds = { menu: Menu, site: Site, bookmark: BookmarkEditor, suggest: Suggest, downloads: Downloads };

export function PopupView() {
  const [record, setRecord] = useState(null);
  const recordRef = useRef(record);
  recordRef.current = record;
  const panel = useRef(null);

  useEffect(() => {
    const { on, off } = api.listenerGroup();
    api.getLook().then((v) => v && apply_look_style(v), () => {});
    api.popState().then((s) => s && setRecord(s), () => {});
    on('look://vars', (v) => v && apply_look_style(v));
    on('pop://show', (s) => s && setRecord(s));
    on('pop://update', (u) => setRecord((r) => mergePayload(r, u)));
    const blur = () => {
      const r = recordRef.current;
      if (r && r.activate) api.popHide(r.kind).catch(() => {});
    };
    const key = (e) => e.key === 'Escape' && api.popHide(null).catch(() => {});
    window.addEventListener('blur', blur);
    window.addEventListener('keydown', key);
    return () => {
      window.removeEventListener('blur', blur);
      window.removeEventListener('keydown', key);
      off.forEach((f) => f());
    };
  }, []);

  // Measured before the screen is painted, so the window shows at its final height; a body
  // whose content comes later (the download list) asks again through `refit`.
  const fit = () => {
    const r = recordRef.current;
    if (!r) return;
    const el = panel.current;
    if (!el) {
      api.popReveal(r.seq, null).catch(() => {});
      return;
    }
    const min = el.style.minHeight;
    el.style.minHeight = '0';
    const h = revealHeight(el.scrollHeight);
    el.style.minHeight = min;
    api.popReveal(r.seq, h).catch(() => {});
  };
  useLayoutEffect(fit, [record && record.seq, record && record.payload]);

  if (!record) return null;
  const Body = k_kinds[record.kind];
  return (
    <div ref={panel} class={`pop pop-${record.kind}`}>
      {Body ? <Body key={record.seq} payload={record.payload || {}} refit={fit} /> : null}
    </div>
  );
}
