// The quick-look row's rules and the wallpaper-folder picker that the
// control centre and the settings share.

import { h } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { api, chooseFolder, errorText, fileUrl } from './api.js';
import { Icon } from './icons.js';
import { staggerStyle } from './motion.js';
import { Notice } from './ui.js';
import { randomOther } from './wallpapers.js';

// The row's looks when the user has starred none.
export const builtinQuickLooks = Object.freeze(['ocean', 'white', 'black', 'aurora', 'synthwave', 'mist']);

export function randomOtherLook(looks, currentName, random = Math.random) {
  if (!Array.isArray(looks) || !looks.length) return undefined;
  const others = looks.filter((look) => look?.name !== currentName);
  if (!others.length) return looks[0];
  return others[Math.min(others.length - 1, Math.floor(random() * others.length))];
}

export function quickLookList(looks, starredIds, n = 6) {
  const byId = new Map();
  for (const look of Array.isArray(looks) ? looks : []) {
    if (look && !byId.has(look.id)) byId.set(look.id, look);
  }
  const pick = (ids) =>
    (Array.isArray(ids) ? ids : [])
      .map((id) => byId.get(id))
      .filter(Boolean)
      .slice(0, n);
  const starred = pick(starredIds);
  return starred.length ? starred : pick(builtinQuickLooks);
}

export function toggleItem(list, item) {
  const items = Array.isArray(list) ? list : [];
  return items.includes(item) ? items.filter((x) => x !== item) : [...items, item];
}

// The images whose lower-cased name holds every word of the query.
export function imagesMatching(images, query) {
  const words = String(query ?? '')
    .toLowerCase()
    .split(/\s+/)
    .filter(Boolean);
  return (images || []).filter((image) => {
    const name = String(image?.name ?? '').toLowerCase();
    return words.every((w) => name.includes(w));
  });
}

// Windows paths compare without case.
export const samePath = (a, b) => !!a && !!b && String(a).toLowerCase() === String(b).toLowerCase();

async function changeSettings(change) {
  const settings = await api.getSettings();
  change(settings);
  return api.saveSettings(settings);
}

// A thumbnail that is already an address stays one; a path goes through the
// local-file protocol.
export const thumbSource = (thumb) => (/^(data|asset|blob|https?):/i.test(thumb) ? thumb : fileUrl(thumb));

function Thumb({ image }) {
  const ref = useRef(null);
  const [src, setSrc] = useState(image.thumb ? thumbSource(image.thumb) : '');
  useEffect(() => {
    if (image.thumb) {
      setSrc(thumbSource(image.thumb));
      return undefined;
    }
    setSrc('');
    const el = ref.current;
    let live = true;
    const ask = () =>
      api.wallThumb(image.path).then(
        (path) => live && typeof path === 'string' && path && setSrc(fileUrl(path)),
        () => {},
      );
    if (!el || typeof IntersectionObserver === 'undefined') {
      ask();
      return () => {
        live = false;
      };
    }
    const observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((e) => e.isIntersecting)) {
          observer.disconnect();
          ask();
        }
      },
      { rootMargin: '200px' },
    );
    observer.observe(el);
    return () => {
      live = false;
      observer.disconnect();
    };
  }, [image.path, image.thumb]);
  return h('span', { class: 'wall-thumb', ref }, src ? h('img', { src, alt: '', loading: 'lazy', draggable: false }) : null);
}

