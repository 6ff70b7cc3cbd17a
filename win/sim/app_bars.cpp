/*
 * Keeps each app bar as an entry in the shared window state, found by its window handle, and
 * answers app bar messages from there. A bar has to be registered before it can ask for or take a
 * place. Asking and taking run the same computation, but only taking stores the edge and
 * rectangle, and only placed bars push others. The taskbar is not in that list: it is found among
 * the windows by its class, and its edge is worked out from its rectangle. A message refused for
 * its arguments or the bar's state answers 0 and sets the last error.
 */
#include <algorithm>
#include <vector>

#include "win/error.h"
#include "win/shell.h"
#include "win/sim/state.h"
#include "win/sim/window_table.h"

// App bars and the taskbar's place: SHAppBarMessage registers bars along the monitor's edges and
// moves each one inwards past the others on its edge.
namespace win {
namespace {

using base::Json;
using namespace sim::detail;

// Which edge of its monitor a taskbar sits on, from its rectangle.
uint32_t taskbar_edge(const Rect& r) {
    // The longer side tells a horizontal bar from a vertical one, and 0 is taken as the near side:
    // 1920 wide and 48 high with its top at 1032 is a bottom bar, the same with its top at 0 a top
    // bar.
    int w = r.right - r.left;
    int h = r.bottom - r.top;
    if (w >= h) {
        return r.top <= 0 ? k_abe_top : k_abe_bottom;
    }
    return r.left <= 0 ? k_abe_left : k_abe_right;
}

bool overlaps_along(const Rect& a, const Rect& b, uint32_t edge) {
    if (edge == k_abe_top || edge == k_abe_bottom) {
        return a.left < b.right && b.left < a.right;
    }
    return a.top < b.bottom && b.top < a.bottom;
}

// The rectangle moved inwards past every other bar on the same edge: what ABM_QUERYPOS answers.
Rect query_pos(const Json& state, Hwnd hwnd, uint32_t edge, Rect rc) {
    std::vector<Rect> others;
    for (const auto& bar : state.value("app_bars", Json::array())) {
        // The bar's own entry is left out, or moving it would push it past its old place.
        if (bar.value("hwnd", int64_t{0}) != hwnd && bar.value("placed", false) &&
            bar.value("edge", uint32_t{99}) == edge) {
            others.push_back(rect_from_json(bar["rect"]));
        }
    }
    // A taskbar that hides itself takes no room, so bars may lie over its place.
    if (!(state.value("appbar_state", uint32_t{0}) & k_abs_autohide)) {
        for (const auto& w : state.value("windows", Json::array())) {
            if (w.value("class", "") == "Shell_TrayWnd") {
                auto r = rect_from_json(w["rect"]);
                if (taskbar_edge(r) == edge) {
                    others.push_back(r);
                }
            }
        }
    }
    // Only the side towards the edge moves: a top bar at 0 to 40 meeting one that ends at 30
    // becomes 30 to 40, and restoring the thickness is left to the caller. The overlap test uses
    // the other axis, so the order of the bars does not matter.
    for (const auto& o : others) {
        if (!overlaps_along(o, rc, edge)) {
            continue;
        }
        switch (edge) {
            case k_abe_top:
                rc.top = std::max(rc.top, o.bottom);
                break;
            case k_abe_bottom:
                rc.bottom = std::min(rc.bottom, o.top);
                break;
            case k_abe_left:
                rc.left = std::max(rc.left, o.right);
                break;
            default:
                rc.right = std::min(rc.right, o.left);
                break;
        }
    }
    return rc;
}

}  // namespace

uintptr_t app_bar_message(uint32_t message, AppBarData& data) {
    if (failure("SHAppBarMessage")) {
        return 0;
    }
    uintptr_t answer = 0;
    update_windows([&](Json& s) {
        auto& bars = s["app_bars"];
        if (!bars.is_array()) {
            bars = Json::array();
        }
        auto registered = std::find_if(bars.begin(), bars.end(), [&](const Json& b) {
            return b.value("hwnd", int64_t{0}) == data.hwnd;
        });
        switch (message) {
            case k_abm_getstate:
                answer = s.value("appbar_state", uint32_t{0});
                return false;
            case k_abm_setstate:
                s["appbar_state"] =
                    static_cast<uint32_t>(data.lparam) & (k_abs_autohide | k_abs_alwaysontop);
                answer = 1;
                return true;
            case k_abm_gettaskbarpos:
                for (const auto& w : s.value("windows", Json::array())) {
                    if (w.value("class", "") == "Shell_TrayWnd") {
                        data.rc = rect_from_json(w["rect"]);
                        data.edge = taskbar_edge(data.rc);
                        answer = 1;
                    }
                }
                return false;
            case k_abm_new:
                if (data.hwnd == 0 || registered != bars.end()) {
                    return false;
                }
                bars.push_back(Json{{"hwnd", data.hwnd},
                                    {"callback_message", data.callback_message},
                                    {"placed", false}});
                answer = 1;
                return true;
            case k_abm_remove:
                if (registered == bars.end()) {
                    return false;
                }
                bars.erase(registered);
                answer = 1;
                return true;
            case k_abm_querypos:
            case k_abm_setpos:
                if (registered == bars.end() || data.edge > k_abe_bottom) {
                    return false;
                }
                data.rc = query_pos(s, data.hwnd, data.edge, data.rc);
                answer = 1;
                // The caller has its adjusted rectangle by now; a query stops here so that it
                // reserves nothing.
                if (message == k_abm_querypos) {
                    return false;
                }
                (*registered)["edge"] = data.edge;
                (*registered)["rect"] = rect_to_json(data.rc);
                (*registered)["placed"] = true;
                return true;
            default:
                return false;
        }
    });
    if (!answer) {
        set_last_error(k_error_invalid_parameter);
    }
    return answer;
}
}  // namespace win
