// The login window: terms, the online account's sign-in and unlock code, and
// the local lock profile when the account can't be reached. Every screen
// ends with login_done, which checks again and starts the shell.

import { useEffect, useState } from 'preact/hooks';
import { api } from '../lib/api.js';
import { takeEarly } from '../lib/early.js';
import { useSettings } from '../lib/useSettings.js';
import { chooseScreen, k_default_account, k_too_many_codes } from './loginModel.js';
import { ChooseCode, EnterCode } from './login/Codes.jsx';
import { LocalLock } from './login/LocalLock.jsx';
import { LocalSetup } from './login/LocalSetup.jsx';
import { SignIn } from './login/SignIn.jsx';
import { Terms } from './login/Terms.jsx';
import { k_failed_event } from './login/common.jsx';

// The answers the entry script asked while this view loaded, each as its own ask would have
// left it; null when they were not asked (or were taken by an earlier mount).
function earlyState() {
  const profile = takeEarly('profile');
  const terms = takeEarly('terms');
  const account = takeEarly('account');
  if (!profile || !terms || !account) return null;
  return {
    profile: profile.ok ? profile.value : undefined,
    terms: terms.ok ? terms.value : true,
    account: account.ok ? account.value : k_default_account,
  };
}

export default function Login() {
  const settings = useSettings();
  const [early] = useState(earlyState);
  const [profile, setProfile] = useState(early?.profile);
  const [terms, setTerms] = useState(early?.terms);
  const [account, setAccount] = useState(early?.account);
  const [notice, setNotice] = useState('');
  const [generation, setGeneration] = useState(0);
  const loadAccount = () => api.accountState().then(setAccount, () => setAccount(k_default_account));
  const loadAll = () => {
    api.profile().then(setProfile, () => {});
    api.termsState().then(setTerms, () => setTerms(true));
    loadAccount();
  };
  useEffect(() => {
    if (!early) loadAll();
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
