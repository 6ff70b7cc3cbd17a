#include "setup/manifest.h"

#include <algorithm>
#include <iterator>

#include "setup/ui/assets.h"
#include "shell/manifest/manifest.h"
#include "win/icons.h"

namespace setup::manifest {
namespace {

// The framework's default sets (read-only queries and the event bridge) and the three window
// actions the page's own title bar needs. Nothing resizes, hides or maximises the window.
constexpr const char* k_granted[] = {
    // application
    "app:name",
    "app:version",
    "app:identifier",
    "app:bundle_type",
    "app:framework_version",
    "app:supports_multiple_windows",
    "app:listen",
    "app:unlisten",
    // events
    "event:emit",
    "event:emit_to",
    "event:listen",
    "event:unlisten",
    // images
    "image:from_rgba",
    "image:from_bytes",
    "image:from_path",
    "image:rgba",
    "image:size",
    // menus
    "menu:new",
    "menu:create_default",
    "menu:append",
    "menu:prepend",
    "menu:insert",
    "menu:remove",
    "menu:remove_at",
    "menu:items",
    "menu:get",
    "menu:popup",
    "menu:set_as_app_menu",
    "menu:set_as_window_menu",
    "menu:set_as_windows_menu",
    "menu:set_as_help_menu",
    "menu:text",
    "menu:set_text",
    "menu:is_enabled",
    "menu:set_enabled",
    "menu:set_accelerator",
    "menu:is_checked",
    "menu:set_checked",
    "menu:set_icon",
    // paths
    "path:resolve_directory",
    "path:resolve",
    "path:normalize",
    "path:join",
    "path:dirname",
    "path:extname",
    "path:basename",
    "path:is_absolute",
    // native-object handles
    "resources:close",
    // tray icons
    "tray:new",
    "tray:get_by_id",
    "tray:remove_by_id",
    "tray:set_icon",
    "tray:set_menu",
    "tray:set_tooltip",
    "tray:set_title",
    "tray:set_visible",
    "tray:set_temp_dir_path",
    "tray:set_icon_as_template",
    "tray:set_menu_icon_as_template",
    "tray:set_show_menu_on_left_click",
    // web views
    "webview:get_all_webviews",
    "webview:webview_position",
    "webview:webview_size",
    // windows: queries
    "window:get_all_windows",
    "window:scale_factor",
    "window:inner_position",
    "window:outer_position",
    "window:inner_size",
    "window:outer_size",
    "window:is_fullscreen",
    "window:is_minimized",
    "window:is_maximized",
    "window:is_focused",
    "window:is_decorated",
    "window:is_resizable",
    "window:is_maximizable",
    "window:is_minimizable",
    "window:is_closable",
    "window:is_visible",
    "window:is_enabled",
    "window:is_always_on_top",
    "window:title",
    "window:theme",
    "window:current_monitor",
    "window:primary_monitor",
    "window:monitor_from_point",
    "window:available_monitors",
    "window:cursor_position",
    // windows: the title bar's actions
    "window:close",
    "window:minimize",
    "window:start_dragging",
};

std::optional<fw::Icon> load_default_icon() {
    int w = shell::manifest::icon_metric_or_default(win::icon_size_metric(false));
    int h = shell::manifest::icon_metric_or_default(win::icon_size_metric(true));
    auto raw = win::load_program_icon(32512, w, h);
    if (!raw) {
        return std::nullopt;
    }
    return shell::manifest::icon_from_raw(
        {raw->width, raw->height, raw->colour_bgra, raw->mask_bgra});
}

}  // namespace

std::string content_security_policy() {
    return "default-src 'self' ipc: http://ipc.localhost; "
           "style-src 'self' 'unsafe-inline'; "
           "img-src 'self' data:; "
           "connect-src ipc: http://ipc.localhost";
}

fw::PermissionTable permission_table() {
    fw::PermissionTable t;
    t.window_patterns = {std::string(k_window_label)};
    t.allowed.assign(std::begin(k_granted), std::end(k_granted));
    std::sort(t.allowed.begin(), t.allowed.end());
    return t;
}

fw::AppContext generated_context() {
    fw::AppContext ctx;
    ctx.identity = {std::string(k_product_name), std::string(k_version), std::string(k_identifier),
                    std::string(k_description), std::string(k_package_name)};
    ctx.scheme = std::string(k_scheme);
    ctx.csp = content_security_policy();
    ctx.assets = shell::manifest::embedded_assets(ui::asset_table());
    ctx.default_icon = load_default_icon();
    ctx.permissions = permission_table();
    return ctx;
}

}  // namespace setup::manifest
