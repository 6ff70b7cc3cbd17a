#pragma once
// Test controls of the stand-in's data protection.
#include <optional>
#include <string>

namespace win::sim {

// The user whose key protects and unprotects in this process; none: the machine's user.
void set_protection_user(const std::optional<std::string>& user);

}  // namespace win::sim
