// The on-screen display: one pill that confirms a change, then fades and
// hides its own window.

import { useEffect, useRef, useState } from 'preact/hooks';
import { api, hideWindow } from '../lib/api.js';
import { Icon } from '../lib/icons.js';
import { playSound } from '../lib/sounds.js';
import { subscribe, useSettings } from '../lib/useSettings.js';
import { createOsdFade, osdContent } from './osdModel.js';

export default function Osd() {
  useSettings();
  const [shown, setShown] = useState(null);
  const fade = useRef(null);
  if (!fade.current) {
    fade.current = createOsdFade({
      onPhase: (phase, payload) => setShown({ phase, payload, key: phase === 'in' ? Date.now() : undefined }),
      onHide: () => hideWindow().catch(() => {}),
    });
  }
  useEffect(() => {
    let live = true;
    api.osdLast().then(
      (payload) => live && payload != null && fade.current.show(payload),
      () => {},
    );
    const stop = subscribe('osd://show', (payload) => {
      fade.current.show(payload);
      if (payload?.kind === 'volume') playSound('volume');
    });
    return () => {
      live = false;
      stop();
      fade.current.cancel();
    };
  }, []);
  if (!shown) return null;
  const content = osdContent(shown.payload);
  return (
    <div class="osd-stage">
      <div class={`osd-pill osd-${shown.phase}`}>
        <span class="osd-icon">
          <Icon name={content.icon} size={20} />
        </span>
        {content.text !== undefined ? (
          <span class="osd-text">{content.text}</span>
        ) : (
          <>
            <span class="osd-track">
              <span class="osd-fill" style={{ width: `${content.fill * 100}%` }} />
            </span>
            <span class="osd-number">{content.number}</span>
          </>
        )}
      </div>
    </div>
  );
}
