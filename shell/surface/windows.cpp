/*
 * Supplies the shared window options, builds windows from them and carries settings events to the
 * pages. The surface options are the floating ones with shadow and focus turned off; the builder
 * takes such options, asks for the label's view first and returns that error instead of a window.
 */
#include "shell/surface/windows.h"

#include <cmath>
#include <limits>

#include "framework/app.h"
#include "framework/window.h"
#include "shell/settings/apply.h"
#include "shell/surface/views.h"

namespace shell::surface {

int64_t window_hwnd(const fw::Window& window) {
    return window.native_handle();
}

void set_webview_memory_target(fw::Window& window, bool low) {
    window.set_memory_target_low(low);
}

int32_t round_px(double value) {
    const double r = std::round(value);
    // Written as a negated comparison so that NaN, which fails every comparison, also lands here
    // and gives the minimum.
    if (!(r >= static_cast<double>(std::numeric_limits<int32_t>::min()))) {
        return std::numeric_limits<int32_t>::min();
    }
    // Casting an out-of-range double is undefined, so 3e9 stops at 2147483647 here.
    if (r >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
        return std::numeric_limits<int32_t>::max();
    }
    return static_cast<int32_t>(r);
}

base::Result<std::shared_ptr<fw::Window>> build_view_window(fw::App& app,
                                                            const fw::WindowOptions& options) {
    if (auto has = view_built(app, options.label); !has)
        return base::err(has.error());
    return app.build_window(options);
}

fw::WindowOptions floating_window_options(std::string label, std::string title, double width,
                                          double height) {
    fw::WindowOptions o;
    o.label = std::move(label);
    o.title = std::move(title);
    o.inner_size = {width, height};
    o.skip_taskbar = true;
    o.shadow = true;
    o.resizable = false;
    // Starts hidden, which lets an opener place and style the window before showing it, as the
    // on-screen display does.
    o.visible = false;
    o.transparent = true;
    o.decorations = false;
    o.always_on_top = true;
    return o;
}

fw::WindowOptions surface_window_options(std::string label, std::string title, double width,
                                         double height) {
    fw::WindowOptions o =
        floating_window_options(std::move(label), std::move(title), width, height);
    o.shadow = false;
    o.focused = false;
    return o;
}

settings::Neighbours settings_events(fw::App& app) {
    settings::Neighbours n;
    // The callbacks copy this pointer, so they may outlive this call but must not be used after
    // the app is gone.
    fw::App* a = &app;
    // The settings' writers made the payload: it goes out as written, in its member order.
    n.emit = [a](std::string_view name, const std::string& payload) -> base::Status {
        a->emit_json_text(std::string(name), payload);
        return {};
    };
    n.emit_to = [a](std::string_view label, std::string_view name,
                    const std::string& payload) -> base::Status {
        a->emit_to_json_text(std::string(label), std::string(name), payload);
        return {};
    };
    return n;
}

}  // namespace shell::surface
