// The local lock: the clock, swiped or keyed away, and the password when
// the profile asks for one; the dashboard layout adds the side panels.

import { useEffect, useRef, useState } from 'preact/hooks';
import { api, errorText } from '../../lib/api.js';
import { Icon } from '../../lib/icons.js';
import { MediaCard, StatTiles, WeatherCard, useStats, useWeather } from '../LoginPanels.jsx';
import { clockText, createWheelGate, keyOpens, lockMessage, swipeOpens } from '../loginModel.js';
import { finishLogin, LoginMessage } from './common.jsx';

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

export function LocalLock({ profile, settings, notice }) {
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
          <LoginMessage text={message} />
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
