#pragma once
// The online account, the local login profile, the accepted terms and the updaters.
#include <filesystem>
#include <optional>
#include <string_view>

#include "base/result.h"

namespace shell::account {

// The terms version the user accepts in the login window; stored in termsAccepted.
inline constexpr std::string_view k_terms_version = "2026-11-16.3";

// True when the stored settings hold exactly the current terms version.
bool terms_accepted();
base::Result<bool> account_session_ok();
base::Result<bool> pin_unlock_pending();
// True when a downloaded setup program was started and the shell should end.
base::Result<bool> launch_pending_update();

// The local login profile (profile.json); only the members the shell core reads and writes.
struct Profile {
    bool showLogin = false;
    bool looksShown = false;
};
// None when there is no profile.json.
base::Result<std::optional<Profile>> load_profile();
base::Status save_profile(const Profile& profile);

// The companion browser's executable (not checked for existence).
base::Result<std::filesystem::path> vyrebrowser_exe_path();

}  // namespace shell::account
