// What every login screen shares: the moon of its heading and the way out,
// which hands over to the shell or tells the window it failed.

import { useLayoutEffect } from 'preact/hooks';
import { api, errorText } from '../../lib/api.js';
import { Icon } from '../../lib/icons.js';
import { playSound } from '../../lib/sounds.js';
import { clipMessage, raceLoginDone } from '../loginModel.js';

export const k_failed_event = 'vyre-login-failed';

// The shell starts while the screen slides away, not after: the login window stays until the
// shell is up either way. The sound comes after the call is on its way, as the first sound of a
// page opens its audio output, which holds the page's thread for a moment.
export function finishLogin(stage, after) {
  stage?.classList.add('leaving');
  raceLoginDone(() => api.loginDone()).then(
    () => after?.(),
    (e) => {
      stage?.classList.remove('leaving');
      window.dispatchEvent(new CustomEvent(k_failed_event, { detail: errorText(e) }));
    },
  );
  playSound('signin');
}

// Puts the keyboard in the first field of a screen's form as it comes, and again whenever `step`
// changes, so that typing at once goes there: the autofocus attribute counts only for the first
// field a page ever shows, not for a screen drawn later or a card switched in place. It runs in
// the same task that puts the screen in the page, so no key typed as the screen comes can land
// between the two, on a field that is gone.
export function useFirstField(form, step) {
  useLayoutEffect(() => {
    const field = form.current?.querySelector('input:not([type=hidden]):not(:disabled)');
    if (field && document.activeElement !== field) field.focus();
  }, [step]);
}

export function Moon() {
  return (
    <span class="login-moon">
      <Icon name="moon" size={22} />
    </span>
  );
}

// The card's status line: long texts cut with an ellipsis.
export function LoginMessage({ text }) {
  return (
    <div class="login-message" role="status">
      {clipMessage(text)}
    </div>
  );
}
