// The login window: terms, the online account's sign-in and unlock code, and
// the local lock profile when the account can't be reached. Every screen
// ends with login_done, which checks again and starts the shell.

import { useEffect, useRef, useState } from 'preact/hooks';
import { api, errorText } from '../lib/api.js';
import { Icon } from '../lib/icons.js';
import { playSound } from '../lib/sounds.js';
import { termsDate, termsParagraphs } from '../lib/terms.js';
import { useSettings } from '../lib/useSettings.js';
import { LeftColumn, MediaCard, PowerButton, RightColumn, StatTiles, WeatherCard, useStats, useWeather } from './LoginPanels.jsx';
import {
  chooseScreen,
  clockText,
  codeDigits,
  createWheelGate,
  keyOpens,
  k_default_account,
  k_leave_delay_ms,
  k_too_many_codes,
  localSetupProblem,
  lockMessage,
  newCodeProblem,
  raceLoginDone,
  swipeOpens,
  wrongCodeText,
} from './loginModel.js';

const k_failed_event = 'vyre-login-failed';

function finishLogin(stage, after) {
  stage?.classList.add('leaving');
  playSound('signin');
  setTimeout(() => {
    raceLoginDone(() => api.loginDone()).then(
      () => after?.(),
      (e) => {
        stage?.classList.remove('leaving');
        window.dispatchEvent(new CustomEvent(k_failed_event, { detail: errorText(e) }));
      },
    );
  }, k_leave_delay_ms);
}

function Moon() {
  return (
    <span class="login-moon">
      <Icon name="moon" size={22} />
    </span>
  );
}

function Terms({ onAccepted }) {
  const [busy, setBusy] = useState(false);
  const accept = () => {
    setBusy(true);
    api.termsAccept().then(onAccepted, () => setBusy(false));
  };
  return (
    <div class="login-stage">
      <div class="login-card login-main login-terms">
        <h1>
          <Moon /> Terms &amp; Conditions
        </h1>
        <p class="login-sub">Please read and accept these before using Vyreshell. Last updated {termsDate}.</p>
        <div class="login-terms-box">
          {termsParagraphs.map((p) => (
            <section>
              <b>{p.heading}</b>
              <p>{p.body}</p>
            </section>
          ))}
        </div>
        <div class="login-buttons">
          <button type="button" class="login-secondary" disabled={busy} onClick={() => api.quit().catch(() => {})}>
            Decline &amp; quit
          </button>
          <button type="button" class="login-primary" disabled={busy} onClick={accept}>
            I accept
          </button>
        </div>
      </div>
    </div>
  );
}

const k_headings = {
  signIn: 'Sign in to Vyreshell',
  create: 'Create your account',
  forgot: 'Reset your password',
  reset: 'Enter your code',
};
const k_submit = { signIn: 'Sign in', create: 'Create account', forgot: 'Email me a code', reset: 'Set password' };

function SignIn({ notice, onSignedIn }) {
  const [mode, setMode] = useState('signIn');
  const [email, setEmail] = useState('');
  const [name, setName] = useState('');
  const [code, setCode] = useState('');
  const [password, setPassword] = useState('');
  const [message, setMessage] = useState(notice || '');
  const [busy, setBusy] = useState(false);
  const switchTo = (next) => {
    setMode(next);
    setMessage('');
  };
  const submit = (e) => {
    e.preventDefault();
    if (busy) return;
    setBusy(true);
    setMessage('');
    const mail = email.trim();
    const fail = (err) => {
      setMessage(errorText(err));
      setBusy(false);
    };
    if (mode === 'signIn') api.accountSignIn(mail, password).then(onSignedIn, fail);
    else if (mode === 'create') api.accountSignUp(mail, password, name.trim()).then(onSignedIn, fail);
    else if (mode === 'forgot')
      api.accountRecover(mail).then(() => {
        setBusy(false);
        // The reset asks for a new password: the one tried for signing in is no starting point.
        setPassword('');
        setMode('reset');
        setMessage("We've emailed you a code. Enter it below with a new password.");
      }, fail);
    else api.accountReset(mail, code.trim(), password).then(onSignedIn, fail);
  };
  return (
    <div class="login-stage">
      <form class="login-card login-main login-signin" onSubmit={submit}>
        <h1>
          <Moon /> {k_headings[mode]}
        </h1>
        <p class="login-sub">
          {mode === 'reset'
            ? 'Check your email for a code, then set a new password.'
            : 'Your Vyreshell account also works on the website.'}
        </p>
        <fieldset disabled={busy}>
          {mode !== 'reset' && (
            <label>
              Email
              <input type="email" name="email" autofocus spellcheck={false} value={email} onInput={(e) => setEmail(e.currentTarget.value)} />
            </label>
          )}
          {mode === 'create' && (
            <label>
              Display name
              <input name="name" maxLength={40} value={name} onInput={(e) => setName(e.currentTarget.value)} />
            </label>
          )}
          {mode === 'reset' && (
            <label>
              Code from your email
              <input name="code" inputMode="numeric" autofocus value={code} onInput={(e) => setCode(e.currentTarget.value)} />
            </label>
          )}
          {mode !== 'forgot' && (
            <label>
              {mode === 'reset' ? 'New password' : 'Password'}
              <input type="password" name="password" value={password} onInput={(e) => setPassword(e.currentTarget.value)} />
            </label>
          )}
          <div class="login-message" role="status">
            {message}
          </div>
          <div class="login-buttons">
            <button type="button" class="login-secondary" onClick={() => switchTo(mode === 'signIn' ? 'create' : 'signIn')}>
              {mode === 'signIn' ? 'Create account' : 'Back to sign in'}
            </button>
            <button type="submit" class="login-primary">
              {busy ? '…' : k_submit[mode]}
            </button>
          </div>
          {mode === 'signIn' && (
            <button type="button" class="login-link" onClick={() => switchTo('forgot')}>
              Forgot your password?
            </button>
          )}
        </fieldset>
      </form>
    </div>
  );
}

