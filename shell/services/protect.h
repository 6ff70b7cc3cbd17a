#pragma once
// Secrets at rest: the stored session and the web services' keys, protected for the current user.
#include <string>
#include <string_view>

#include "base/result.h"

namespace shell::services {

// The optional entropy of every stored secret of the shell; both directions use it.
inline constexpr std::string_view k_protection_entropy = "vyre-secret-store-v1";

// The empty text for the empty text; else the current user's data protection with
// k_protection_entropy, in standard Base64.
base::Result<std::string> protect_secret(std::string_view bytes);

// The reverse of protect_secret: the empty text for the empty text; else standard Base64 (canonical
// padding), the current user's data protection with k_protection_entropy, and UTF-8 text.
base::Result<std::string> unprotect_api_key(std::string_view text);

}  // namespace shell::services
