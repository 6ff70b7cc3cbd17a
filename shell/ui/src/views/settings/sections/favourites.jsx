// Saved photos: apply or remove each, and their rotation.

import { api, fileUrl } from '../../../lib/api.js';
import { Row, Slider, Toggle } from '../../../lib/ui.js';
import { everyText } from '../../../lib/wallpapers.js';
import { OutLink } from '../wallpaper/KeyGuide.jsx';

export const desc = 'Saved wallpapers live in %LOCALAPPDATA%\\Vyreshell\\wallpapers.';

const ignore = () => {};

export default function Favourites({ settings, setMany, update }) {
  const wallpaper = settings.wallpaper ?? {};
  const favourites = Array.isArray(wallpaper.favourites) ? wallpaper.favourites : [];
  const apply = (fav) =>
    api.setWallpaperImage(fav.path).then(
      () =>
        setMany([
          [['theme', 'wallpaper', 'kind'], 'image'],
          [['theme', 'wallpaper', 'path'], fav.path],
        ]),
      ignore,
    );
  const remove = (fav) =>
    api.wbRemoveFavourite(fav.id).then(
      () =>
        update((record) => {
          const list = record.wallpaper?.favourites;
          if (Array.isArray(list)) record.wallpaper.favourites = list.filter((f) => f?.id !== fav.id);
        }),
      ignore,
    );
  return (
    <div>
      {favourites.length ? (
        <div class="wp-favourites">
          {favourites.map((fav, i) => (
            <div class="wp-favourite st-card" key={`${i}:${fav.id}`} data-favourite={fav.id}>
              <span class="wp-thumb">
                {(fav.thumb || fav.path) && <img src={fileUrl(fav.thumb || fav.path)} alt="" loading="lazy" />}
              </span>
              <small class="muted">
                {fav.author ? (
                  <>
                    {'by '}
                    <OutLink url={fav.authorUrl}>{fav.author}</OutLink>
                    {' · '}
                  </>
                ) : null}
                <OutLink url={fav.pageUrl}>{fav.source}</OutLink>
              </small>
              <div class="wp-buttons">
                <button type="button" class="btn small primary" onClick={() => apply(fav)}>
                  Apply
                </button>
                <button type="button" class="btn small" onClick={() => remove(fav)}>
                  Remove
                </button>
              </div>
            </div>
          ))}
        </div>
      ) : (
        <p class="muted">No favourites yet — use Save on a wallpaper above.</p>
      )}
      <Row label="Auto-rotate favourites">
        <Toggle value={wallpaper.rotate} onChange={(v) => setMany([[['wallpaper', 'rotate'], v]])} />
      </Row>
      <Row label="Every">
        <Slider
          value={wallpaper.rotateMinutes ?? 60}
          min={5}
          max={720}
          step={5}
          fmt={everyText}
          onChange={(v) => setMany([[['wallpaper', 'rotateMinutes'], v]])}
        />
      </Row>
    </div>
  );
}
