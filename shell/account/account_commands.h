#pragma once
// The account's own commands: sign-up, sign-in, recovery, reset, sign-out, deletion, its name,
// picture and unlock code, and its status. Each blocks; the pages reach them on the pool.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace shell::account {

base::Status account_sign_in(std::string_view email, std::string_view password);
base::Status account_sign_up(std::string_view email, std::string_view password,
                             std::string_view name);
base::Status account_recover(std::string_view email);
base::Status account_reset(std::string_view email, std::string_view code,
                           std::string_view password);
base::Status account_sign_out();
base::Status account_delete();

base::Status account_set_display_name(std::string_view name);
// The picture's new public address.
base::Result<std::string> account_set_avatar(const std::string& path);
// The 256 x 256 PNG of a picture file's bytes: filled and cut out of the middle.
base::Result<std::string> avatar_png(std::string_view bytes);
base::Status account_set_pin(std::string_view pin);
bool account_verify_pin(std::string_view pin);

struct AccountStatus {
    bool signedIn = false;
    std::string email;
    std::string displayName;
    std::string avatarUrl;
    bool hasPin = false;
    uint32_t pinTriesLeft = 10;
};
AccountStatus account_status();
// The JSON reply of account_state, in its member order.
std::string account_status_json(const AccountStatus& status);

namespace test_hooks {
// Forgets this process's count of wrong codes and its lock-out, as a new run starts.
void reset_pin_counts();
}  // namespace test_hooks

}  // namespace shell::account
