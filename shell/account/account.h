#pragma once
// The online account, the local login profile, the accepted terms and the updaters.
//
// Threads: the account, profile and terms functions may be called from any thread (the profile's
// writers share one lock); register_account_owners and register_account run once at the shell's
// assembly, before the event loop.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/needed.h"
#include "base/result.h"

namespace fw {
class App;
}

namespace shell::account {

// The terms version the user accepts in the login window; stored in termsAccepted.
inline constexpr std::string_view k_terms_version = "2026-11-16.3";

// True when the stored settings hold exactly the current terms version.
bool terms_accepted();
base::Result<bool> account_session_ok();
base::Result<bool> pin_unlock_pending();
// True when a downloaded setup program was started and the shell should end.
base::Result<bool> launch_pending_update();

// The local login profile (profile.json), in the order of its file's keys.
struct Profile {
    std::string name;
    std::string mode = "none";
    std::string hash;
    uint32_t lastGreeting = 1;
    bool showLogin = true;
    bool looksShown = false;
    uint32_t failed = 0;
    int64_t lockedUntil = 0;
};
// None when there is no profile.json or it can't be read.
base::Result<std::optional<Profile>> load_profile();
base::Status save_profile(const Profile& profile);
// Reads, changes and writes profile.json under the one lock every writer of this process takes.
// No profile: "no profile yet". change answers an error to leave the file as it is.
base::Status update_profile(const std::function<base::Status(Profile&)>& change);

// The scheme, host and port of the account service the shell talks to (its pictures' origin).
std::string account_origin();

// The signed-in account's picture address and display name; empty when signed out.
std::string account_picture();
std::string account_name();

// Registers the owners of the account, profile and login commands.
base::Status register_account_owners();

// What the account reaches of the rest of the shell: quitting it for an update. (The app lists
// hear of the companion browser's installed apps through events::installed_apps_changed.)
struct Wiring {
    base::Needed<void (*)(fw::App& app, int code)> quit;
};
// The account's one registration: the account's, the updates' and the companion browser's owners.
base::Status register_account(const Wiring& wiring);

// The companion browser's executable (not checked for existence).
base::Result<std::filesystem::path> vyrebrowser_exe_path();

}  // namespace shell::account