export function WallpaperFolderPicker({ compact = false }) {
  const [folder, setFolder] = useState('');
  const [images, setImages] = useState([]);
  const [current, setCurrent] = useState('');
  const [error, setError] = useState('');
  const [query, setQuery] = useState('');
  const [applying, setApplying] = useState('');
  const mounted = useRef(true);

  const list = async (path) => {
    if (!path) {
      setImages([]);
      return;
    }
    try {
      const answer = await api.wallFolder(path);
      if (!mounted.current) return;
      setImages(Array.isArray(answer?.images) ? answer.images : []);
      setCurrent(answer?.current || '');
      setError('');
    } catch (e) {
      if (!mounted.current) return;
      setImages([]);
      setError(errorText(e));
    }
  };

  useEffect(() => {
    mounted.current = true;
    api.getSettings().then(
      (s) => {
        const path = s?.wallpaper?.folder || '';
        if (!mounted.current) return;
        setFolder(path);
        list(path);
      },
      (e) => mounted.current && setError(errorText(e)),
    );
    return () => {
      mounted.current = false;
    };
  }, []);

  const pick = async () => {
    try {
      const chosen = await chooseFolder({ title: 'Choose a folder of images', defaultPath: folder || undefined });
      if (!chosen || !mounted.current) return;
      setFolder(chosen);
      await list(chosen);
      await changeSettings((s) => {
        s.wallpaper = { ...(s.wallpaper || {}), folder: chosen };
      });
    } catch (e) {
      if (mounted.current) setError(errorText(e));
    }
  };

  const apply = async (image) => {
    if (!image || applying || samePath(image.path, current)) return;
    setApplying(image.path);
    try {
      await api.setWallpaperImage(image.path);
      await changeSettings((s) => {
        const theme = s.theme || (s.theme = {});
        theme.wallpaper = { ...(theme.wallpaper || {}), kind: 'image', path: image.path };
      });
      if (mounted.current) {
        setCurrent(image.path);
        setError('');
      }
    } catch (e) {
      if (mounted.current) setError(errorText(e));
    } finally {
      if (mounted.current) setApplying('');
    }
  };

  const shown = imagesMatching(images, query);
  const random = () => {
    const pick = randomOther(shown, current);
    if (pick) apply(pick);
  };

  let empty = null;
  if (!folder) {
    empty = h(
      'p',
      { class: 'muted' },
      'Pick a folder of your own wallpapers (JPG, PNG, WebP, BMP). Vyreshell only reads it; your files stay where they are.',
    );
  } else if (!images.length && !error) {
    empty = h('p', { class: 'muted' }, `No images directly in ${folder}.`);
  }

  return h(
    'div',
    { class: compact ? 'wall-picker compact' : 'wall-picker' },
    h(
      'div',
      { class: 'wall-picker-head' },
      h('input', {
        type: 'search',
        class: 'wall-search',
        placeholder: 'Search wallpapers',
        value: query,
        disabled: !images.length,
        onInput: (e) => setQuery(e.currentTarget.value),
      }),
      h(
        'button',
        {
          type: 'button',
          class: 'btn',
          title: 'Apply a random one from this folder',
          disabled: !shown.length || !!applying,
          onClick: random,
        },
        h(Icon, { name: 'shuffle' }),
        ' Random',
      ),
      h(
        'button',
        { type: 'button', class: 'btn wall-folder', title: folder || 'Choose a folder of images', onClick: pick },
        h(Icon, { name: 'folder' }),
        folder ? ' Folder' : ' Choose folder…',
      ),
    ),
    error ? h(Notice, { kind: 'error' }, error) : null,
    empty,
    shown.length
      ? h(
          'div',
          { class: 'wall-grid' },
          shown.map((image, i) => {
            const isCurrent = samePath(image.path, current);
            return h(
              'button',
              {
                type: 'button',
                key: `${i}:${image.path}`,
                class: isCurrent ? 'wall-card current' : 'wall-card',
                style: staggerStyle(Math.min(i, 12)),
                title: image.path,
                disabled: !!applying,
                onClick: () => apply(image),
              },
              h(Thumb, { image }),
              h(
                'span',
                { class: 'wall-name' },
                applying === image.path ? 'Applying…' : image.name,
                isCurrent ? h('span', { class: 'wall-current' }, h(Icon, { name: 'check', size: 12 }), ' Current') : null,
              ),
            );
          }),
        )
      : null,
  );
}
