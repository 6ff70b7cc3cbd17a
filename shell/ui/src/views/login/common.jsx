// What every login screen shares: the moon of its heading and the way out,
// which hands over to the shell or tells the window it failed.

import { api, errorText } from '../../lib/api.js';
import { Icon } from '../../lib/icons.js';
import { playSound } from '../../lib/sounds.js';
import { k_leave_delay_ms, raceLoginDone } from '../loginModel.js';

export const k_failed_event = 'vyre-login-failed';

export function finishLogin(stage, after) {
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

export function Moon() {
  return (
    <span class="login-moon">
      <Icon name="moon" size={22} />
    </span>
  );
}
