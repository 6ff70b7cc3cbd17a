// The first start without an account: a name, an optional password and
// whether to start with Windows.

import { useRef, useState } from 'preact/hooks';
import { api, errorText } from '../../lib/api.js';
import { localSetupProblem } from '../loginModel.js';
import { Moon, finishLogin, LoginMessage } from './common.jsx';

export function LocalSetup({ onDone }) {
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
          <LoginMessage text={message} />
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
