// The animated-wallpaper browser: the saved videos, the Wallpaper Engine projects in taste
// order, and the search of free videos with the user's keys and recommended terms.

import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { api, errorText, fileUrl } from '../../../lib/api.js';
import { Icon } from '../../../lib/icons.js';
import { staggerStyle } from '../../../lib/motion.js';
import { Notice } from '../../../lib/ui.js';
import {
  latestOnly,
  providerHome,
  providerName,
  tasteOrder,
  videoKey,
  videoLabel,
  videoSaved,
  videoTitle,
} from '../../../lib/wallpapers.js';
import { KeyGuide, OutLink } from '../wallpaper/KeyGuide.jsx';

export const desc =
  'Your saved videos, your Wallpaper Engine wallpapers, and a browser for free videos from Pexels and Pixabay with recommendations from your theme and what you like. They pause for fullscreen apps, maximised windows and on battery.';

const ignore = () => {};
const k_key_providers = ['pexels', 'pixabay'];

function Saved({ saved, livePath, use }) {
  return (
    <div class="wp-live-part" data-part="saved">
      <h3>
        Saved <small class="muted">downloaded, so they work offline</small>
      </h3>
      <div class="wp-live-grid">
        {saved.map((entry) => {
          const on = livePath === entry.path;
          return (
            <div key={videoKey(entry)} class={on ? 'wp-live st-card lit' : 'wp-live st-card'} data-video={videoKey(entry)}>
              <span class="wp-thumb">{entry.thumb && <img src={fileUrl(entry.thumb)} alt="" loading="lazy" />}</span>
              <small class="muted">
                {'by '}
                <OutLink url={entry.authorUrl}>{entry.author || 'unknown'}</OutLink>
                {' · '}
                <OutLink url={entry.pageUrl}>{providerName(entry.source)}</OutLink>
              </small>
              <div class="wp-buttons">
                <button type="button" class="btn small primary" disabled={on} onClick={() => use(entry.path)}>
                  {on ? 'On' : 'Use'}
                </button>
                <button
                  type="button"
                  class="btn small ghost"
                  title="Remove from saved (deletes the downloaded file)"
                  onClick={() => api.liveRemove(entry.id, entry.source).catch(ignore)}
                >
                  <Icon name="close" size={12} />
                </button>
              </div>
            </div>
          );
        })}
      </div>
    </div>
  );
}

function Engine({ engine, recommendations, weLast, busy, apply }) {
  if (!engine.installed) {
    return (
      <div class="wp-live-part" data-part="engine">
        <h3>
          Wallpaper Engine <small class="muted">not installed on this PC</small>
        </h3>
        <KeyGuide subject="engine" />
      </div>
    );
  }
  const items = Array.isArray(engine.items) ? engine.items : [];
  if (!items.length) return null;
  const ordered = tasteOrder(items, recommendations);
  return (
    <div class="wp-live-part" data-part="engine">
      <h3>
        Wallpaper Engine{' '}
        <small class="muted">
          {items.length} of your wallpapers, shown by Wallpaper Engine itself (videos play in Vyreshell)
        </small>
      </h3>
      <div class="wp-live-grid">
        {ordered.map(({ project, score }, i) => {
          const last = weLast === project.id;
          const tags = Array.isArray(project.tags) && project.tags.length ? project.tags.join(', ') : 'Wallpaper Engine';
          return (
            <div key={project.id} class={last ? 'wp-live st-card lit' : 'wp-live st-card'} style={staggerStyle(Math.min(i, 12))} data-project={project.id}>
              <span class="wp-thumb">
                {project.thumb && <img src={fileUrl(project.thumb)} alt="" loading="lazy" />}
                <span class="wp-label">{project.kind}</span>
              </span>
              {score > 0 && (
                <small class="wp-for-you">
                  <Icon name="star" size={11} /> for you
                </small>
              )}
              <b>{project.title}</b>
              <small class="muted">{tags}</small>
              <button type="button" class="btn small primary" disabled={!!busy} onClick={() => apply(project.id)}>
                {busy === `we-${project.id}` ? 'Opening…' : last ? 'Again' : 'Apply'}
              </button>
            </div>
          );
        })}
      </div>
    </div>
  );
}

