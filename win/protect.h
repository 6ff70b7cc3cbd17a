#pragma once
// Current-user data protection (CryptProtectData / CryptUnprotectData, no prompt, no user
// interface): only the same user on the same machine gets the bytes back, and only with the same
// optional entropy.
#include <string>
#include <string_view>

#include "base/result.h"

namespace win {

// The protected blob of plain. Failures give the system's message for the error.
base::Result<std::string> protect_data(std::string_view plain, std::string_view entropy);
// The bytes back; a blob of another user or machine, other entropy or a changed byte fails.
base::Result<std::string> unprotect_data(std::string_view blob, std::string_view entropy);

}  // namespace win
