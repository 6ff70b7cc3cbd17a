// The rules of the login view that need no page: which screen shows, the
// texts of a wrong code, what opens the lock screen, and the race of the final
// step against its time limit.

export const k_default_account = Object.freeze({
  enabled: false,
  signedIn: false,
  email: '',
  displayName: '',
  avatarUrl: '',
  hasPin: false,
});

export const k_too_slow = 'Vyreshell took too long to start. Check your internet and try again.';
export const k_login_done_limit_ms = 45000;

export function chooseScreen({ termsAccepted, account, profile }) {
  if (!termsAccepted) return 'terms';
  if (account?.enabled) {
    if (account.signedIn) return account.hasPin ? 'enterCode' : 'chooseCode';
    return 'signIn';
  }
  return profile?.exists ? 'localLock' : 'localSetup';
}

// Digits only, at most ten: what the code fields keep of anything typed or pasted.
export function codeDigits(text) {
  return String(text ?? '').replace(/[^0-9]/g, '').slice(0, 10);
}

export function newCodeProblem(code, repeat) {
  if (!/^[0-9]{4,10}$/.test(code)) return 'Your code must be 4 to 10 digits.';
  if (code !== repeat) return "The two codes don't match.";
  return '';
}

export function wrongCodeText(triesLeft) {
  if (Number.isInteger(triesLeft) && triesLeft <= 5) {
    const word = triesLeft === 1 ? 'try' : 'tries';
    return `Wrong code. ${triesLeft} ${word} left before you'll need your email and password.`;
  }
  return 'Wrong code. Try again.';
}

export const k_too_many_codes = 'Too many wrong codes. Sign in with your email and password.';

// A drag opens when it went up more than a quarter of the window, or more
// than 40 px faster than 0.6 px per ms.
export function swipeOpens({ up, ms, height }) {
  if (up > height / 4) return true;
  return up > 40 && ms > 0 && up / ms > 0.6;
}

// Wheel distances add up while the form is closed; below -120 the screen opens.
export function createWheelGate() {
  let sum = 0;
  return (deltaY) => {
    sum += deltaY;
    if (sum < -120) {
      sum = 0;
      return true;
    }
    return false;
  };
}

// Any key but the Windows key and Tab opens the closed lock screen, once per press.
export function keyOpens(event) {
  if (event.repeat) return false;
  return !['Meta', 'OS', 'Tab'].includes(event.key);
}

// login_done against the time limit; the timer is cleared either way.
export function raceLoginDone(loginDone, timers = globalThis) {
  let timer;
  const limit = new Promise((_, reject) => {
    timer = timers.setTimeout(() => reject(new Error(k_too_slow)), k_login_done_limit_ms);
  });
  return Promise.race([Promise.resolve().then(loginDone), limit]).finally(() => timers.clearTimeout(timer));
}

export function clockText(date, use24h) {
  const m = String(date.getMinutes()).padStart(2, '0');
  if (use24h) return `${String(date.getHours()).padStart(2, '0')}:${m}`;
  const h = date.getHours() % 12 || 12;
  return `${String(h).padStart(2, '0')}:${m}`;
}

export function lockMessage(profile, notice) {
  if (profile?.cooldown > 0) return `Too many tries. Wait ${profile.cooldown} s.`;
  return notice || '';
}

export function localSetupProblem({ name, withPassword, password, repeat }) {
  if (!String(name ?? '').trim()) return 'Please enter your name.';
  if (withPassword) {
    if ([...String(password ?? '')].length < 4) return 'Passwords need at least 4 characters.';
    if (password !== repeat) return "The two passwords don't match.";
  }
  return '';
}

// The login card shows at most this many characters of a message: a longer one (an error text
// from outside) is cut with an ellipsis, so the card keeps its size.
export const k_message_chars = 240;

export function clipMessage(text, max = k_message_chars) {
  const chars = Array.from(String(text ?? ''));
  return chars.length <= max ? chars.join('') : `${chars.slice(0, max - 1).join('').trimEnd()}…`;
}
