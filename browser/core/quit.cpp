#include "browser/core/quit.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "base/threads.h"
#include "base/unbuilt.h"
#include "browser/core/popup.h"
#include "browser/core/tabs.h"
#include "browser/data/data.h"
#include "browser/state/events.h"
#include "browser/state/settings.h"
#include "browser/state/store.h"
#include "framework/webview.h"

namespace browser {
namespace {

constexpr int64_t k_exit_watchdog_ms = 8000;

std::atomic<bool> g_quitting{false};

struct Kind {
    std::string_view name;
    uint32_t mask;
};
// The engine's data kinds behind each name.
constexpr Kind k_kinds[] = {
    {"cookies", 0x60},    {"cache", 0x8110},    {"history", 0x1000},
    {"downloads", 0x200}, {"passwords", 0x800}, {"autofill", 0x400},
};

void exit_with_zero(fw::App& app) {
    if (!app.exit(0)) {
        app.exit_now(0);
    }
}

}  // namespace

base::Json saved_geometry(const base::Json& stored, const fw::WindowState& state) {
    base::Json out = stored.is_object() ? stored : base::Json::object();
    out["maximized"] = state.maximized;
    if (!state.maximized && !state.minimized) {
        // The inner size, which the next start gives back as the inner size: the window never
        // grows by its frame from one run to the next.
        out["x"] = state.outer_physical.x;
        out["y"] = state.outer_physical.y;
        out["w"] = static_cast<uint32_t>(state.inner_physical.width);
        out["h"] = static_cast<uint32_t>(state.inner_physical.height);
    }
    return out;
}

uint32_t browsing_data_kinds(const std::vector<std::string>& kinds) {
    uint32_t mask = 0;
    for (const std::string& k : kinds) {
        for (const Kind& known : k_kinds) {
            if (known.name == k) {
                mask |= known.mask;
            }
        }
    }
    return mask;
}

uint32_t engine_kinds(uint32_t mask) {
    uint32_t kinds = 0;
    if (mask & 0x60) {
        kinds |= fw::k_clear_cookies;
    }
    if (mask & 0x8110) {
        kinds |= fw::k_clear_cache;
    }
    if (mask & 0x1000) {
        kinds |= fw::k_clear_visited_links;
    }
    return kinds;
}

void clear_profile_data(fw::App& app, uint32_t mask, std::function<void(base::Status)> completion) {
    const uint32_t kinds = engine_kinds(mask);
    if (kinds == 0) {
        completion({});
        return;
    }
    fw::clear_browsing_data(app, kinds, std::move(completion));
}

void on_window_event(fw::App& app, const fw::RunEvent& event) {
    switch (event.kind) {
        case fw::RunEventKind::WindowMoved:
        case fw::RunEventKind::WindowResized:
            // A menu must never float away from its anchor. With none open there is nothing to
            // hide, and hiding it again would write the system's window list for every step of
            // a move.
            if (popup_open(app)) {
                close_popup(app, std::nullopt);
            }
            if (event.kind == fw::RunEventKind::WindowResized && event.label == k_main_window) {
                if (auto id = active_tab()) {
                    place_tab_webview(app, *id);
                }
            }
            break;
        case fw::RunEventKind::WindowCloseRequested:
            quit_browser(app);
            break;
        case fw::RunEventKind::WindowPainted:
            if (event.label == k_main_window) {
                load_popup_page_after_first_paint(app);
            }
            break;
        default:
            break;
    }
}

void quit_browser(fw::App& app) {
    if (g_quitting.exchange(true)) {
        return;
    }
    auto main = app.window(std::string(k_main_window));
    if (main) {
        (void)kv_write("window",
                       saved_geometry(kv_read("window").value_or(base::Json()), main->state()));
    }
    (void)data::flush_history();
    hide_popup_window(app);
    const std::vector<std::string> kinds = exit_clear_list(browser_settings());
    if (main) {
        main->hide();
    }
    for (const std::string& k : kinds) {
        if (k == "history") {
            (void)data::clear_history();
        } else if (k == "downloads") {
            (void)data::clear_finished_downloads();
        }
    }
    const uint32_t mask = browsing_data_kinds(kinds);
    fw::App* target = &app;
    if (mask == 0 || !main) {
        exit_with_zero(app);
    } else {
        clear_profile_data(app, mask, [target](const base::Status&) { exit_with_zero(*target); });
    }
    // A clearing that never ends cannot keep the process: by then the windows may be gone, so
    // the watchdog ends the process itself.
    base::run_after(k_exit_watchdog_ms, [] {
        std::fflush(nullptr);
        std::_Exit(0);
    });
}

}  // namespace browser
