// The events of a tab's page, its permission requests and the zoom steps.
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <map>

#include "base/json.h"
#include "base/threads.h"
#include "browser/core/https_only.h"
#include "browser/core/shortcuts.h"
#include "browser/core/tab_registry.h"
#include "browser/core/tabs.h"
#include "browser/data/data.h"
#include "browser/state/settings.h"

namespace browser {

using namespace tabs_detail;

namespace {

// Numbers grow by one per question, which lets the page's reply be matched to its entry in
// g_requests.
std::atomic<uint64_t> g_next_request{1};
// Main thread only: open permission requests by number.
std::map<uint64_t, std::function<void(bool)>> g_requests;

// Must stay in ascending order: zoom_step takes the first larger entry going up and the first
// smaller one going down.
constexpr std::array<double, 17> k_zoom_steps = {0.25, 0.33, 0.5,  0.67, 0.75, 0.8, 0.9, 1.0, 1.1,
                                                 1.25, 1.5,  1.75, 2.0,  2.5,  3.0, 4.0, 5.0};

}  // namespace

namespace tabs_detail {

// The callbacks keep the app pointer and the tab's id, not the view, and look the view up when
// they need it. An event that arrives after the tab is closed then finds neither view nor registry
// entry. The app has to outlive the handler.
fw::WebViewHandler tab_handler(fw::App& app, uint32_t id) {
    fw::App* a = &app;
    fw::WebViewHandler h;
    h.navigation_requested = [a, id](const std::string& url) {
        const std::string host = url_host(url);
        if (https_upgrade_applies(url, g_https_only.load(), site_settings(host).allowHttp)) {
            // The original address is kept so that loading_changed can name it if the secure load
            // fails.
            update_tab(*a, id, [&](TabState& t) { t.upgradedFrom = url; });
            const std::string secure = upgrade_to_https(url);
            // Posted, so the new navigation starts after this callback has refused the old one by
            // returning false.
            base::post_to_main([a, id, secure] {
                if (auto v = view_of(*a, id)) {
                    v->navigate(secure);
                }
            });
            return false;
        }
        // A new navigation restarts the blocked count and clears a crash. Only navHost changes
        // here; host stays that of the current page until url_changed, and the request filter is
        // given both.
        update_tab(*a, id, [&](TabState& t) {
            t.loading = true;
            t.blocked = 0;
            t.crashed = false;
            t.navHost = host;
        });
        return true;
    };
    h.url_changed = [a, id](const std::string& url) {
        const std::string host = url_host(url);
        // The answer is stored with the tab so that the request filter can read it from the
        // registry instead of working out the site's settings for each request.
        const bool blocker_on = blocker_active_for(host);
        update_tab(*a, id, [&](TabState& t) {
            t.url = url;
            t.host = host;
            t.blockerOn = blocker_on;
        });
    };
    h.title_changed = [a, id](const std::string& title) {
        // The visit is found by the view's current address, not by the one in the registry.
        if (auto v = view_of(*a, id)) {
            data::update_visit_title(v->state().url, title);
        }
        update_tab(*a, id, [&](TabState& t) { t.title = title; });
    };
    h.loading_changed = [a, id](std::optional<fw::LoadEnd> end) {
        if (!end) {
            return;
        }
        auto v = view_of(*a, id);
        const fw::WebViewState s = v ? v->state() : fw::WebViewState{};
        // Copied out before the final update below, which clears it after a successful load.
        std::optional<std::string> upgraded;
        {
            std::lock_guard g(g_registry_lock);
            if (auto it = g_registry.find(id); it != g_registry.end()) {
                upgraded = it->second.upgradedFrom;
            }
        }
        const bool ok = *end == fw::LoadEnd::Succeeded;
        if (ok && v) {
            data::record_visit(s.url, s.title);
        }
        if (ok && v) {
            const std::string host = url_host(s.url);
            const Site site = site_settings(host);
            // A zoom saved for the site wins; otherwise the default applies, held between 0.25 and
            // 5.0.
            const double zoom =
                site.zoom ? *site.zoom
                          : std::clamp(browser_settings().appearance.defaultZoom, 0.25, 5.0);
            // The registry gets the zoom before the view does. zoom_changed then sees no
            // difference and does not announce this as a new zoom for the site.
            update_tab(*a, id, [&](TabState& t) { t.zoom = zoom; });
            v->set_zoom(zoom);
        }
        // A cancelled load is no failure of the secure address: the upgrade itself refuses the
        // first navigation while upgradedFrom is already set.
        if (!ok && upgraded && *end != fw::LoadEnd::Cancelled) {
            emit_for_tab(*a, id, "tab://https-failed",
                        "{\"id\":" + std::to_string(id) + ",\"url\":" + text(*upgraded) + "}");
        }
        update_tab(*a, id, [&](TabState& t) {
            t.loading = false;
            t.canBack = s.can_back;
            t.canForward = s.can_forward;
            if (ok) {
                t.upgradedFrom.reset();
            }
        });
    };
    h.icon_changed = [a, id](const std::string& icon) {
        update_tab(*a, id, [&](TabState& t) { t.favicon = icon; });
    };
    h.audible_changed = [a, id](bool on) {
        update_tab(*a, id, [&](TabState& t) { t.audible = on; });
    };
    h.crashed = [a, id] {
        update_tab(*a, id, [&](TabState& t) {
            t.crashed = true;
            t.loading = false;
        });
    };
    h.zoom_changed = [a, id](double engine) {
        // Brought to the exact step first, so that engine rounding is neither stored nor taken for
        // a change.
        const double now = zoom_of_engine(engine);
        double old = 1.0;
        std::string host;
        {
            std::lock_guard g(g_registry_lock);
            if (auto it = g_registry.find(id); it != g_registry.end()) {
                old = it->second.zoom;
                host = it->second.host;
            }
        }
        if (std::fabs(old - now) < 0.001) {
            return;
        }
        update_tab(*a, id, [&](TabState& t) { t.zoom = now; });
        if (!host.empty()) {
            std::string bare = host;
            while (bare.starts_with("www.")) {
                bare.erase(0, 4);
            }
            emit_for_tab(*a, id, "site://zoom",
                        "{\"host\":" + text(bare) + ",\"zoom\":" +
                            (std::isfinite(now) ? base::dump_compact(base::Json(now)) : "null") +
                            ",\"tabId\":" + std::to_string(id) + "}");
        }
    };
    h.permission_requested = [a, id](fw::PermissionKind kind, const std::string& origin,
                                     std::function<void(bool)> answer) {
        const std::string host = url_host(origin);
        const std::string name(permission_name(kind));
        const Site site = site_settings(host);
        // A saved "allow" or "block" answers at once without asking. Any other saved text falls
        // through to the question.
        if (auto it = site.perms.find(name); it != site.perms.end()) {
            if (it->second == "allow" || it->second == "block") {
                answer(it->second == "allow");
                return;
            }
        }
        // Autoplay is never put to the user: without a saved choice the callback is let go
        // uncalled.
        if (kind == fw::PermissionKind::Autoplay) {
            return;
        }
        const uint64_t req = g_next_request.fetch_add(1);
        // Stored before the event goes out, so the number the page receives can already be
        // answered. The callback stays here until answer_permission_request takes it or a reset
        // drops it.
        g_requests[req] = std::move(answer);
        emit_for_tab(*a, id, "perm://ask",
                    "{\"req\":" + std::to_string(req) + ",\"tabId\":" + std::to_string(id) +
                        ",\"host\":" + text(host) + ",\"kind\":" + text(name) + "}");
    };
    h.certificate_error = [a, id](const std::string& url) {
        emit_for_tab(*a, id, "tab://cert-error",
                    "{\"id\":" + std::to_string(id) + ",\"url\":" + text(url) + "}");
    };
    h.fullscreen_changed = [a, id](bool on) { set_tab_fullscreen(*a, id, on); };
    h.new_window_requested = [a, id](const std::string& url, bool background) {
        emit_for_tab(*a, id, "tab://open",
                    "{\"url\":" + text(url) + ",\"background\":" + flag(background) +
                        ",\"opener\":" + std::to_string(id) + "}");
    };
    h.close_requested = [a, id] {
        emit_for_tab(*a, id, "tab://close", "{\"id\":" + std::to_string(id) + "}");
    };
    h.accelerator = [a, id](uint32_t vk, bool ctrl, bool shift, bool alt) {
        // Mind the order: this callback receives shift before alt, while key_combination takes alt
        // before shift.
        const std::string combo = key_combination(vk, ctrl, alt, shift);
        if (combo.empty()) {
            return false;
        }
        auto action = key_action(combo);
        if (!action) {
            return false;
        }
        // Returning true afterwards claims the key; a key without a name or without an action
        // gives false and is left to the view.
        send_key_action(*a, *action, id);
        return true;
    };
    return h;
}

// Open callbacks are dropped without being called, and numbering begins again at 1.
void reset_permission_requests() {
    g_next_request = 1;
    g_requests.clear();
}

}  // namespace tabs_detail

// These texts are also the keys looked up in a site's saved permissions, so changing one cuts it
// off from the answers already stored under it.
std::string_view permission_name(fw::PermissionKind kind) {
    switch (kind) {
        case fw::PermissionKind::Microphone:
            return "microphone";
        case fw::PermissionKind::Camera:
            return "camera";
        case fw::PermissionKind::Geolocation:
            return "location";
        case fw::PermissionKind::Notifications:
            return "notifications";
        case fw::PermissionKind::Sensors:
            return "sensors";
        case fw::PermissionKind::ClipboardRead:
            return "clipboard";
        case fw::PermissionKind::Downloads:
            return "downloads";
        case fw::PermissionKind::Files:
            return "files";
        case fw::PermissionKind::Autoplay:
            return "autoplay";
        case fw::PermissionKind::Fonts:
            return "fonts";
        case fw::PermissionKind::Midi:
            return "midi";
        case fw::PermissionKind::Windows:
            return "windows";
        case fw::PermissionKind::Other:
            break;
    }
    return "other";
}

// Moves to the neighbouring step even from a value between steps: 1.05 goes up to 1.1 and down to
// 1.0. The ends hold at 5.0 and 0.25. Any action other than "zoomReset" and "zoomIn" counts as
// zooming out.
double zoom_step(double current, std::string_view action) {
    if (action == "zoomReset") {
        return 1.0;
    }
    if (action == "zoomIn") {
        for (double s : k_zoom_steps) {
            // The margin keeps rounding from wasting a step: 0.8999 counts as 0.9 and goes up to
            // 1.0.
            if (s > current + 0.001) {
                return s;
            }
        }
        return 5.0;
    }
    for (auto it = k_zoom_steps.rbegin(); it != k_zoom_steps.rend(); ++it) {
        if (*it < current - 0.001) {
            return *it;
        }
    }
    return 0.25;
}

// A factor within 0.001 of a step becomes that step, so 1.1000001 gives 1.1; one such as 1.2,
// which is no step, is returned unchanged.
double zoom_of_engine(double factor) {
    for (double s : k_zoom_steps) {
        if (std::fabs(s - factor) < 0.001) {
            return s;
        }
    }
    return factor;
}

// Main thread only, like the table it reads. An unknown number, or a second answer to the same
// one, does nothing.
void answer_permission_request(uint64_t req, bool allow) {
    auto it = g_requests.find(req);
    if (it == g_requests.end()) {
        return;
    }
    auto answer = std::move(it->second);
    // Removed before the call, so the callback runs with its entry gone and may itself lead to new
    // requests without upsetting the iterator.
    g_requests.erase(it);
    answer(allow);
}

}  // namespace browser
