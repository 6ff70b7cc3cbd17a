// The volume module's wheel: each notch moves the volume five points from where the notches
// before it left it. The statistics come only every so often, and a sample taken before the last
// notch reached the system still shows the level before it, so the notches count from the level
// they asked for until a sample taken after every one of them was answered.

export const k_wheel_step = 0.05;

export const volumeWheel = () => ({ aim: null, waiting: 0, answered: false });

// The level one notch asks for (up: the wheel turned away from the user), from the sampled level
// or the one the last notches asked for.
export function wheelNotch(wheel, sampled, up) {
  const from = wheel.aim ?? sampled;
  const next = Math.min(1, Math.max(0, Math.round((from + (up ? k_wheel_step : -k_wheel_step)) * 1000) / 1000));
  wheel.aim = next;
  wheel.waiting += 1;
  wheel.answered = false;
  return next;
}

// A notch's call was answered; a refused one leaves the sampled level to count from.
export function wheelAnswered(wheel, ok) {
  wheel.waiting = Math.max(0, wheel.waiting - 1);
  if (!ok) wheel.aim = null;
  if (wheel.waiting === 0) wheel.answered = true;
}

// A new sample: once every notch has been answered, it shows what they did (or what changed the
// volume since), and the next notch counts from it.
export function wheelSampled(wheel) {
  if (!wheel.answered) return;
  wheel.aim = null;
  wheel.answered = false;
}
