// The suspender: its passes over the background tabs, and suspending one.
#include <mutex>
#include <vector>

#include "base/threads.h"
#include "browser/core/tab_registry.h"
#include "browser/core/tabs.h"
#include "browser/state/settings.h"

namespace browser {

using namespace tabs_detail;

namespace {

// Bumping this in stop_tab_suspender is how the repeating pass is told to end; the timer started
// below is bound to it.
base::Generation g_suspender;

}  // namespace

namespace tabs_detail {

void stop_tab_suspender() {
    g_suspender.bump();
}

}  // namespace tabs_detail

// Idle time is cut to whole seconds: with 5 minutes the limit is 300, so 299,999 ms gives 299 and
// the tab stays, while 300,000 ms makes it due. A last activity later than now counts as 0
// seconds.
bool is_suspendable(std::optional<uint32_t> active, uint32_t minutes, const TabState& tab,
                    int64_t now_ms) {
    if ((active && *active == tab.id) || tab.suspended || tab.audible || tab.crashed ||
        !tab.lastActive) {
        return false;
    }
    const int64_t seconds = now_ms > *tab.lastActive ? (now_ms - *tab.lastActive) / 1000 : 0;
    return seconds >= static_cast<int64_t>(minutes) * 60;
}

void try_suspend_tab(fw::App& app, uint32_t id) {
    // Checked again because this runs later than the pass that chose the tab; the user may have
    // switched to it meanwhile.
    if (active_tab() == id) {
        return;
    }
    auto v = view_of(app, id);
    if (!v) {
        return;
    }
    fw::App* a = &app;
    // The flag follows the view's answer, so a refused suspension leaves the tab marked as
    // running.
    v->suspend([a, id](bool took) {
        if (took) {
            update_tab(*a, id, [](TabState& t) { t.suspended = true; });
        }
    });
}

void start_tab_suspender(fw::App& app) {
    fw::App* a = &app;
    base::run_every(20'000, g_suspender, [a] {
        // Read on each pass, so a changed setting needs no restart; 0 turns suspending off.
        const uint32_t minutes = browser_settings().tabs.suspendMinutes;
        if (minutes == 0) {
            return;
        }
        const std::optional<uint32_t> active = active_tab();
        const int64_t now = base::clock_ms();
        std::vector<uint32_t> due;
        {
            std::lock_guard g(g_registry_lock);
            for (const auto& [id, t] : g_registry) {
                if (is_suspendable(active, minutes, t, now)) {
                    due.push_back(id);
                }
            }
        }
        for (uint32_t id : due) {
            base::post_to_main([a, id] { try_suspend_tab(*a, id); });
        }
    });
}

}  // namespace browser
