// The operations the settings' apply routine reaches in the running shell.
#include "framework/app.h"
#include "shell/core/lib.h"
#include "shell/core/shell.h"
#include "shell/settings/apply.h"
#include "shell/wallpaper/wallpaper.h"

namespace shell::core {

// The functions keep a plain pointer to the app, so the app must outlive the returned set and its
// copies.
settings::Neighbours settings_neighbours(fw::App& app) {
    settings::Neighbours n;
    fw::App* a = &app;
    n.emit = [a](std::string_view name, const std::string& payload) -> base::Status {
        // The payload comes as text and is parsed before anything is sent, so bad JSON returns an
        // error and no event goes out.
        auto v = base::parse_json(payload);
        if (!v)
            return base::err("The event payload is not JSON.");
        a->emit(std::string(name), *v);
        return {};
    };
    n.emit_to = [a](std::string_view label, std::string_view name,
                    const std::string& payload) -> base::Status {
        auto v = base::parse_json(payload);
        if (!v)
            return base::err("The event payload is not JSON.");
        a->emit_to(std::string(label), std::string(name), *v);
        return {};
    };
    n.hide_windows_taskbar = []() -> base::Status {
        hide_windows_taskbar();
        return {};
    };
    // The saved state is taken out and cleared in one session update, so a second call finds none
    // and passes an empty value. The taskbar is restored after the update has returned.
    n.give_taskbar_back = []() -> base::Status {
        std::optional<uint32_t> saved;
        update_session([&](Session& s) {
            saved = s.prev_taskbar_state;
            s.prev_taskbar_state.reset();
            s.taskbar_hidden = false;
        });
        restore_windows_taskbar(saved);
        return {};
    };
    // Reads the flag at each call, not when the set is built.
    n.shell_started = []() -> base::Result<bool> { return shell_started().load(); };
    n.close_bar_window = [a]() { return close_bar_window(*a); };
    n.close_livewall = []() { return wallpaper::close_livewall(); };
    return n;
}

}  // namespace shell::core
