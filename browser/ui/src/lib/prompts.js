// Permission prompts: the page keeps every question a tab asked and shows the first one of the
// active tab; a remembered answer goes into the site's settings, which the native side reads
// before it asks again.
import { siteKey } from './popup.js';

export const k_perm_phrases = {
  microphone: 'use your microphone',
  camera: 'use your camera',
  location: 'know your location',
  notifications: 'show notifications',
  sensors: 'use motion sensors',
  clipboard: 'see text and images you copy',
  downloads: 'download several files',
  files: 'edit files on your PC',
  fonts: 'use fonts installed on your PC',
  midi: 'use MIDI devices',
  windows: 'manage windows on your screens',
  other: 'use a device feature',
};

export function permissionPrompt(prompts, activeTabId) {
  return prompts.find((p) => p.tabId === activeTabId) || null;
}

export function rememberDecision(settings, prompt, allow) {
  const key = siteKey(prompt.host);
  const sites = { ...(settings.sites || {}) };
  const site = { ...(sites[key] || {}) };
  site.perms = { ...(site.perms || {}), [prompt.kind]: allow ? 'allow' : 'block' };
  sites[key] = site;
  return { ...settings, sites };
}