function KeyForm({ form, setForm, save }) {
  const box = useRef(null);
  useEffect(() => box.current?.focus(), [form.provider]);
  return (
    <div class="wp-key-form">
      <input
        ref={box}
        type="password"
        class="st-input"
        placeholder={`${providerName(form.provider)} API key (empty removes it)`}
        value={form.value}
        onInput={(e) => setForm({ ...form, value: e.currentTarget.value })}
        onKeyDown={(e) => e.key === 'Enter' && save()}
      />
      <button type="button" class="btn small primary" onClick={save}>
        Save
      </button>
      <button type="button" class="btn small" onClick={() => setForm(null)}>
        Cancel
      </button>
    </div>
  );
}

export default function AnimatedWallpapers({ settings, setMany }) {
  const [keys, setKeys] = useState([false, false]);
  const [recommendations, setRecommendations] = useState([]);
  const [query, setQuery] = useState('');
  const [term, setTerm] = useState('');
  const [page, setPage] = useState(1);
  const [results, setResults] = useState([]);
  const [busy, setBusy] = useState('');
  const [error, setError] = useState('');
  const [form, setForm] = useState(null);
  const [engine, setEngine] = useState(null);
  const searches = useMemo(latestOnly, []);
  const live = useRef(true);
  const anyKey = keys[0] || keys[1];
  const saved = Array.isArray(settings.liveBrowser?.saved) ? settings.liveBrowser.saved : [];
  const livePath = settings.wallpaper?.livePath || '';

  const recommend = () => api.liveRecommend().then((list) => live.current && setRecommendations(Array.isArray(list) ? list : []));

  const search = (word, at = 1) => {
    setBusy('search');
    setError('');
    setTerm(word);
    setPage(at);
    return searches.latest(api.liveSearch(word, at)).then(
      (found) => {
        const list = Array.isArray(found) ? found : [];
        setResults((now) => (at === 1 ? list : [...now, ...list]));
        setBusy('');
      },
      (e) => {
        setError(errorText(e));
        if (at === 1) setResults([]);
        setBusy('');
      },
    );
  };

  useEffect(() => {
    live.current = true;
    api.weList().then((answer) => live.current && setEngine(answer ?? null), ignore);
    let stored = [false, false];
    api
      .liveKeys()
      .then((answer) => {
        if (Array.isArray(answer)) stored = [!!answer[0], !!answer[1]];
        if (live.current) setKeys(stored);
      }, ignore)
      .then(() => api.liveRecommend())
      .then((list) => {
        if (!live.current || !Array.isArray(list)) return;
        setRecommendations(list);
        if ((stored[0] || stored[1]) && list.length) {
          setQuery(list[0]);
          search(list[0], 1);
        }
      }, ignore);
    return () => {
      live.current = false;
      searches.drop();
    };
  }, []);

  const saveKey = async () => {
    try {
      await api.liveSetKey(form.provider, form.value);
      const answer = await api.liveKeys();
      const stored = Array.isArray(answer) ? [!!answer[0], !!answer[1]] : [false, false];
      if (!live.current) return;
      setKeys(stored);
      setForm(null);
      if ((stored[0] || stored[1]) && !results.length && recommendations.length) {
        setQuery(recommendations[0]);
        search(recommendations[0], 1);
      }
    } catch (e) {
      if (live.current) setError(errorText(e));
    }
  };

  const run = async (label, call, after) => {
    setBusy(label);
    setError('');
    try {
      await call();
      after?.();
    } catch (e) {
      if (live.current) setError(errorText(e));
    }
    if (live.current) setBusy('');
  };

  return (
    <div class="wp-live-browser">
      {saved.length > 0 && <Saved saved={saved} livePath={livePath} use={(path) => setMany([[['wallpaper', 'livePath'], path]])} />}
      {engine && (
        <Engine
          engine={engine}
          recommendations={recommendations}
          weLast={settings.weLast}
          busy={busy}
          apply={(id) => run(`we-${id}`, () => api.weApply(id), () => recommend().catch(ignore))}
        />
      )}
      <div class="wp-live-part" data-part="browse">
        <h3>
          Browse <small class="muted">free-to-use videos from Pexels and Pixabay</small>
        </h3>
        <div class="wp-key-row">
          {k_key_providers.map((provider, i) => (
            <span key={provider} class={keys[i] ? 'chip on wp-key-chip' : 'chip wp-key-chip'} data-provider={provider}>
              {providerName(provider)}: {keys[i] ? 'key saved' : 'no key'}{' '}
              <button type="button" class="wp-link" onClick={() => setForm({ provider, value: '' })}>
                {keys[i] ? 'change' : 'add key'}
              </button>
            </span>
          ))}
          <small class="muted">Both keys are free, and you only need one. They're stored encrypted on this PC.</small>
        </div>
        {!keys[0] && <KeyGuide key={`pexels-${anyKey}`} subject="pexels" open={!anyKey} />}
        {!keys[1] && <KeyGuide subject="pixabay" />}
        {form && <KeyForm form={form} setForm={setForm} save={saveKey} />}
        <input
          type="search"
          class="st-input wp-live-search"
          placeholder={anyKey ? 'Search animated wallpapers (rain, space, neon…)' : 'Add a key above to search'}
          disabled={!anyKey}
          value={query}
          onInput={(e) => setQuery(e.currentTarget.value)}
          onKeyDown={(e) => e.key === 'Enter' && search(query, 1)}
        />
        <div class="chips wp-recommend">
          <small class="muted">Recommended for you:</small>
          {recommendations.map((word) => (
            <button
              type="button"
              key={word}
              class={word === term ? 'chip on' : 'chip'}
              disabled={!anyKey}
              onClick={() => {
                setQuery(word);
                search(word, 1);
              }}
            >
              {word}
            </button>
          ))}
        </div>
        {busy === 'search' && <Notice>Searching…</Notice>}
        {error && <Notice kind="error">{error}</Notice>}
        <div class="wp-live-grid">
          {results.map((video, i) => {
            const key = videoKey(video);
            const isSaved = videoSaved(saved, video);
            return (
              <div key={`${i}:${key}`} class="wp-live st-card" style={staggerStyle(Math.min(i, 12))} data-video={key}>
                <span class="wp-thumb">
                  {video.thumb && <img src={fileUrl(video.thumb)} alt="" loading="lazy" />}
                  <span class="wp-label">{videoLabel(video)}</span>
                </span>
                <b>{videoTitle(video)}</b>
                <small class="muted">
                  {'by '}
                  <OutLink url={video.authorUrl}>{video.author || 'unknown'}</OutLink>
                  {' on '}
                  <OutLink url={video.pageUrl || providerHome(video.source)}>{providerName(video.source)}</OutLink>
                </small>
                <div class="wp-buttons">
                  <button
                    type="button"
                    class="btn small primary"
                    disabled={!!busy}
                    onClick={() => run(`apply-${key}`, () => api.liveApply(video), () => recommend().catch(ignore))}
                  >
                    {busy === `apply-${key}` ? 'Downloading…' : 'Apply'}
                  </button>
                  <button
                    type="button"
                    class="btn small"
                    disabled={!!busy || isSaved}
                    onClick={() => run(`save-${key}`, () => api.liveSave(video))}
                  >
                    <Icon name="heart" size={12} /> {isSaved ? 'Saved' : busy === `save-${key}` ? '…' : 'Save'}
                  </button>
                </div>
              </div>
            );
          })}
        </div>
        {results.length > 0 && (
          <button type="button" class="btn small" disabled={!!busy} onClick={() => search(term, page + 1)}>
            More
          </button>
        )}
      </div>
    </div>
  );
}
