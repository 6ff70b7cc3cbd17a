#include "shell/account/account.h"

#include "base/unbuilt.h"

namespace shell::account {

base::Result<bool> terms_accepted() {
    return base::not_available_yet("The terms state");
}
base::Result<bool> account_session_ok() {
    return base::not_available_yet("The account");
}
base::Result<bool> pin_unlock_pending() {
    return base::not_available_yet("The login profile");
}
base::Result<bool> launch_pending_update() {
    return base::not_available_yet("The updater");
}

}  // namespace shell::account
