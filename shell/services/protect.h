#pragma once
// The reverse of the account's protect_secret, for the stored session and the services' keys.
#include <string>
#include <string_view>

#include "base/result.h"

namespace shell::services {

// The optional entropy of every stored secret of the shell; both directions use it.
inline constexpr std::string_view k_protection_entropy = "vyre-secret-store-v1";

// The empty text for the empty text; else standard Base64 (canonical padding), the current
// user's data protection with k_protection_entropy, and UTF-8 text.
base::Result<std::string> unprotect_api_key(std::string_view text);

}  // namespace shell::services
