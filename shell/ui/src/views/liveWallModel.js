// What the live wallpaper plays for a source path: nothing, a still-able image or a video.

import { fileUrl } from '../lib/api.js';

// A path that names none of our files (empty, or one of the shell's own addresses) plays nothing.
export function liveSource(path) {
  const p = typeof path === 'string' ? path : '';
  if (!p || p.startsWith('vyre:')) return { kind: 'none', url: '' };
  return { kind: p.toLowerCase().endsWith('.gif') ? 'image' : 'video', url: fileUrl(p) };
}

// Pausing an animated image keeps its current frame: drawn into a canvas of its natural size,
// which is shown in its place until playback resumes.
export function freezeFrame(image, canvas) {
  if (!image || !canvas) return false;
  canvas.width = image.naturalWidth || 0;
  canvas.height = image.naturalHeight || 0;
  const ctx = canvas.getContext && canvas.getContext('2d');
  if (!ctx) return false;
  ctx.drawImage(image, 0, 0);
  return true;
}

// A paused video stops; a resumed one plays, and a refused play is no error worth showing.
export function applyPause(video, paused) {
  if (!video) return;
  if (paused) {
    video.pause();
  } else {
    const played = video.play();
    if (played && typeof played.catch === 'function') played.catch(() => {});
  }
}
