// Rules of the wallpaper pages that are not drawing: the texts they compute, the taste order of
// Wallpaper Engine projects, which card or video counts as kept, and the guard that lets only the
// newest of several overlapping requests land.

export const k_keyword_chips = Object.freeze(['mountains', 'minimal', 'anime', 'city', 'space', 'forest', 'abstract']);

// "45 min", "1.5 h", "2 h": hours once the minutes reach one.
export function everyText(minutes) {
  const m = Number(minutes) || 0;
  if (m < 60) return `${m} min`;
  const hours = m / 60;
  return Number.isInteger(hours) ? `${hours} h` : `${hours.toFixed(1)} h`;
}

export const matchText = (score) => `${Math.round((Number(score) || 0) * 100)}% match`;

export const favouriteId = (card) => `${card?.source ?? ''}-${card?.id ?? ''}`;

export const cardSaved = (favourites, card) =>
  Array.isArray(favourites) && favourites.some((f) => f?.id === favouriteId(card));

// A chip that is on turns the keyword off again.
export const chipKeyword = (keyword, chip) => (keyword === chip ? '' : chip);

export function unsplashKeyRow(stored, typed) {
  return {
    desc: `Optional: adds Unsplash photos to the results. The key is free and stored encrypted on this PC${stored ? ' (a key is saved).' : '.'}`,
    placeholder: stored ? '•••••••• (stored)' : 'Access key',
    button: !typed && stored ? 'Remove' : 'Save',
  };
}

// The six colours a palette suggests, in the theme's own keys.
export const k_palette_keys = Object.freeze(['accent', 'background', 'surface', 'foreground', 'muted', 'border']);

export function paletteSteps(palette) {
  const suggested = palette?.suggested ?? {};
  const steps = k_palette_keys
    .filter((key) => typeof suggested[key] === 'string')
    .map((key) => [['theme', key], suggested[key]]);
  return [...steps, [['theme', 'name'], 'From wallpaper']];
}

// The preview strip is drawn a quarter turn on from the generated picture's angle.
export const gradientPreview = (from, to, angle) => `linear-gradient(${(Number(angle) || 0) + 90}deg, ${from}, ${to})`;

export const k_providers = Object.freeze({
  pexels: Object.freeze({ name: 'Pexels', home: 'https://www.pexels.com/videos/' }),
  pixabay: Object.freeze({ name: 'Pixabay', home: 'https://pixabay.com/videos/' }),
});

export const providerName = (source) => k_providers[source]?.name ?? String(source ?? '');
export const providerHome = (source) => k_providers[source]?.home ?? '';

export const videoKey = (video) => `${video?.source ?? ''}-${video?.id ?? ''}`;

export const videoSaved = (saved, video) =>
  Array.isArray(saved) && saved.some((s) => s?.id === video?.id && s?.source === video?.source);

export function videoTitle(video) {
  if (video?.title) return String(video.title);
  const tags = Array.isArray(video?.tags) ? video.tags.filter(Boolean) : [];
  return tags.length ? tags.slice(0, 3).join(', ') : 'Untitled';
}

export const videoLabel = (video) => `${video?.duration ?? 0}s · ${video?.width ?? 0}×${video?.height ?? 0}`;

const words = (text, split) =>
  String(text ?? '')
    .toLowerCase()
    .split(split)
    .filter(Boolean);

export function tasteWords(recommendations) {
  const list = Array.isArray(recommendations) ? recommendations : [];
  return new Set(words(list.join(' '), /\s+/).filter((w) => w.length > 2));
}

export function tasteScore(project, taste) {
  const tags = Array.isArray(project?.tags) ? project.tags : [];
  return words([...tags, project?.title ?? ''].join(' '), /[\s,]+/).filter((w) => taste.has(w)).length;
}

// Projects with their scores, highest first; equal scores by title.
export function tasteOrder(projects, recommendations, compare = (a, b) => a.localeCompare(b)) {
  const taste = tasteWords(recommendations);
  return (Array.isArray(projects) ? projects : [])
    .map((project) => ({ project, score: tasteScore(project, taste) }))
    .sort((a, b) => b.score - a.score || compare(String(a.project.title ?? ''), String(b.project.title ?? '')));
}

// "liquid-glass" reads "Liquid glass".
export function lookLabel(look) {
  const text = String(look ?? '')
    .split('-')
    .filter(Boolean)
    .join(' ');
  return text.charAt(0).toUpperCase() + text.slice(1);
}

export const k_photo_cdn = 'https://images.unsplash.com';

// A backdrop photo's small picture, cropped to five by three. Photo ids carry the CDN's own
// "photo-" prefix, so the id is the whole path.
export function backdropThumb(id, width) {
  const query = new URLSearchParams({ w: String(width), h: String(Math.round(width * 0.6)), fit: 'crop', q: '60' });
  return `${k_photo_cdn}/${encodeURIComponent(String(id ?? ''))}?${query}`;
}

// Each call of `latest()` starts a request; only the newest one's answer or failure is passed on,
// the others settle into nothing. `drop()` forgets them all (the view has gone).
export function latestOnly() {
  let serial = 0;
  return {
    latest(promise) {
      const mine = (serial += 1);
      return new Promise((resolve, reject) => {
        Promise.resolve(promise).then(
          (value) => mine === serial && resolve(value),
          (error) => mine === serial && reject(error),
        );
      });
    },
    drop() {
      serial += 1;
    },
  };
}

export function randomOther(images, current, random = Math.random) {
  const others = (Array.isArray(images) ? images : []).filter(
    (image) => String(image?.path ?? '').toLowerCase() !== String(current ?? '').toLowerCase(),
  );
  if (!others.length) return null;
  return others[Math.min(others.length - 1, Math.floor(random() * others.length))];
}
