#include "shell/account/account.h"

#include "base/unbuilt.h"
#include "shell/settings/store.h"

namespace shell::account {

bool terms_accepted() {
    return settings::load_settings().termsAccepted == k_terms_version;
}
base::Result<bool> account_session_ok() {
    return base::not_available_yet("The account");
}
base::Result<bool> pin_unlock_pending() {
    return base::not_available_yet("The login profile");
}
base::Result<std::optional<Profile>> load_profile() {
    return base::not_available_yet("The login profile");
}
base::Status save_profile(const Profile&) {
    return base::not_available_yet("The login profile");
}

}  // namespace shell::account
