#pragma once
// The shell's generated configuration: identity, page security policy, local-file scope, the
// embedded page assets and the permissions of its windows.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "framework/context.h"
#include "framework/embedded.h"

namespace shell::manifest {

inline constexpr std::string_view k_product_name = "Vyreshell";
inline constexpr std::string_view k_version = "0.3.20";
inline constexpr std::string_view k_identifier = "dev.vyre.shell";
inline constexpr std::string_view k_description =
    "Vyreshell - a tiling-WM style desktop shell and optimiser for Windows 10/11";
inline constexpr std::string_view k_package_name = "vyreshell";
inline constexpr std::string_view k_scheme = "vyre";

struct SemVer {
    uint64_t major = 0, minor = 0, patch = 0;
};
SemVer parse_version(std::string_view text);

// The six directives of the configured policy.
std::string content_security_policy();
// The nine patterns of the asset protocol's scope.
std::vector<std::string> file_scope();
// The window-label patterns and the granted built-in functions.
fw::PermissionTable permission_table();

// Assembles the application context; called once per process on its own thread.
fw::AppContext generated_context(const fw::AssetTable& table);

// Runs generated_context on a thread with an 8 MiB stack and hands the context back.
// A thread that cannot start is an error; an assembly that fails has written one line to the
// standard error stream and ends the process with code 101.
base::Result<fw::AppContext> assemble_on_big_stack(const fw::AssetTable& table);

}  // namespace shell::manifest
