/*
 * Shows a short-lived display window for a payload and takes it down after a delay. A call records
 * the payload, then either sends it to the window already open or builds a new one; a new window
 * gets no event, and its page can fetch the recorded payload instead. Calls that get past the
 * island check share one generation, through which a newer call outdates the destroy job of an
 * older one.
 */
#include "shell/surface/osd.h"

#include <cmath>
#include <mutex>

#include "base/json.h"
#include "base/threads.h"
#include "framework/app.h"
#include "framework/window.h"
#include "shell/services/system_facts.h"
#include "shell/settings/settings.h"
#include "shell/settings/store.h"
#include "shell/surface/window_look.h"
#include "shell/surface/windows.h"
#include "win/windows.h"

namespace shell::surface {
namespace {

constexpr int64_t k_destroy_after_ms = 10'000;

std::mutex g_last_lock;
std::optional<OsdPayload> g_last;

base::Generation& osd_generation() {
    static base::Generation generation;
    return generation;
}

// Cuts toward zero: 340 at scale 1.25 gives 425. NaN becomes 0, because casting it to an integer
// is undefined.
int32_t trunc_scaled(double logical, double scale) {
    const double v = std::trunc(logical * scale);
    return std::isnan(v) ? 0 : static_cast<int32_t>(v);
}

// The island bar shows volume changes itself.
bool island_shows_volume(const settings::BarSettings& bar) {
    return bar.enabled && bar.style == "island" && bar.dynamicIsland &&
           (bar.position == "top" || bar.position == "bottom");
}

void remember(const OsdPayload& payload) {
    std::lock_guard g(g_last_lock);
    g_last = payload;
}

std::shared_ptr<fw::Window> build_osd_window(fw::App& app) {
    const services::RectI r = services::primary_monitor_rect();
    const double s = services::primary_monitor_scale();
    auto built = build_view_window(app, surface_window_options("osd", "Vyreshell OSD", 340, 72));
    if (!built) {
        return nullptr;
    }
    auto w = built.value();
    // Its bottom edge sits 96 logical pixels above the monitor's bottom.
    const int32_t x = r.left + ((r.right - r.left) - trunc_scaled(340, s)) / 2;
    // 168 is the window's height of 72 plus the gap of 96. On a monitor ending at 1080 with scale
    // 1.5, the top edge lands at 1080 - 252 = 828.
    const int32_t y = r.bottom - trunc_scaled(168, s);
    w->set_position_physical(x, y);
    apply_window_look(*w, *settings::settings_snapshot());
    return w;
}

}  // namespace

std::string osd_payload_json(const OsdPayload& p) {
    std::string out = "{\"kind\":" + base::dump_compact(base::Json(p.kind));
    if (p.value) {
        out += ",\"value\":" + std::to_string(*p.value);
    }
    // Tests whether the flag is present, not whether it is set: a muted of false is still written.
    if (p.muted) {
        out += std::string(",\"muted\":") + (*p.muted ? "true" : "false");
    }
    if (p.text) {
        out += ",\"text\":" + base::dump_compact(base::Json(*p.text));
    }
    out += '}';
    return out;
}

void show_osd(fw::App& app, const OsdPayload& payload) {
    if (payload.kind == "volume" && island_shows_volume(settings::settings_snapshot()->bar)) {
        return;
    }
    // Makes the destroy jobs of earlier calls stale, so calls at 0 s and 6 s leave the window up
    // until about 16 s.
    osd_generation().bump();
    // Stored before any window work, so a page that loads meanwhile never reads an older one.
    remember(payload);
    if (auto w = app.window("osd")) {
        // Shown without being activated, so the keyboard focus stays where the user is working.
        win::show_window(window_hwnd(*w), win::k_sw_showna);
        w->emit_json_text("osd://show", osd_payload_json(payload));
    } else {
        auto built = build_osd_window(app);
        if (!built) {
            return;
        }
        win::show_window(window_hwnd(*built), win::k_sw_showna);
    }
    // Only the newest call's job is still current when it falls due.
    base::run_after(k_destroy_after_ms, osd_generation(), [&app] {
        // Looked up again by label when the job runs, as the window may be gone by then.
        if (auto w = app.window("osd")) {
            w->destroy();
        }
    });
}

std::optional<std::string> osd_last() {
    std::lock_guard g(g_last_lock);
    if (!g_last) {
        return std::nullopt;
    }
    return osd_payload_json(*g_last);
}

}  // namespace shell::surface
