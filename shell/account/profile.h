#pragma once
// The local login profile (profile.json): a lock for the shell that needs no account.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "shell/account/account.h"
#include "shell/account/records.h"
#include "win/types.h"

namespace shell::account {

std::filesystem::path profile_path();

struct ProfileView {
    bool exists = false;
    std::string name;
    std::string mode = "none";
    std::string greeting;
    bool showLogin = true;
    bool looksShown = false;
    uint64_t cooldown = 0;
};
ProfileView profile_view();
std::string profile_view_json(const ProfileView& view);

base::Result<std::string> validate_profile_name(std::string_view name);
base::Result<std::string> hash_login_password(std::string_view password);

base::Status profile_setup(std::string_view name, const std::optional<std::string>& password);
base::Status profile_set_name(std::string_view name);
base::Status profile_set_password(const std::optional<std::string>& current,
                                  const std::optional<std::string>& next);
base::Result<bool> login_unlock(const std::optional<std::string>& password);
// Windows Hello for the login window; true when it confirmed the user and the password is gone.
base::Result<bool> login_forgot(win::Hwnd login_window);

namespace test_hooks {
// Forgets this run's greeting, as a new run starts.
void reset_greeting();
}  // namespace test_hooks

}  // namespace shell::account
