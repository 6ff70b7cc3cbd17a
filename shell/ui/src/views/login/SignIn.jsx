// The online account's sign-in, with creating an account and resetting a
// forgotten password on the same card.

import { useRef, useState } from 'preact/hooks';
import { api, errorText } from '../../lib/api.js';
import { Moon, LoginMessage, useFirstField } from './common.jsx';

const k_headings = {
  signIn: 'Sign in to Vyreshell',
  create: 'Create your account',
  forgot: 'Reset your password',
  reset: 'Enter your code',
};
const k_submit = { signIn: 'Sign in', create: 'Create account', forgot: 'Email me a code', reset: 'Set password' };

export function SignIn({ notice, onSignedIn }) {
  const [mode, setMode] = useState('signIn');
  const [email, setEmail] = useState('');
  const [name, setName] = useState('');
  const [code, setCode] = useState('');
  const [password, setPassword] = useState('');
  const [message, setMessage] = useState(notice || '');
  const [busy, setBusy] = useState(false);
  const form = useRef(null);
  useFirstField(form, mode);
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
      <form ref={form} class="login-card login-main login-signin" onSubmit={submit}>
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
          <LoginMessage text={message} />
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
