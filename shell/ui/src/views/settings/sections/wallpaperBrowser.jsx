// The Wallpaper tab's photo search: results matched to the accent, Apply and Save on each card,
// the palette switch and the Unsplash key row.

import { useEffect, useRef, useState } from 'preact/hooks';
import { api, errorText, fileUrl } from '../../../lib/api.js';
import { Icon } from '../../../lib/icons.js';
import { Notice, Row, Toggle } from '../../../lib/ui.js';
import {
  cardSaved,
  chipKeyword,
  favouriteId,
  k_keyword_chips,
  matchText,
  paletteSteps,
  unsplashKeyRow,
} from '../../../lib/wallpapers.js';
import { KeyGuide, OutLink } from '../wallpaper/KeyGuide.jsx';
import { showCacheSize, showPalette } from '../wallpaper/palette.js';

export function desc({ settings }) {
  return (
    <>
      Finds wallpapers matching your accent{' '}
      <i class="wp-swatch inline" style={{ background: settings.theme?.accent }} /> — each thumbnail is checked with
      k-means before it is shown. SFW only.
    </>
  );
}

function ResultCard({ card, busy, saved, onApply, onSave }) {
  const applying = busy === `apply-${card.id}`;
  return (
    <div class="wp-result st-card" data-card={favouriteId(card)}>
      <span class="wp-thumb">{card.thumb && <img src={fileUrl(card.thumb)} alt="" loading="lazy" />}</span>
      <div class="wp-result-colours">
        {(Array.isArray(card.colors) ? card.colors : []).map((c, i) => (
          <i key={i} class="wp-swatch" style={{ background: c }} />
        ))}
        <span class="wp-match">{matchText(card.score)}</span>
      </div>
      <small class="muted">
        {card.resolution} · <OutLink url={card.pageUrl}>{card.source === 'wallhaven' ? 'Wallhaven' : 'Unsplash'}</OutLink>
        {card.author ? (
          <>
            {' · by '}
            <OutLink url={card.authorUrl}>{card.author}</OutLink>
          </>
        ) : null}
      </small>
      <div class="wp-buttons">
        <button type="button" class="btn small primary" disabled={!!busy} onClick={onApply}>
          {applying ? 'Applying…' : 'Apply'}
        </button>
        <button type="button" class="btn small" disabled={!!busy || saved} onClick={onSave}>
          <Icon name="heart" size={12} /> {saved ? 'Saved' : 'Save'}
        </button>
      </div>
    </div>
  );
}

function UnsplashKey() {
  const [stored, setStored] = useState(false);
  const [typed, setTyped] = useState('');
  useEffect(() => {
    let live = true;
    api.hasUnsplashKey().then((v) => live && setStored(!!v), () => {});
    return () => {
      live = false;
    };
  }, []);
  const row = unsplashKeyRow(stored, typed);
  const submit = () =>
    api.setUnsplashKey(typed).then(
      (answer) => {
        setStored(!!answer);
        setTyped('');
      },
      () => {},
    );
  return (
    <>
      <Row label="Unsplash API key" desc={row.desc}>
        <input
          type="password"
          class="st-input wp-key"
          placeholder={row.placeholder}
          value={typed}
          onInput={(e) => setTyped(e.currentTarget.value)}
        />
        <button type="button" class="btn small" data-key-button onClick={submit}>
          {row.button}
        </button>
      </Row>
      {!stored && <KeyGuide subject="unsplash" />}
    </>
  );
}

export default function WallpaperBrowser({ settings, setMany, update }) {
  const [results, setResults] = useState([]);
  const [keyword, setKeyword] = useState('');
  const [busy, setBusy] = useState('');
  const [error, setError] = useState('');
  const live = useRef(true);
  useEffect(
    () => () => {
      live.current = false;
    },
    [],
  );
  const favourites = Array.isArray(settings.wallpaper?.favourites) ? settings.wallpaper.favourites : [];

  const search = async (word) => {
    setBusy('search');
    setError('');
    try {
      const answer = await api.wbSearch(word, true);
      if (live.current) setResults(Array.isArray(answer) ? answer : []);
    } catch (e) {
      if (live.current) setError(errorText(e));
    }
    if (!live.current) return;
    setBusy('');
    api.wbCacheSize().then((size) => showCacheSize(size), () => {});
  };

  const apply = async (card) => {
    setBusy(`apply-${card.id}`);
    setError('');
    try {
      const answer = await api.wbApply(card);
      const steps = [
        [['theme', 'wallpaper', 'kind'], 'image'],
        [['theme', 'wallpaper', 'path'], answer?.path ?? ''],
      ];
      if (answer?.palette) {
        showPalette(answer.palette);
        steps.push(...paletteSteps(answer.palette));
      }
      setMany(steps);
    } catch (e) {
      if (live.current) setError(errorText(e));
    }
    if (live.current) setBusy('');
  };

  const save = async (card) => {
    setBusy(`save-${card.id}`);
    try {
      const favourite = await api.wbSave(card);
      if (favourite)
        update((record) => {
          const wallpaper = (record.wallpaper ??= {});
          const now = Array.isArray(wallpaper.favourites) ? wallpaper.favourites : [];
          if (!now.some((f) => f?.id === favourite.id)) wallpaper.favourites = [...now, favourite];
        });
    } catch (e) {
      if (live.current) setError(errorText(e));
    }
    if (live.current) setBusy('');
  };

  const chip = (word) => {
    const next = chipKeyword(keyword, word);
    setKeyword(next);
    search(next);
  };

  return (
    <div class="wp-browser">
      <div class="wp-search-row">
        <input
          type="text"
          class="st-input wp-keyword"
          placeholder="Keyword (optional) — still colour-matched"
          value={keyword}
          onInput={(e) => setKeyword(e.currentTarget.value)}
          onKeyDown={(e) => e.key === 'Enter' && !busy && search(keyword)}
        />
        <button type="button" class="btn primary" data-find disabled={!!busy} onClick={() => search(keyword)}>
          {results.length ? 'Refresh (5 new)' : 'Find 5 wallpapers'}
        </button>
      </div>
      <div class="chips wp-chips">
        {k_keyword_chips.map((word) => (
          <button type="button" key={word} class={word === keyword ? 'chip on' : 'chip'} disabled={!!busy} onClick={() => chip(word)}>
            {word}
          </button>
        ))}
      </div>
      {busy === 'search' && <Notice>Searching Wallhaven and checking colours…</Notice>}
      {error && <Notice kind="error">{error}</Notice>}
      {results.length > 0 && (
        <div class="wp-results">
          {results.map((card) => (
            <ResultCard
              key={favouriteId(card)}
              card={card}
              busy={busy}
              saved={cardSaved(favourites, card)}
              onApply={() => apply(card)}
              onSave={() => save(card)}
            />
          ))}
        </div>
      )}
      <Row label="Regenerate theme from applied wallpaper" desc="Builds accent/background colours from the image on Apply">
        <Toggle value={settings.wallpaper?.regeneratePalette} onChange={(v) => setMany([[['wallpaper', 'regeneratePalette'], v]])} />
      </Row>
      <UnsplashKey />
    </div>
  );
}
