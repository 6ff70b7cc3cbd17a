#pragma once
// The browser's generated configuration: identity, page security policy and local-file scope,
// the permissions of its two page views and the embedded page.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "framework/context.h"
#include "framework/embedded.h"

namespace browser::manifest {

inline constexpr std::string_view k_product_name = "Vyrebrowser";
inline constexpr std::string_view k_version = "0.1.6";
inline constexpr std::string_view k_identifier = "dev.vyre.browser";
inline constexpr std::string_view k_description =
    "Vyrebrowser - a WebView2 web browser that matches Vyreshell's looks";
inline constexpr std::string_view k_package_name = "vyrebrowser";
inline constexpr std::string_view k_authors = "Vyre";
inline constexpr std::string_view k_scheme = "vyrebrowser";

struct SemVer {
    uint64_t major = 0, minor = 0, patch = 0;
    std::string pre;    // after "-"
    std::string build;  // after "+"
};
// "major.minor.patch[-pre][+build]"; an error for any other text.
base::Result<SemVer> parse_version(std::string_view text);

// The six directives of the configured policy.
std::string content_security_policy();
// The eight patterns of the local-file protocol's scope.
std::vector<std::string> file_scope();
// The framework functions the page views "ui" and "pop" may call.
fw::PermissionTable permission_table();

// Assembles the application context from the page table; called once per process.
fw::AppContext generated_context(const fw::AssetTable& table);

// Runs generated_context on a thread with an 8 MiB stack and hands the context back. A thread
// that cannot start is an error; an assembly that fails writes one line to the standard error
// stream and ends the process with code 101.
base::Result<fw::AppContext> assemble_on_big_stack(const fw::AssetTable& table);

}  // namespace browser::manifest
