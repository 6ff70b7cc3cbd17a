// Copying text from a page. The asynchronous clipboard interface may be refused to the page; a
// copy command run from the key or click that asked for it serves then.

const ignore = () => {};

export function copyText(text) {
  const viaCommand = () => {
    const area = document.createElement('textarea');
    area.value = text;
    area.setAttribute('readonly', '');
    area.style.position = 'fixed';
    area.style.opacity = '0';
    document.body.appendChild(area);
    area.select();
    const done = document.execCommand('copy');
    area.remove();
    return done;
  };
  try {
    if (viaCommand()) return true;
  } catch {
    // Fall through to the asynchronous interface.
  }
  const clipboard = globalThis.navigator?.clipboard;
  clipboard?.writeText(text).catch(ignore);
  return !!clipboard;
}
