// The shell's interface sounds, synthesised on the page: each sound is a few
// short voices, so there are no sound files to ship or load.

import { api, listen } from './api.js';

// [frequency Hz, start delay s, duration s, peak gain]
export const soundVoices = Object.freeze({
  open: [[523, 0, 0.12, 0.5], [784, 0.06, 0.16, 0.45]],
  close: [[659, 0, 0.1, 0.4], [440, 0.05, 0.14, 0.4]],
  notify: [[880, 0, 0.14, 0.45], [1175, 0.11, 0.22, 0.4]],
  volume: [[1320, 0, 0.05, 0.3]],
  toggleOn: [[660, 0, 0.07, 0.4], [990, 0.05, 0.09, 0.35]],
  toggleOff: [[990, 0, 0.07, 0.35], [660, 0.05, 0.09, 0.35]],
  timer: [[660, 0, 0.5, 0.45], [880, 0.25, 0.6, 0.4], [1320, 0.5, 0.8, 0.3]],
  signin: [[392, 0, 0.3, 0.35], [523, 0.12, 0.35, 0.35], [784, 0.26, 0.6, 0.3]],
});

export const soundCatalogue = Object.freeze([
  ['open', 'Start menu / launcher opens'],
  ['close', '…and closes'],
  ['notify', 'Notification'],
  ['volume', 'Volume change'],
  ['toggleOn', 'Switch on / off'],
  ['timer', 'Focus timer done'],
  ['signin', 'Sign-in'],
]);

// The group the settings' `off` list names a sound by.
export function soundGroup(name) {
  return name === 'toggleOn' || name === 'toggleOff' ? 'toggle' : name;
}

// Volume keys repeat fast; closer than this to the last sound, a volume tick
// is dropped rather than stacked.
const k_volume_gap_ms = 70;

// The audio output is let go this long after its last sound has ended: an open output keeps the
// system's audio engine rendering silence all day.
export const k_output_idle_ms = 10000;

let settings = null;
let lastSoundAt = -Infinity;
let context = null;
let idleTimer = 0;

function takeSettings(record) {
  if (record && typeof record === 'object' && record.sounds && typeof record.sounds === 'object') {
    settings = record.sounds;
  }
}

api.getSettings().then(takeSettings, () => {});
listen('settings://changed', takeSettings).catch(() => {});

const clamp01 = (v) => Math.min(1, Math.max(0, Number(v) || 0));

function audioContext() {
  if (!context) {
    const Context = globalThis.AudioContext || globalThis.webkitAudioContext;
    context = new Context();
  }
  return context;
}

// Closes the output `ms` after now, unless a sound comes first; the next sound opens a new one.
// A merely suspended output would keep the engine's audio process alive all day.
function releaseLater(ms) {
  clearTimeout(idleTimer);
  idleTimer = setTimeout(() => {
    idleTimer = 0;
    const done = context;
    context = null;
    if (done && done.state !== 'closed') done.close?.().catch?.(() => {});
  }, ms);
}

export function playTone(name, theme = settings?.theme || 'soft', volume = settings?.volume ?? 0.45) {
  const voices = soundVoices[name];
  if (!voices) return;
  try {
    audioContext();
    if (context.state === 'suspended') context.resume?.().catch?.(() => {});
    const glass = theme === 'glass';
    const start = context.currentTime + 0.01;
    const master = context.createGain();
    master.gain.value = clamp01(volume) * 0.5;
    master.connect(context.destination);
    for (const [frequency, delay, duration, peak] of voices) {
      const at = start + delay;
      const osc = context.createOscillator();
      osc.type = glass ? 'triangle' : 'sine';
      osc.frequency.value = glass ? frequency * 2 : frequency;
      const gain = context.createGain();
      gain.gain.setValueAtTime(0, at);
      gain.gain.linearRampToValueAtTime(peak, at + 0.008);
      gain.gain.exponentialRampToValueAtTime(0.0008, at + duration * (glass ? 1.6 : 1));
      osc.connect(gain);
      gain.connect(master);
      osc.start(at);
      osc.stop(at + duration * 1.7 + 0.05);
    }
    const ends = Math.max(...voices.map(([, delay, duration]) => delay + duration * 1.7 + 0.06));
    releaseLater(Math.ceil(ends * 1000) + k_output_idle_ms);
  } catch {
    // No audio device: the shell stays silent rather than showing an error.
  }
}

const switchedOff = (name) =>
  !settings || settings.enabled === false || (Array.isArray(settings.off) && settings.off.includes(soundGroup(name)));

// Opens the page's audio output ahead of a sound that will soon be due, while the page waits for
// other work. The first opening holds the page, and the program's own thread, for a moment: paid
// at the sound itself, it would delay what comes right after it. Plays nothing.
export function prepareSound(name) {
  if (!soundVoices[name] || switchedOff(name)) return;
  try {
    audioContext();
    releaseLater(k_output_idle_ms);
  } catch {
    // No audio device: the sound itself will stay silent.
  }
}

// Resolves with whether the sound was played.
export async function playSound(name) {
  if (switchedOff(name)) return false;
  const now = Date.now();
  if (name === 'volume' && now - lastSoundAt < k_volume_gap_ms) return false;
  lastSoundAt = now;
  const quiet = await api.soundQuiet().then(
    (answer) => answer === true,
    () => false,
  );
  if (quiet) return false;
  playTone(name);
  return true;
}
