// The online account's unlock code: choosing one after signing in, and
// typing it at each start.

import { useEffect, useRef, useState } from 'preact/hooks';
import { api, errorText } from '../../lib/api.js';
import { Icon } from '../../lib/icons.js';
import { LeftColumn, PowerButton, RightColumn } from '../LoginPanels.jsx';
import { codeDigits, newCodeProblem, wrongCodeText } from '../loginModel.js';
import { prepareSound } from '../../lib/sounds.js';
import { Moon, finishLogin, LoginMessage, useFirstField } from './common.jsx';

// A code being typed ends in the sign-in sound: its audio output opens now, while the user types,
// as its first opening holds the page (and the shell's own thread) for a moment that would
// otherwise fall between the code and the shell's start.
function typed(set, e) {
  set(codeDigits(e.currentTarget.value));
  prepareSound('signin');
}

export function ChooseCode({ notice, onReset }) {
  const stage = useRef(null);
  const form = useRef(null);
  useFirstField(form, 'choose');
  const [code, setCode] = useState('');
  const [repeat, setRepeat] = useState('');
  const [message, setMessage] = useState(notice || '');
  const [busy, setBusy] = useState(false);
  const submit = (e) => {
    e.preventDefault();
    const problem = newCodeProblem(code, repeat);
    if (problem) {
      setMessage(problem);
      return;
    }
    setBusy(true);
    setMessage('');
    api.accountSetPin(code).then(
      () => finishLogin(stage.current),
      (err) => {
        setMessage(errorText(err));
        setBusy(false);
      },
    );
  };
  const signOut = () => api.accountSignOut().then(onReset, onReset);
  return (
    <div class="login-stage" ref={stage}>
      <form ref={form} class="login-card login-main" onSubmit={submit}>
        <h1>
          <Moon /> Choose an unlock code
        </h1>
        <p class="login-sub">Pick a 4–10 digit code. You'll type this each time Vyreshell starts, instead of your email and password.</p>
        <fieldset disabled={busy}>
          <label>
            Code
            <input type="password" name="code" inputMode="numeric" autofocus value={code} onInput={(e) => typed(setCode, e)} />
          </label>
          <label>
            Repeat code
            <input type="password" name="repeat" inputMode="numeric" value={repeat} onInput={(e) => typed(setRepeat, e)} />
          </label>
          <LoginMessage text={message} />
          <div class="login-buttons">
            <button type="button" class="login-secondary" onClick={signOut}>
              Sign out
            </button>
            <button type="submit" class="login-primary">
              Set code &amp; continue
            </button>
          </div>
        </fieldset>
      </form>
    </div>
  );
}

export function EnterCode({ account, notice, onReset, onTooMany }) {
  const stage = useRef(null);
  const input = useRef(null);
  const [digits, setDigits] = useState('');
  const [state, setState] = useState('idle');
  const [message, setMessage] = useState(notice || '');
  const [layout, setLayout] = useState('');
  const [battery, setBattery] = useState(null);
  const [picture, setPicture] = useState(account.avatarUrl || '');
  useEffect(() => {
    let live = true;
    api.keyboardLayout().then((l) => live && setLayout(String(l || '').slice(0, 2).toUpperCase()), () => {});
    api.statsNow().then((s) => live && s?.battery != null && setBattery(Math.round(s.battery)), () => {});
    if (!account.avatarUrl)
      api.controlState().then((c) => live && c?.avatar && setPicture(c.avatar), () => {});
    const refocus = () => input.current?.focus();
    const keeper = setInterval(() => {
      if (document.activeElement !== input.current) refocus();
    }, 800);
    window.addEventListener('pointerup', refocus);
    return () => {
      live = false;
      clearInterval(keeper);
      window.removeEventListener('pointerup', refocus);
    };
  }, []);
  const submit = () => {
    if (digits.length < 4 || state !== 'idle') return;
    setState('checking');
    setMessage('');
    api.accountVerifyPin(digits).then(
      (right) => {
        if (right) {
          setState('right');
          setTimeout(() => finishLogin(stage.current), 420);
          return;
        }
        api.accountState().then(
          (s) => s,
          () => null,
        ).then((s) => {
          if (s && s.signedIn === false) {
            onTooMany();
            return;
          }
          setMessage(wrongCodeText(s?.pinTriesLeft));
          setState('wrong');
          setTimeout(() => {
            setDigits('');
            setState('idle');
          }, 650);
        });
      },
      (err) => {
        setMessage(errorText(err));
        setState('idle');
      },
    );
  };
  useEffect(() => {
    const onKey = (e) => {
      if (e.key === 'Enter' && !(e.target instanceof HTMLInputElement)) submit();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  });
  return (
    <div class="login-stage" ref={stage}>
      <div class="login-panel">
        <LeftColumn />
        <div class="login-card login-centre">
          <div class={`login-avatar ring-${state}`}>
            {picture ? <img src={picture} alt="" /> : <Icon name="user" size={48} />}
          </div>
          <div class="login-who">
            <span class="login-who-name" title={account.displayName || undefined}>
              {account.displayName || 'Welcome back'}
            </span>
            {' · Enter PIN'}
          </div>
          <form
            class={`login-code ${state}`}
            onSubmit={(e) => {
              e.preventDefault();
              submit();
            }}
          >
            <Icon name="lock" size={16} />
            <span class="login-dots">
              {digits.length === 0 && state === 'idle' && <span class="login-placeholder">Type your code</span>}
              {Array.from(digits).map(() => (
                <span class="login-dot" />
              ))}
              {state === 'idle' && <span class="login-caret" />}
            </span>
            <input
              ref={input}
              class="login-code-input"
              type="password"
              inputMode="numeric"
              aria-label="Unlock code"
              autofocus
              value={digits}
              disabled={state === 'checking' || state === 'right'}
              onInput={(e) => {
                if (state !== 'idle') {
                  e.currentTarget.value = digits;
                  return;
                }
                setMessage('');
                typed(setDigits, e);
              }}
            />
            <button type="submit" class="login-go" title="Unlock (Enter)" disabled={digits.length < 4 || state !== 'idle'}>
              <Icon name="chevronUp" size={16} />
            </button>
          </form>
          <LoginMessage text={message} />
          <div class="login-chips">
            {layout && <span class="login-chip">{layout}</span>}
            {battery != null && <span class="login-chip">{battery}%</span>}
            <button type="button" class="login-chip login-link" onClick={() => api.accountSignOut().then(onReset, onReset)}>
              Forgot code?
            </button>
          </div>
        </div>
        <RightColumn />
      </div>
      <PowerButton />
    </div>
  );
}
