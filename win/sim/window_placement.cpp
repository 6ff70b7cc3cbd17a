/*
 * Carries out the Windows calls that show, move, restack, restyle and shape windows by editing
 * JSON entries in the simulated window table. The setters capture what they need in locals while
 * the table update runs, and only afterwards set the last error, pass the change on to a control
 * of our own, or raise window events. The list order of the table's windows is the z-order, front
 * first, with visible, minimized, maximized and topmost kept as separate flags. The style getters
 * rebuild the matching style bits from those flags, so the two cannot disagree.
 */
#include <algorithm>

#include "win/error.h"
#include "win/hooks.h"
#include "win/sim/state.h"
#include "win/sim/window_table.h"
#include "win/sim/wm_events.h"
#include "win/windows.h"

// Where windows stand and how they show: their state, position, z-order, styles and regions. The
// windows of our own programs follow through their controls.
namespace win {
namespace {

using base::Json;
using namespace sim::detail;

// The style bits that follow the window's state and z-order, not what a program writes.
constexpr int64_t k_state_style_bits = k_ws_visible | k_ws_minimize | k_ws_maximize;
// Masked out of the stored value both on reading and on writing, so the topmost flag alone decides
// this bit.
constexpr int64_t k_state_exstyle_bits = k_ws_ex_topmost;

// Stored bits for state are dropped and set again from the flags: an entry marked visible and
// maximized reports both bits even if its stored style has neither.
int64_t style_of(const Json& w) {
    return (w.value("style", int64_t{0}) & ~k_state_style_bits) |
           (w.value("visible", false) ? k_ws_visible : 0) |
           (w.value("minimized", false) ? k_ws_minimize : 0) |
           (w.value("maximized", false) ? k_ws_maximize : 0);
}

int64_t exstyle_of(const Json& w) {
    return (w.value("exstyle", int64_t{0}) & ~k_state_exstyle_bits) |
           (w.value("topmost", false) ? k_ws_ex_topmost : 0);
}

// One test decides both whether show_window makes the window the foreground one and whether it
// raises the foreground event, so the two stay in step.
bool activates(int cmd) {
    return cmd == k_sw_shownormal || cmd == k_sw_show || cmd == k_sw_showmaximized ||
           cmd == k_sw_restore;
}

}  // namespace

namespace sim::detail {

// Moving keeps the size and sizing keeps the top left corner. From {10, 20, 110, 70}, a move to
// 30, 40 gives {30, 40, 130, 90}, and a size of 200 by 80 then makes it {30, 40, 230, 120}. The
// out value is set only when the rectangle really changes, which tells the caller whether a
// control has to follow. Showing wins when both the show and hide flags are given.
void apply_position_flags(Json& w, int32_t x, int32_t y, int32_t cx, int32_t cy, uint32_t flags,
                          std::optional<Rect>& moved) {
    const Rect was = rect_from_json(w.value("rect", Json()));
    Rect r = was;
    if (!(flags & k_swp_nomove)) {
        r = {x, y, x + (r.right - r.left), y + (r.bottom - r.top)};
    }
    if (!(flags & k_swp_nosize)) {
        r.right = r.left + cx;
        r.bottom = r.top + cy;
    }
    if (r != was) {
        w["rect"] = rect_to_json(r);
        moved = r;
    }
    if (flags & k_swp_showwindow) {
        w["visible"] = true;
    } else if (flags & k_swp_hidewindow) {
        w["visible"] = false;
    }
}

}  // namespace sim::detail

// The result is the window's earlier visibility, not success: showing a hidden window returns
// false although it worked. Failures are told apart by the last error.
bool show_window(Hwnd hwnd, int cmd) {
    if (auto code = failure("ShowWindow")) {
        set_last_error(*code);
        return false;
    }
    bool found = false;
    bool was_visible = false;
    bool was_minimized = false;
    bool elevated = false;
    update_windows([&](Json& s) {
        for (auto& w : s["windows"]) {
            if (w.value("hwnd", int64_t{0}) != hwnd) {
                continue;
            }
            // Set before the elevated check, so a refused window ends as access denied and not as
            // an invalid handle.
            found = true;
            was_visible = w.value("visible", false);
            was_minimized = w.value("minimized", false);
            // An elevated program's window does not take orders from ours.
            elevated = w.value("elevated", false);
            if (elevated) {
                return false;
            }
            w["visible"] = cmd != k_sw_hide;
            if (activates(cmd)) {
                s["foreground"] = hwnd;
            }
            if (cmd == k_sw_minimize || cmd == k_sw_showminimized || cmd == k_sw_showminnoactive) {
                // The maximized flag is left alone here, since a later restore needs it to know
                // which size to bring back.
                w["minimized"] = true;
            } else if (cmd == k_sw_showmaximized) {
                w["minimized"] = false;
                w["maximized"] = true;
            } else if (cmd == k_sw_shownormal) {
                w["minimized"] = false;
                w["maximized"] = false;
            } else if (cmd == k_sw_restore) {
                // Restoring a minimised window brings back its earlier size, maximised or not.
                if (!w.value("minimized", false)) {
                    w["maximized"] = false;
                }
                // Cleared only after the test above has read it. A window both minimized and
                // maximized comes back maximized on the first restore and loses that flag on the
                // second.
                w["minimized"] = false;
            }
            return true;
        }
        return false;
    });
    if (!found) {
        set_last_error(k_error_invalid_window_handle);
        return was_visible;
    }
    if (elevated) {
        set_last_error(k_error_access_denied);
        return was_visible;
    }
    // The table is updated first, so the control is told to follow only once the handle is known
    // and the order is allowed.
    if (auto control = own_control(hwnd)) {
        control->show(cmd);
    }
    const bool minimizes =
        cmd == k_sw_minimize || cmd == k_sw_showminimized || cmd == k_sw_showminnoactive;
    // Hide and show events mark a change of visibility, so hiding a hidden window raises neither.
    if (cmd == k_sw_hide && was_visible) {
        sim::detail::notify_window_event(k_event_object_hide, hwnd);
    } else if (cmd != k_sw_hide && !was_visible) {
        sim::detail::notify_window_event(k_event_object_show, hwnd);
    }
    if (minimizes && !was_minimized) {
        sim::detail::notify_window_event(k_event_system_minimizestart, hwnd);
    } else if (!minimizes && cmd != k_sw_hide && was_minimized && cmd != k_sw_showna &&
               cmd != k_sw_shownoactivate) {
        sim::detail::notify_window_event(k_event_system_minimizeend, hwnd);
    }
    if (activates(cmd)) {
        sim::detail::notify_window_event(k_event_system_foreground, hwnd);
    }
    return was_visible;
}

bool set_window_pos(Hwnd hwnd, Hwnd insert_after, int32_t x, int32_t y, int32_t cx, int32_t cy,
                    uint32_t flags) {
    if (auto code = failure("SetWindowPos")) {
        set_last_error(*code);
        return false;
    }
    // These four values are placement orders, not handles, and must not be looked up in the table.
    const bool special_after = insert_after == k_hwnd_top || insert_after == k_hwnd_bottom ||
                               insert_after == k_hwnd_topmost || insert_after == k_hwnd_notopmost;
    bool found = false;
    bool elevated = false;
    bool after_found = true;
    std::optional<Rect> moved;
    std::optional<bool> topmost;
    update_windows([&](Json& s) {
        auto it = find_entry(s, hwnd);
        if (it == s["windows"].end()) {
            // A child window stands among its siblings only.
            found = place_child(s, hwnd, insert_after, x, y, cx, cy, flags, moved);
            after_found = found || any_entry(s, hwnd) == nullptr;
            return found;
        }
        if (it->value("elevated", false)) {
            elevated = true;
            return false;
        }
        if (!(flags & k_swp_nozorder) && !special_after) {
            // Checked before anything is applied, so an unknown neighbour, or the window named as
            // its own neighbour, leaves position and visibility untouched. The call then ends with
            // the invalid handle error.
            after_found = insert_after != hwnd && entry_of(s, insert_after).has_value();
            if (!after_found) {
                return false;
            }
        }
        found = true;
        Json& w = *it;
        apply_position_flags(w, x, y, cx, cy, flags, moved);
        if (flags & k_swp_nozorder) {
            return true;
        }
        // The z-order: topmost windows stay above the others.
        const bool was_top = w.value("topmost", false);
        bool top = was_top;
        if (insert_after == k_hwnd_topmost) {
            top = true;
        } else if (insert_after == k_hwnd_notopmost || insert_after == k_hwnd_bottom) {
            // Sending a window to the bottom also takes away its topmost state. The plain top
            // order keeps whatever state it had.
            top = false;
        }
        if (top != was_top) {
            topmost = top;
        }
        // A window that was not topmost keeps its place in the order; position and visibility
        // changes made above still count.
        if (insert_after == k_hwnd_notopmost && !was_top) {
            return true;
        }
        // The copy has to be made before the erase, because w refers into the list and no longer
        // names this window afterwards.
        Json entry = w;
        entry["topmost"] = top;
        auto& list = s["windows"];
        list.erase(it);
        size_t at = 0;
        if (insert_after == k_hwnd_bottom) {
            at = list.size();
        } else if (!special_after) {
            // Looked up after the erase, so the index already allows for the gap. In A, B, C,
            // putting A behind C leaves B, C, finds C at 1 and inserts at 2, giving B, C, A.
            at = static_cast<size_t>(find_entry(s, insert_after) - list.begin()) + 1;
        } else if (!top) {
            // A window that is not topmost goes in front of its own kind but behind the topmost
            // ones: with T1, T2, A left in the list it lands at index 2. A topmost window skips
            // this and goes to index 0.
            while (at < list.size() && list[at].value("topmost", false)) {
                ++at;
            }
        }
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
        return true;
    });
    if (elevated) {
        set_last_error(k_error_access_denied);
        return false;
    }
    if (!found) {
        set_last_error(k_error_invalid_window_handle);
        return false;
    }
    if (auto control = own_control(hwnd)) {
        // The control is placed only if the rectangle or the topmost state changed, so a call that
        // merely restacks does not disturb it.
        if (moved || topmost) {
            control->place(moved, topmost);
        }
        if (flags & k_swp_showwindow) {
            // This form of showing does not activate the window, so the control appears without
            // taking the foreground.
            control->show(k_sw_showna);
        } else if (flags & k_swp_hidewindow) {
            control->show(k_sw_hide);
        }
    }
    return true;
}

// Zero can also be a real style value, so a caller has to consult the last error to recognise a
// failure.
int64_t get_window_long_ptr(Hwnd hwnd, int index) {
    auto w = window_for("GetWindowLongPtrW", hwnd);
    if (!w) {
        return 0;
    }
    if (index == k_gwl_style) {
        return style_of(*w);
    }
    if (index == k_gwl_exstyle) {
        return exstyle_of(*w);
    }
    set_last_error(k_error_invalid_index);
    return 0;
}

int64_t set_window_long_ptr(Hwnd hwnd, int index, int64_t value) {
    if (auto code = failure("SetWindowLongPtrW")) {
        set_last_error(*code);
        return 0;
    }
    if (index != k_gwl_style && index != k_gwl_exstyle) {
        set_last_error(k_error_invalid_index);
        return 0;
    }
    bool found = false;
    int64_t previous = 0;
    // The previous value is rebuilt before the new one is stored, so it includes the state bits.
    // Those bits are stripped from what is written: passing the visible bit does not show a hidden
    // window, and the next read still reports it hidden.
    update_windows([&](Json& s) {
        Json* w = any_entry(s, hwnd);
        if (w == nullptr) {
            return false;
        }
        found = true;
        if (index == k_gwl_style) {
            previous = style_of(*w);
            (*w)["style"] = value & ~k_state_style_bits;
        } else {
            previous = exstyle_of(*w);
            (*w)["exstyle"] = value & ~k_state_exstyle_bits;
        }
        return true;
    });
    if (!found) {
        set_last_error(k_error_invalid_window_handle);
        return 0;
    }
    return previous;
}

bool move_window(Hwnd hwnd, int32_t x, int32_t y, int32_t width, int32_t height, bool) {
    if (auto code = failure("MoveWindow")) {
        set_last_error(*code);
        return false;
    }
    // The no-z-order flag makes the neighbour argument irrelevant. A planned failure of
    // SetWindowPos ends this call too, because the work is done there.
    return set_window_pos(hwnd, k_hwnd_top, x, y, width, height, k_swp_nozorder | k_swp_noactivate);
}

// Corners may come in any order: 100, 80, 20, 10 becomes the rectangle {20, 10, 100, 80}. Negative
// ellipse sizes become 0.
std::optional<Region> create_round_rect_rgn(int32_t left, int32_t top, int32_t right,
                                            int32_t bottom, int32_t ellipse_width,
                                            int32_t ellipse_height) {
    if (auto code = failure("CreateRoundRectRgn")) {
        set_last_error(*code);
        return std::nullopt;
    }
    // Windows orders the corners itself.
    return Region{{std::min(left, right), std::min(top, bottom), std::max(left, right),
                   std::max(top, bottom)},
                  std::max(ellipse_width, 0),
                  std::max(ellipse_height, 0)};
}

bool set_window_rgn(Hwnd hwnd, const std::optional<Region>& region, bool) {
    if (auto code = failure("SetWindowRgn")) {
        set_last_error(*code);
        return false;
    }
    bool found = false;
    update_windows([&](Json& s) {
        auto it = find_entry(s, hwnd);
        if (it == s["windows"].end()) {
            return false;
        }
        found = true;
        // Without a region the key is removed altogether, because get_window_rgn takes its
        // presence as the sign that one is set. Removing a key that is not there does no harm.
        if (region) {
            (*it)["region"] =
                Json{{"rect", rect_to_json(region->rect)},
                     {"ellipse", Json::array({region->ellipse_width, region->ellipse_height})}};
        } else {
            it->erase("region");
        }
        return true;
    });
    if (!found) {
        set_last_error(k_error_invalid_window_handle);
    }
    return found;
}

// An unknown window and a window without a region both give an empty result.
std::optional<Region> get_window_rgn(Hwnd hwnd) {
    auto w = window(hwnd);
    if (!w || !w->contains("region")) {
        return std::nullopt;
    }
    // The ellipse array must keep the order set_window_rgn writes, width and then height.
    const Json& r = (*w)["region"];
    return Region{rect_from_json(r["rect"]), r["ellipse"][0].get<int32_t>(),
                  r["ellipse"][1].get<int32_t>()};
}
}  // namespace win