function ChooseCode({ notice, onReset }) {
  const stage = useRef(null);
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
      <form class="login-card login-main" onSubmit={submit}>
        <h1>
          <Moon /> Choose an unlock code
        </h1>
        <p class="login-sub">Pick a 4–10 digit code. You'll type this each time Vyreshell starts, instead of your email and password.</p>
        <fieldset disabled={busy}>
          <label>
            Code
            <input type="password" name="code" inputMode="numeric" autofocus value={code} onInput={(e) => setCode(codeDigits(e.currentTarget.value))} />
          </label>
          <label>
            Repeat code
            <input type="password" name="repeat" inputMode="numeric" value={repeat} onInput={(e) => setRepeat(codeDigits(e.currentTarget.value))} />
          </label>
          <div class="login-message" role="status">
            {message}
          </div>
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

function EnterCode({ account, notice, onReset, onTooMany }) {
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
                setDigits(codeDigits(e.currentTarget.value));
              }}
            />
            <button type="submit" class="login-go" title="Unlock (Enter)" disabled={digits.length < 4 || state !== 'idle'}>
              <Icon name="chevronUp" size={16} />
            </button>
          </form>
          <div class="login-message" role="status">
            {message}
          </div>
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

function LocalSetup({ onDone }) {
  const stage = useRef(null);
  const [name, setName] = useState('');
  const [withPassword, setWithPassword] = useState(false);
  const [password, setPassword] = useState('');
  const [repeat, setRepeat] = useState('');
  const [autostart, setAutostart] = useState(false);
  const [message, setMessage] = useState('');
  const [greeting, setGreeting] = useState('');
  const go = async () => {
    setMessage('');
    const problem = localSetupProblem({ name, withPassword, password, repeat });
    if (problem) {
      setMessage(problem);
      return;
    }
    try {
      await api.profileSetup(name, withPassword ? password : null);
      if (autostart) {
        const s = await api.getSettings();
        await api.saveSettings({ ...s, startWithWindows: true });
      }
      const view = await api.profile();
      setGreeting(view?.greeting || '');
      setTimeout(() => {
        finishLogin(stage.current);
        onDone(view);
      }, 1100);
    } catch (e) {
      setMessage(errorText(e));
    }
  };
  return (
    <div class="login-stage" ref={stage}>
      {greeting ? (
        <div class="login-greeting">{greeting}</div>
      ) : (
        <div class="login-card login-main">
          <h1>
            <Moon /> Welcome to Vyreshell
          </h1>
          <label>
            What should Vyreshell call you?
            <input placeholder="Your name" maxLength={32} autofocus value={name} onInput={(e) => setName(e.currentTarget.value)} />
          </label>
          <div class="login-choices">
            <button type="button" class={`login-choice${withPassword ? '' : ' chosen'}`} onClick={() => setWithPassword(false)}>
              <b>No password</b>
              <span>Swipe up or press a key to open Vyreshell</span>
            </button>
            <button type="button" class={`login-choice${withPassword ? ' chosen' : ''}`} onClick={() => setWithPassword(true)}>
              <b>Password</b>
              <span>Ask for a password every time Vyreshell starts</span>
            </button>
          </div>
          {withPassword && (
            <>
              <label>
                Password
                <input type="password" value={password} onInput={(e) => setPassword(e.currentTarget.value)} />
              </label>
              <label>
                Repeat password
                <input type="password" value={repeat} onInput={(e) => setRepeat(e.currentTarget.value)} />
              </label>
            </>
          )}
          <label class="login-check">
            <input type="checkbox" checked={autostart} onChange={(e) => setAutostart(e.currentTarget.checked)} />
            Start Vyreshell with Windows (you can change this in Settings → Windows &amp; tiling → Startup)
          </label>
          <p class="login-note">
            This is a lock for Vyreshell, not for Windows: Windows keeps working normally until you sign in here. Change any of this later in Settings → Account.
          </p>
          <div class="login-message" role="status">
            {message}
          </div>
          <div class="login-buttons">
            <button type="button" class="login-secondary" onClick={() => api.loginDismiss().catch(() => {})}>
              Later
            </button>
            <button type="button" class="login-primary" onClick={go}>
              Continue
            </button>
          </div>
        </div>
      )}
    </div>
  );
}

