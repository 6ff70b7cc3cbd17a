#include "shell/account/account.h"

#include "base/unbuilt.h"
#include "shell/settings/store.h"

namespace shell::account {

bool terms_accepted() {
    return settings::load_settings().termsAccepted == k_terms_version;
}
base::Result<bool> launch_pending_update() {
    return base::not_available_yet("The updater");
}
base::Result<std::filesystem::path> vyrebrowser_exe_path() {
    return base::not_available_yet("The companion browser's path");
}
base::Status update_watch_thread() {
    return base::not_available_yet("The update watcher");
}
base::Status vyrebrowser_update_thread() {
    return base::not_available_yet("The companion browser's updater");
}

}  // namespace shell::account
