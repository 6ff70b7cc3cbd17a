#pragma once
// The online account, the local login profile and the updater.
#include "base/result.h"

namespace shell::account {

base::Result<bool> terms_accepted();
base::Result<bool> account_session_ok();
base::Result<bool> pin_unlock_pending();
// True when a downloaded setup program was started and the shell should end.
base::Result<bool> launch_pending_update();

}  // namespace shell::account
