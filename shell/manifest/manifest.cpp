#include "shell/manifest/manifest.h"

#include <algorithm>
#include <charconv>

#include "framework/context.h"
#include "framework/embedded.h"
#include "shell/account/account.h"

namespace shell::manifest {
namespace {

constexpr const char* k_window_patterns[] = {
    "bar",   "control",   "dock",  "fade",     "launcher", "livewall", "login",
    "looks", "optimiser", "osd",   "peek",     "player",   "presets",  "settings",
    "start", "tutorial",  "wgrid", "whatsnew", "widget-*",
};

// Beyond the framework's core default set: the window actions the pages use and the two file
// dialogs (not the dialogs' default set, which would also grant the message dialog).
const std::vector<std::string> k_extra_granted = {
    "window:close",
    "window:minimize",
    "window:hide",
    "window:start_dragging",
    "window:start_resize_dragging",
    "window:set_position",
    "window:set_size",
    "window:set_focus",
    "window:show",
    "window:toggle_maximize",
    "dialog:open",
    "dialog:save",
};

}  // namespace

SemVer parse_version(std::string_view text) {
    SemVer v;
    uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
    size_t i = 0;
    const char* p = text.data();
    const char* end = text.data() + text.size();
    while (p < end && i < 3) {
        auto [next, ec] = std::from_chars(p, end, *parts[i]);
        if (ec != std::errc())
            break;
        ++i;
        p = next;
        if (p < end && *p == '.')
            ++p;
    }
    return v;
}

std::string content_security_policy() {
    // Account pictures come from the configured account service.
    return "default-src 'self' ipc: http://bridge.localhost; "
           "img-src 'self' data: asset: http://files.localhost https://th.wallhaven.cc "
           "https://w.wallhaven.cc https://images.unsplash.com https://plus.unsplash.com "
           "https://firebasestorage.googleapis.com " +
           account::account_origin() +
           "; "
           "media-src 'self' asset: http://files.localhost; "
           "style-src 'self' 'unsafe-inline'; "
           "font-src 'self' data:; "
           "connect-src ipc: http://bridge.localhost";
}

std::vector<std::string> file_scope() {
    return fw::file_scope_with_pictures({"$LOCALDATA/Vyreshell/**", "**/*.mp4", "**/*.webm"});
}

fw::PermissionTable permission_table() {
    return fw::permission_table({std::begin(k_window_patterns), std::end(k_window_patterns)},
                                k_extra_granted);
}

fw::AppContext generated_context(const fw::AssetTable& table) {
    fw::AppContext ctx;
    ctx.identity = {std::string(k_product_name), std::string(k_version), std::string(k_identifier),
                    std::string(k_description), std::string(k_package_name)};
    ctx.scheme = std::string(k_scheme);
    ctx.csp = content_security_policy();
    ctx.file_scope = file_scope();
    ctx.assets = fw::embedded_assets(table);
    ctx.default_icon = fw::load_default_window_icon();
    ctx.permissions = permission_table();
    // The shell's pages run a little script on each event and sample, seconds apart: code that
    // runs that seldom is not worth the optimiser's tens of milliseconds a function, which at idle
    // would be most of what the shell costs. Code that runs hot (an animation, a game) still
    // reaches the optimiser, within a fraction of a second.
    ctx.script_flags = "--interrupt-budget=2097152";
    return ctx;
}

base::Result<fw::AppContext> assemble_on_big_stack(const fw::AssetTable& table) {
    return fw::build_context_on_big_stack([&table] { return generated_context(table); },
                                          "application context assembly failed");
}

}  // namespace shell::manifest