function useClock(use24h) {
  const [now, setNow] = useState(new Date());
  useEffect(() => {
    let timer;
    const next = () => {
      const d = new Date();
      timer = setTimeout(() => {
        setNow(new Date());
        next();
      }, 60000 - (d.getSeconds() * 1000 + d.getMilliseconds()));
    };
    next();
    return () => clearTimeout(timer);
  }, []);
  return clockText(now, use24h);
}

function LocalLock({ profile, settings, notice }) {
  const stage = useRef(null);
  const field = useRef(null);
  const [formOpen, setFormOpen] = useState(false);
  const [password, setPassword] = useState('');
  const [busy, setBusy] = useState(false);
  const [shake, setShake] = useState(false);
  const [message, setMessage] = useState(lockMessage(profile, notice));
  const [drag, setDrag] = useState(0);
  const time = useClock(settings?.bar?.clock24h ?? true);
  const dashboard = settings?.loginLayout === 'dashboard';
  const date = new Date().toLocaleDateString(undefined, { weekday: 'long', day: 'numeric', month: 'long' });
  const busyRef = useRef(false);
  busyRef.current = busy;
  const openScreen = () => {
    if (busyRef.current) return;
    if (profile.mode === 'password') {
      setFormOpen(true);
      setTimeout(() => field.current?.focus(), 30);
      return;
    }
    setBusy(true);
    api.loginUnlock(null).then(
      (ok) => {
        if (ok) finishLogin(stage.current);
        else setBusy(false);
      },
      (e) => {
        setMessage(errorText(e));
        setBusy(false);
      },
    );
  };
  const formRef = useRef(formOpen);
  formRef.current = formOpen;
  useEffect(() => {
    const wheel = createWheelGate();
    const onKey = (e) => {
      if (e.key === 'Escape') {
        if (formRef.current) {
          setFormOpen(false);
          setPassword('');
        } else api.loginDismiss().catch(() => {});
        return;
      }
      if (!formRef.current && keyOpens(e)) {
        e.preventDefault();
        openScreen();
      }
    };
    const onWheel = (e) => {
      if (!formRef.current && wheel(e.deltaY)) openScreen();
    };
    window.addEventListener('keydown', onKey);
    window.addEventListener('wheel', onWheel);
    return () => {
      window.removeEventListener('keydown', onKey);
      window.removeEventListener('wheel', onWheel);
    };
  }, []);
  const start = useRef(null);
  const onPointerDown = (e) => {
    if (formOpen || e.target.closest('button, input, a')) return;
    e.currentTarget.setPointerCapture?.(e.pointerId);
    start.current = { y: e.clientY, t: e.timeStamp };
  };
  const onPointerMove = (e) => {
    if (!start.current) return;
    setDrag(Math.max(0, start.current.y - e.clientY));
  };
  const onPointerUp = (e) => {
    if (!start.current) return;
    const up = Math.max(0, start.current.y - e.clientY);
    const ms = e.timeStamp - start.current.t;
    start.current = null;
    setDrag(0);
    if (swipeOpens({ up, ms, height: window.innerHeight })) openScreen();
  };
  const signIn = (e) => {
    e.preventDefault();
    if (!password || busy) return;
    setBusy(true);
    api.loginUnlock(password).then(
      (ok) => {
        if (ok) {
          setPassword('');
          finishLogin(stage.current);
          return;
        }
        setMessage('Wrong password.');
        setShake(true);
        setTimeout(() => setShake(false), 420);
        setPassword('');
        setBusy(false);
      },
      (err) => {
        setMessage(errorText(err));
        setPassword('');
        setBusy(false);
      },
    );
  };
  const forgot = () => {
    setBusy(true);
    setMessage('Confirm with Windows Hello…');
    api.loginForgot().then(
      (ok) => {
        if (ok) {
          setMessage('Verified. Set a new password in Settings → Account.');
          finishLogin(stage.current, () => api.openSettings('account').catch(() => {}));
        } else {
          setMessage("Windows Hello didn't confirm it.");
          setBusy(false);
        }
      },
      (err) => {
        setMessage(errorText(err));
        setBusy(false);
      },
    );
  };
  const style = drag ? { transform: `translateY(${-drag}px)`, opacity: 1 - drag / window.innerHeight, transition: 'none' } : undefined;
  const clock = (
    <>
      <div class={`login-time${dashboard ? ' small' : ''}`}>{time}</div>
      <div class="login-date">{date}</div>
      <div class="login-greet">{profile.greeting}</div>
    </>
  );
  return (
    <div class="login-lock" onPointerDown={onPointerDown} onPointerMove={onPointerMove} onPointerUp={onPointerUp}>
      <button
        type="button"
        class="login-close"
        title="Close (Esc): Windows stays as it is; sign in later from the tray"
        onClick={() => api.loginDismiss().catch(() => {})}
      >
        <Icon name="close" size={16} />
      </button>
      <div class={`login-stage${dashboard ? ' dashboard' : ''}`} ref={stage} style={style}>
        {dashboard && <DashboardLeft />}
        <div class="login-lock-centre">
          {dashboard && <DashboardPicture />}
          {clock}
          {formOpen ? (
            <form class={`login-password${shake ? ' shake' : ''}`} onSubmit={signIn}>
              <input ref={field} type="password" placeholder="Password" value={password} disabled={busy} onInput={(e) => setPassword(e.currentTarget.value)} />
              <button type="submit" class="login-primary" disabled={!password || busy}>
                Sign in
              </button>
              <button type="button" class="login-link" disabled={busy} onClick={forgot}>
                Forgot password?
              </button>
            </form>
          ) : (
            <div class="login-hint">
              <Icon name="chevronUp" size={16} /> Swipe up or press any key
            </div>
          )}
          <div class="login-message" role="status">
            {message}
          </div>
        </div>
        {dashboard && (
          <div class="login-column">
            <MediaCard bars={false} />
          </div>
        )}
      </div>
    </div>
  );
}

