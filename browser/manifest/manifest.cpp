#include "browser/manifest/manifest.h"

#include <charconv>
#include <stdexcept>

namespace browser::manifest {
namespace {

// Beyond the framework's core default set: the page's own title bar (close, hide, minimise,
// maximise toggle, drag and resize), full screen, and the open and save dialogs (not the dialogs'
// default set, which would also grant the message box).
const std::vector<std::string> k_extra_granted = {
    "window:close",           "window:hide",           "window:minimize",
    "window:set_fullscreen",  "window:start_dragging", "window:start_resize_dragging",
    "window:toggle_maximize", "dialog:open",           "dialog:save",
};

// Only the browser's own page views; the window "main" and the tab views are named nowhere.
const std::vector<std::string> k_view_patterns = {"pop", "ui"};

bool parse_number(std::string_view part, uint64_t& out) {
    // Leading zeros are refused, as a semantic version asks.
    if (part.empty() || (part.size() > 1 && part.front() == '0')) {
        return false;
    }
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), out);
    return ec == std::errc() && end == part.data() + part.size();
}

}  // namespace

base::Result<SemVer> parse_version(std::string_view text) {
    SemVer v;
    std::string_view core = text;
    if (auto plus = core.find('+'); plus != std::string_view::npos) {
        v.build = std::string(core.substr(plus + 1));
        core = core.substr(0, plus);
        if (v.build.empty()) {
            return base::err("The version \"" + std::string(text) + "\" has empty build metadata.");
        }
    }
    if (auto dash = core.find('-'); dash != std::string_view::npos) {
        v.pre = std::string(core.substr(dash + 1));
        core = core.substr(0, dash);
        if (v.pre.empty()) {
            return base::err("The version \"" + std::string(text) + "\" has an empty pre-release.");
        }
    }
    uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
    for (size_t i = 0; i < 3; ++i) {
        const size_t dot = i < 2 ? core.find('.') : core.size();
        if (dot == std::string_view::npos || !parse_number(core.substr(0, dot), *parts[i])) {
            return base::err("\"" + std::string(text) + "\" is not a version (major.minor.patch).");
        }
        core = i < 2 ? core.substr(dot + 1) : std::string_view();
    }
    return v;
}

// The page's command calls travel over the engine's web channel, which makes no request, so no
// connection at all is needed; local files come from the framework's "asset" scheme.
std::string content_security_policy() {
    return "default-src 'self'; "
           "img-src 'self' data: blob: asset: asset://localhost https: http:; "
           "media-src 'self' asset: asset://localhost; "
           "style-src 'self' 'unsafe-inline'; "
           "font-src 'self' data:; "
           "connect-src 'none'";
}

std::vector<std::string> file_scope() {
    return fw::file_scope_with_pictures({"$LOCALDATA/Vyreshell/**", "$LOCALDATA/Vyrebrowser/**"});
}

fw::PermissionTable permission_table() {
    fw::PermissionTable t = fw::permission_table({}, k_extra_granted);
    t.view_patterns = k_view_patterns;
    return t;
}

fw::AppContext generated_context(const fw::AssetTable& table) {
    fw::AppContext ctx;
    if (auto v = parse_version(k_version); !v) {
        throw std::runtime_error(v.error());
    }
    ctx.identity = {std::string(k_product_name), std::string(k_version), std::string(k_identifier),
                    std::string(k_description), std::string(k_package_name)};
    ctx.scheme = std::string(k_scheme);
    ctx.csp = content_security_policy();
    ctx.file_scope = file_scope();
    ctx.assets = fw::embedded_assets(table);
    ctx.default_icon = fw::load_default_window_icon();
    ctx.permissions = permission_table();
    return ctx;
}

base::Result<fw::AppContext> assemble_on_big_stack(const fw::AssetTable& table) {
    return fw::build_context_on_big_stack([&table] { return generated_context(table); },
                                          "creating the generated application context failed");
}

}  // namespace browser::manifest
