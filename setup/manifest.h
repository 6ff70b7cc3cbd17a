#pragma once
// The setup program's generated configuration: identity, page security policy, the one window's
// permissions and the embedded page.
#include <string>
#include <string_view>

#include "framework/context.h"

namespace setup::manifest {

inline constexpr std::string_view k_product_name = "Vyreshell Setup";
inline constexpr std::string_view k_version = "1.0.0";
inline constexpr std::string_view k_identifier = "dev.vyre.setup";
inline constexpr std::string_view k_package_name = "vyresetup";
inline constexpr std::string_view k_description = "Vyreshell Setup: installs and updates Vyreshell";
inline constexpr std::string_view k_scheme = "vyresetup";
inline constexpr std::string_view k_window_label = "setup";

std::string content_security_policy();
fw::PermissionTable permission_table();
// Built once at start, before the window exists.
fw::AppContext generated_context();

}  // namespace setup::manifest