function DashboardLeft() {
  const weather = useWeather();
  const stats = useStats();
  return (
    <div class="login-column">
      <WeatherCard weather={weather} compact />
      <StatTiles stats={stats} dashboard />
    </div>
  );
}

function DashboardPicture() {
  const [picture, setPicture] = useState('');
  useEffect(() => {
    api.controlState().then((c) => c?.avatar && setPicture(c.avatar), () => {});
  }, []);
  return <div class="login-avatar">{picture ? <img src={picture} alt="" /> : <Icon name="user" size={48} />}</div>;
}

export default function Login() {
  const settings = useSettings();
  const [profile, setProfile] = useState(undefined);
  const [terms, setTerms] = useState(undefined);
  const [account, setAccount] = useState(undefined);
  const [notice, setNotice] = useState('');
  const [generation, setGeneration] = useState(0);
  const loadAccount = () => api.accountState().then(setAccount, () => setAccount(k_default_account));
  const loadAll = () => {
    api.profile().then(setProfile, () => {});
    api.termsState().then(setTerms, () => setTerms(true));
    loadAccount();
  };
  useEffect(() => {
    loadAll();
    const failed = (e) => {
      setNotice(e.detail || 'Something went wrong. Please try again.');
      setGeneration((g) => g + 1);
      loadAll();
    };
    window.addEventListener(k_failed_event, failed);
    return () => window.removeEventListener(k_failed_event, failed);
  }, []);
  const ready = settings && profile && terms !== undefined && account;
  if (!ready) return <div class="login-root" />;
  const reset = () => {
    setNotice('');
    loadAccount();
  };
  const screen = chooseScreen({ termsAccepted: terms, account, profile });
  const key = `${screen}-${generation}`;
  let body;
  if (screen === 'terms') body = <Terms onAccepted={() => setTerms(true)} />;
  else if (screen === 'signIn') body = <SignIn key={key} notice={notice} onSignedIn={reset} />;
  else if (screen === 'chooseCode') body = <ChooseCode key={key} notice={notice} onReset={reset} />;
  else if (screen === 'enterCode')
    body = (
      <EnterCode
        key={key}
        account={account}
        notice={notice}
        onReset={reset}
        onTooMany={() => {
          setNotice(k_too_many_codes);
          loadAccount();
        }}
      />
    );
  else if (screen === 'localLock') body = <LocalLock key={key} profile={profile} settings={settings} notice={notice} />;
  else body = <LocalSetup key={key} onDone={setProfile} />;
  return (
    <div class="login-root" data-screen={screen}>
      {body}
    </div>
  );
}
