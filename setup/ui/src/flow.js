// The setup page's rules, apart from drawing: labels and texts per run, the ring and the steps.

export const k_steps = ['prepare', 'copy', 'finish'];
export const k_ring_length = 326.7;

export function mainLabel(info) {
  switch (info && info.mode) {
    case 'update':
      return `Update to ${info.version}`;
    case 'reinstall':
      return 'Repair Vyreshell';
    case 'older':
      return `Install ${info.version}`;
    default:
      return 'Install Vyreshell';
  }
}

export const k_first_lede = 'A Linux-style desktop for Windows.';
export const k_first_fine = 'Installs just for you · no admin rights · about 30 MB';

export function lede(info) {
  if (info && info.mode === 'reinstall') {
    return `Vyreshell ${info.version} is already installed. Repair puts its files back without touching your settings.`;
  }
  if (info && info.mode === 'older') {
    return `You have a newer version (${info.installed}). This puts ${info.version} back instead.`;
  }
  return k_first_lede;
}

export function finePrint(info) {
  if (info && info.running && info.mode !== 'install') {
    return 'Vyreshell will close for a moment and open again afterwards.';
  }
  return k_first_fine;
}

export function workTitle(info) {
  return info && info.update ? 'Updating Vyreshell…' : 'Installing Vyreshell…';
}

// The done view's title and text after a successful run.
export function doneTexts(info) {
  if (info && info.update) {
    return { title: `Updated to ${info.version}`, text: 'Vyreshell is opening again with everything as you left it.' };
  }
  if (info && info.mode === 'update') {
    return { title: `Updated to ${info.version}`, text: 'Your settings and looks are just as you left them.' };
  }
  if (info && info.mode === 'reinstall') {
    return { title: 'Vyreshell is repaired', text: "Everything was put back in place. Your settings weren't touched." };
  }
  return { title: 'Vyreshell is ready', text: null };
}

export function clampPct(pct) {
  const p = Number(pct);
  if (!Number.isFinite(p)) return 0;
  return Math.min(100, Math.max(0, p));
}

export function ringOffset(p) {
  return k_ring_length * (1 - p / 100);
}

export function pctText(p) {
  return `${Math.round(p)}%`;
}

// "done" is past the last step; an unknown step marks nothing current.
export function stepPlace(step) {
  return step === 'done' ? k_steps.length : k_steps.indexOf(step);
}

export function stepMarks(place) {
  return k_steps.map((_, i) => (i < place ? 'done' : i === place ? 'current' : 'todo'));
}

// What one setup://step event changes.
export function applyStep(state, payload) {
  const p = clampPct(payload && payload.pct);
  const next = { ...state, pct: p, place: stepPlace(payload && payload.step) };
  if (payload && payload.text && payload.step !== 'done') next.title = String(payload.text);
  return next;
}
