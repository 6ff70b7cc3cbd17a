#pragma once
// The text forms of the stored account session and the local login profile.
#include <optional>
#include <string>
#include <string_view>

#include "shell/account/account.h"
#include "shell/account/account_session.h"

namespace shell::account {

// The compact JSON of the record, and its strict reading (missing keys take their defaults).
std::string account_json(const AccountState& state);
std::optional<AccountState> parse_account_json(std::string_view text);

Profile default_profile();
// The pretty JSON of profile.json, and its strict reading after any leading byte-order marks.
std::string profile_json(const Profile& profile);
std::optional<Profile> parse_profile_json(std::string_view text);

}  // namespace shell::account
