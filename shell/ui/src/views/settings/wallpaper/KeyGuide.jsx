// The fold-out help under a key row: how to get a service key, or Wallpaper Engine wallpapers.

import { useState } from 'preact/hooks';
import { api } from '../../../lib/api.js';
import { Icon } from '../../../lib/icons.js';

const ignore = () => {};

export const k_guides = Object.freeze({
  unsplash: {
    name: 'Unsplash',
    button: 'Open Unsplash developers',
    url: 'https://unsplash.com/oauth/applications',
    steps: [
      "Press the button below. Sign in, or create a free Unsplash account if you don't have one.",
      'On “Your applications”, press New Application.',
      'Tick all the boxes to accept the API guidelines, then press Accept terms.',
      'Type a name (for example “Vyreshell”) and a short description, then press Create application.',
      "Scroll down to Keys and copy the Access Key. Don't use the Secret key.",
      'Come back here, paste it into the box and press Save.',
    ],
    note: 'A new key allows 50 searches an hour, which is plenty for wallpapers.',
  },
  pexels: {
    name: 'Pexels',
    button: 'Open Pexels API',
    url: 'https://www.pexels.com/api/',
    steps: [
      'Press the button below, then Get started. Sign in, or join Pexels for free.',
      'Fill in the short form. For “what will you use it for”, something like “Animated wallpapers on my own PC” is fine.',
      'Tick the terms and press Generate API key.',
      'Copy the key shown under Your API key.',
      'Come back here, press add key next to Pexels, paste it and press Save.',
    ],
  },
  pixabay: {
    name: 'Pixabay',
    button: 'Open Pixabay API docs',
    url: 'https://pixabay.com/api/docs/',
    steps: [
      'Press the button below. Sign in at the top right, or press Join to make a free account.',
      "Once you're signed in, stay on (or go back to) the API documentation page.",
      'Scroll to Parameters. Your key is shown in green next to “key (required)”.',
      'Copy it, come back here, press add key next to Pixabay, paste it and press Save.',
    ],
  },
  engine: {
    name: 'Wallpaper Engine',
    button: 'Open Wallpaper Engine on Steam',
    url: 'https://store.steampowered.com/app/431960/',
    steps: [
      "Wallpaper Engine doesn't need an API key: Vyreshell reads the wallpapers you already have.",
      'Buy and install Wallpaper Engine from Steam (button below), then open it once.',
      'Subscribe to wallpapers in its Workshop tab, or make your own.',
      'Come back here and reopen this page. Your wallpapers appear in the Wallpaper Engine section.',
    ],
  },
});

export const guideToggleText = (subject) =>
  subject === 'engine' ? 'How do I get Wallpaper Engine wallpapers here?' : `How do I get a free ${k_guides[subject].name} key?`;

export function KeyGuide({ subject, open: startOpen = false }) {
  const [open, setOpen] = useState(!!startOpen);
  const guide = k_guides[subject];
  return (
    <div class={open ? 'wp-guide open' : 'wp-guide'} data-guide={subject}>
      <button type="button" class="wp-guide-toggle" aria-expanded={open ? 'true' : 'false'} onClick={() => setOpen(!open)}>
        {guideToggleText(subject)}
      </button>
      {open && (
        <div class="wp-guide-body">
          <ol>
            {guide.steps.map((step) => (
              <li key={step}>{step}</li>
            ))}
          </ol>
          {guide.note && <p class="muted">{guide.note}</p>}
          <button type="button" class="btn small" onClick={() => api.openUrl(guide.url).catch(ignore)}>
            <Icon name="globe" size={13} /> {guide.button}
          </button>
        </div>
      )}
    </div>
  );
}

// A link-looking button that opens an address, or plain text when there is none.
export function OutLink({ url, children }) {
  if (!url) return <span>{children}</span>;
  return (
    <button type="button" class="wp-link" onClick={() => api.openUrl(url).catch(ignore)}>
      {children}
    </button>
  );
}
