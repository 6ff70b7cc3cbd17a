#include "setup/manifest.h"

#include <algorithm>
#include <iterator>

#include "framework/embedded.h"
#include "setup/ui/assets.h"

namespace setup::manifest {
namespace {

// The framework's default sets (read-only queries and the event bridge) and the three window
// actions the page's own title bar needs. Nothing resizes, hides or maximises the window.
const std::vector<std::string> k_extra_granted = {
    "window:close",
    "window:minimize",
    "window:start_dragging",
};

}  // namespace

std::string content_security_policy() {
    return "default-src 'self' ipc: http://bridge.localhost; "
           "style-src 'self' 'unsafe-inline'; "
           "img-src 'self' data:; "
           "connect-src ipc: http://bridge.localhost";
}

fw::PermissionTable permission_table() {
    return fw::permission_table({std::string(k_window_label)}, k_extra_granted);
}

fw::AppContext generated_context() {
    fw::AppContext ctx;
    ctx.identity = {std::string(k_product_name), std::string(k_version), std::string(k_identifier),
                    std::string(k_description), std::string(k_package_name)};
    ctx.scheme = std::string(k_scheme);
    ctx.csp = content_security_policy();
    ctx.assets = fw::embedded_assets(ui::asset_table());
    ctx.default_icon = fw::load_default_window_icon();
    ctx.permissions = permission_table();
    // The page carries no bridge of its own: it calls through the framework's global object.
    ctx.global_script = true;
    return ctx;
}

}  // namespace setup::manifest
