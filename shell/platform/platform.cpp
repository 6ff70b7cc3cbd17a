/*
 * Turns process ids into executable names, reads single registry values and opens targets through
 * the Windows shell. Both name lookups share one helper that asks the system for the image path
 * and keeps its last component; one lower-cases the result for comparisons, the other keeps the
 * case. Failures come back as an empty optional, an empty set or false, without a reason.
 */
#include <algorithm>
#include <set>

#include "base/utf.h"
#include "shell/platform/platform.h"
#include "win/processes.h"
#include "win/registry.h"
#include "win/shell.h"

namespace shell::platform {

namespace {

// The last component of the process's image path, as the system spells it.
std::optional<std::string> image_file_name(uint32_t pid) {
    // Limited query access is enough for the image path, and Windows grants it for more processes
    // than full query access.
    auto p = win::open_process(pid, win::k_process_query_limited_information);
    if (!p)
        return std::nullopt;
    auto path = win::query_full_image_name(*p, 512);
    if (!path)
        return std::nullopt;
    auto slash = path->rfind('\\');
    return slash == std::string::npos ? *path : path->substr(slash + 1);
}

}  // namespace

// The match is exact, so pass the name lower-cased, as process_exe_name gives it; "VyreShell.exe"
// would not be found.
bool is_own_program_image(std::string_view lower_name) {
    return std::find(k_own_program_images.begin(), k_own_program_images.end(), lower_name) !=
           k_own_program_images.end();
}

std::optional<std::string> process_exe_name(uint32_t pid) {
    auto name = image_file_name(pid);
    if (!name)
        return std::nullopt;
    return base::to_lower(*name);
}

std::set<std::string> running_exe_names() {
    std::set<std::string> out;
    auto ids = win::enum_processes(4096);
    if (!ids)
        return out;
    // Case kept: callers compare names exactly.
    for (auto id : *ids) {
        // A process that can't be opened, or has ended since the listing, is left out; several
        // instances of one program give one name.
        if (auto n = image_file_name(id))
            out.insert(*n);
    }
    return out;
}

std::optional<std::string> reg_get_string(uintptr_t root, std::string_view subkey,
                                          std::string_view value) {
    auto v = win::reg_get_value(static_cast<win::RegRoot>(root), std::string(subkey),
                                std::string(value), win::k_rrf_rt_reg_sz, 2048);
    if (!v || v->type != win::k_reg_sz)
        return std::nullopt;
    // A lone surrogate of the stored string becomes U+FFFD, so the text is valid Unicode.
    std::string t =
        base::is_valid_utf8(v->text) ? v->text : base::utf16_to_utf8(base::wtf8_to_utf16(v->text));
    // Stored strings may carry extra terminating nulls, which would make equal texts compare as
    // different.
    while (!t.empty() && t.back() == '\0')
        t.pop_back();
    return t;
}

std::optional<uint32_t> reg_get_dword(uintptr_t root, std::string_view subkey,
                                      std::string_view value) {
    auto v = win::reg_get_value(static_cast<win::RegRoot>(root), std::string(subkey),
                                std::string(value), win::k_rrf_rt_reg_dword);
    if (!v || v->type != win::k_reg_dword)
        return std::nullopt;
    return static_cast<uint32_t>(v->number);
}

bool shell_open(std::string_view target, std::optional<std::string_view> parameters) {
    std::optional<std::string> params;
    if (parameters)
        params = std::string(*parameters);
    // ShellExecute reports success as a value above 32; lower values are error codes.
    return win::shell_execute("open", std::string(target), params, std::nullopt,
                              win::k_sw_shownormal) > 32;
}

}  // namespace shell::platform
