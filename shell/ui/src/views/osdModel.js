// The on-screen display's rules apart from the drawing: what a payload shows
// and how long, and the fade that ends with the page hiding its window.

export const k_fade_ms = 300;

export const osdDuration = (kind) => (kind === 'display' || kind === 'saved' ? 2600 : 1600);

export function osdContent(payload) {
  const p = payload && typeof payload === 'object' ? payload : {};
  const kind = typeof p.kind === 'string' ? p.kind : '';
  const muted = p.muted === true;
  let icon = 'layout';
  if (kind === 'volume') icon = muted ? 'mute' : 'volume';
  else if (kind === 'brightness') icon = 'sun';
  else if (kind === 'saved') icon = 'check';
  if (kind === 'display' || kind === 'saved') {
    return { icon, text: typeof p.text === 'string' ? p.text : '' };
  }
  const level = typeof p.value === 'number' && Number.isFinite(p.value) && p.value >= 0 ? p.value : null;
  return {
    icon,
    fill: level === null ? 0 : Math.min(1, level / 100),
    number: muted ? 'muted' : level === null ? '' : String(Math.round(level)),
  };
}

/* `show` puts a payload in and restarts the whole fade; `onPhase` gets "in"
   and "out", `onHide` runs when the fade has ended. */
export function createOsdFade({ onPhase, onHide }, clock = globalThis) {
  let outTimer = null;
  let hideTimer = null;
  const cancel = () => {
    if (outTimer !== null) clock.clearTimeout(outTimer);
    if (hideTimer !== null) clock.clearTimeout(hideTimer);
    outTimer = hideTimer = null;
  };
  return {
    show(payload) {
      cancel();
      onPhase('in', payload);
      outTimer = clock.setTimeout(() => {
        outTimer = null;
        onPhase('out', payload);
        hideTimer = clock.setTimeout(() => {
          hideTimer = null;
          onHide();
        }, k_fade_ms);
      }, osdDuration(payload?.kind));
    },
    cancel,
  };
}
