// An app's icon that loads when it scrolls into view, once per app id and size for the page.

import { h } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { api, cachedAppIcon } from './api.js';

export function AppIcon({ appId, size = 32 }) {
  const [src, setSrc] = useState(() => cachedAppIcon(appId, size));
  const holder = useRef(null);

  useEffect(() => {
    let live = true;
    const known = cachedAppIcon(appId, size);
    setSrc(known);
    if (known) return undefined;
    const ask = () => {
      api.appIcon(appId, size).then(
        (icon) => live && icon && setSrc(icon),
        () => {},
      );
    };
    const element = holder.current;
    const Observer = globalThis.IntersectionObserver;
    if (!element || typeof Observer !== 'function') {
      ask();
      return () => {
        live = false;
      };
    }
    const observer = new Observer((entries) => {
      if (!entries.some((e) => e.isIntersecting)) return;
      observer.disconnect();
      ask();
    });
    observer.observe(element);
    return () => {
      live = false;
      observer.disconnect();
    };
  }, [appId, size]);

  const style = { width: `${size}px`, height: `${size}px` };
  if (src) return h('img', { class: 'app-icon', src, alt: '', width: size, height: size, style, draggable: false });
  return h('span', { class: 'app-icon placeholder', ref: holder, style });
}
