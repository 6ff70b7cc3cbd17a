// Window facts a window manager reads, and the controls that set them. They are kept in the
// window entries of the shared window table; child windows in its "children" list.
#include "win/wm_facts.h"

#include <algorithm>

#include "base/json.h"
#include "win/error.h"
#include "win/hooks.h"
#include "win/sim/sim.h"
#include "win/sim/state.h"
#include "win/sim/window_table.h"
#include "win/sim/wm_events.h"
#include "win/sim/wm_sim.h"
#include "win/windows.h"

namespace win {
namespace {

using base::Json;
using namespace sim::detail;

// Holds one object keyed by process id in decimal text: set_process_app_id writes it,
// process_app_user_model_id reads it. It is a state file of its own, apart from the window table.
constexpr const char* k_app_ids_file = "app-ids.json";

// A top-level window's entry, read in place: a walk over the windows asks this of each one.
WindowView entry(Hwnd hwnd) {
    // The lookup goes through the index by handle, so asking it for each window of a walk does not
    // search the list again. A child window's handle gives an empty view, which is why the calls
    // built on this treat children as no window.
    return top_level_window(hwnd);
}

// Changes one top-level window's entry; false when there is no such window.
bool change(Hwnd hwnd, const std::function<void(Json&)>& fn) {
    bool found = false;
    // fn runs inside the update and should do no more than edit the entry. Callers raise their
    // events after this returns, because notify_window_event must not run while a state file is
    // locked.
    update_state(k_windows_file, [&](Json& s) {
        for (auto& w : s["windows"]) {
            if (w.value("hwnd", Hwnd{0}) == hwnd) {
                fn(w);
                found = true;
                return true;
            }
        }
        return false;
    });
    return found;
}

}  // namespace

Hwnd get_root_ancestor(Hwnd hwnd) {
    // A top-level window is its own root. A child answers with the parent recorded in its entry,
    // and a handle in neither list gives 0 without setting the last error.
    if (entry(hwnd)) {
        return hwnd;
    }
    const auto state = state_snapshot(k_windows_file);
    for (const auto& c : array_of(*state, "children")) {
        if (c.value("hwnd", Hwnd{0}) == hwnd) {
            return c.value("parent", Hwnd{0});
        }
    }
    return 0;
}

Hwnd get_owner(Hwnd hwnd) {
    auto w = entry(hwnd);
    // 0 stands both for a window without an owner and for a handle that names no top-level window;
    // the last error does not tell them apart.
    return w ? w->value("owner", Hwnd{0}) : 0;
}

std::optional<Rect> get_restored_rect(Hwnd hwnd) {
    if (auto code = take_failure("GetWindowPlacement")) {
        set_last_error(static_cast<uint32_t>(*code));
        return std::nullopt;
    }
    auto w = entry(hwnd);
    if (!w) {
        set_last_error(k_error_invalid_window_handle);
        return std::nullopt;
    }
    // A window with no "restored" rectangle of its own answers with its current one.
    if (w->contains("restored")) {
        return rect_from_json((*w)["restored"]);
    }
    return rect_from_json(w->value("rect", Json()));
}

std::optional<Hmonitor> monitor_from_window(Hwnd hwnd) {
    auto r = get_window_rect(hwnd);
    // A handle without a window still gets a monitor, the one asked for at (0, 0), though
    // get_window_rect has set the last error by then. Otherwise the window's centre decides: left
    // 100, right 500, top 0, bottom 300 asks about (300, 150).
    if (!r) {
        return monitor_from_point(0, 0, true);
    }
    return monitor_from_point((r->left + r->right) / 2, (r->top + r->bottom) / 2, true);
}

uint32_t get_dpi_for_window(Hwnd hwnd) {
    // This check has to come first: monitor_from_window falls back to the point (0, 0) for a dead
    // handle, so without it such a handle would get a DPI instead of 0.
    if (!is_window(hwnd)) {
        set_last_error(k_error_invalid_window_handle);
        return 0;
    }
    constexpr uint32_t k_default_dpi = 96;
    const auto monitor = monitor_from_window(hwnd);
    const auto dpi = monitor ? get_dpi_for_monitor(*monitor) : std::nullopt;
    return dpi && *dpi != 0 ? *dpi : k_default_dpi;
}

Hwnd get_shell_window() {
    // The class is compared without regard to case and any title matches. When there is no such
    // window, find_window leaves the last error set and this gives 0.
    return find_window("Progman").value_or(0);
}

std::vector<Hwnd> enum_child_windows(Hwnd parent) {
    std::vector<Hwnd> out;
    const auto state = state_snapshot(k_windows_file);
    for (const auto& c : array_of(*state, "children")) {
        // Only direct children match, in the order of the list; a child of a child is found by
        // asking again with that child as the parent.
        if (c.value("parent", Hwnd{0}) == parent) {
            out.push_back(c.value("hwnd", Hwnd{0}));
        }
    }
    return out;
}

bool show_window_async(Hwnd hwnd, int cmd) {
    return show_window(hwnd, cmd);
}

bool bring_window_to_top(Hwnd hwnd) {
    // The zeros are no place or size: the two flags keep both as they are, so only the stacking
    // order is asked to change.
    return set_window_pos(hwnd, k_hwnd_top, 0, 0, 0, 0, k_swp_nomove | k_swp_nosize);
}

bool attach_thread_input(uint32_t, uint32_t to, bool) {
    if (take_failure("AttachThreadInput")) {
        return false;
    }
    // No link between threads is recorded. Attaching and detaching answer alike, and only a target
    // thread of 0 is refused.
    return to != 0;
}

std::optional<uint32_t> dwm_cloaked(Hwnd hwnd) {
    if (take_failure("DwmGetWindowAttribute")) {
        return std::nullopt;
    }
    auto w = entry(hwnd);
    if (!w) {
        return std::nullopt;
    }
    // A window that is not cloaked gives 0, while an empty result means a failed call or no
    // top-level window. Callers must look at the value, not just at whether there is one.
    return w->value("cloaked", false) ? 2u : 0u;
}

std::optional<Rect> dwm_frame_bounds(Hwnd hwnd) {
    if (take_failure("DwmGetWindowAttribute")) {
        return std::nullopt;
    }
    auto w = entry(hwnd);
    if (!w) {
        return std::nullopt;
    }
    Rect r = rect_from_json(w->value("rect", Json()));
    if (w->contains("inset")) {
        const Rect in = rect_from_json((*w)["inset"]);
        // The inset holds a width for each edge, not a place on the screen. A rect of (100, 100,
        // 500, 400) with an inset of (8, 0, 8, 8) gives (108, 100, 492, 392).
        r = {r.left + in.left, r.top + in.top, r.right - in.right, r.bottom - in.bottom};
    }
    return r;
}

std::optional<std::string> process_app_user_model_id(const Process& process) {
    if (take_failure("GetApplicationUserModelId")) {
        return std::nullopt;
    }
    const auto ids = state_snapshot(k_app_ids_file);
    auto id = ids->value(std::to_string(process.pid()), std::string());
    // An empty id counts as none, so set_process_app_id with an empty string takes a process's id
    // away again.
    if (id.empty()) {
        return std::nullopt;
    }
    return id;
}

std::optional<std::string> window_declared_aumid(Hwnd hwnd) {
    if (take_failure("SHGetPropertyStoreForWindow")) {
        return std::nullopt;
    }
    auto w = entry(hwnd);
    if (!w || w->value("aumid", std::string()).empty()) {
        return std::nullopt;
    }
    return w->value("aumid", std::string());
}

std::optional<HThumbnail> dwm_register_thumbnail(Hwnd destination, Hwnd source) {
    // The destination must be a framework window marked "own", whichever process drew it; the
    // source may be any top-level window.
    if (take_failure("DwmRegisterThumbnail") || !entry(source) || !entry(destination) ||
        !entry(destination)->value("own", false)) {
        return std::nullopt;
    }
    HThumbnail id = 0;
    update_state(k_windows_file, [&](Json& s) {
        // The counter only moves forward here, so unregistering a thumbnail does not free its id
        // for a later one.
        id = s.value("next_thumbnail", int64_t{1});
        s["next_thumbnail"] = id + 1;
        s["thumbnails"].push_back(
            Json{{"id", id}, {"destination", destination}, {"source", source}});
        return true;
    });
    return id;
}

bool dwm_unregister_thumbnail(HThumbnail thumbnail) {
    bool found = false;
    update_state(k_windows_file, [&](Json& s) {
        auto& list = s["thumbnails"];
        if (!list.is_array()) {
            return false;
        }
        auto it = std::find_if(list.begin(), list.end(), [&](const Json& t) {
            return t.value("id", int64_t{0}) == thumbnail;
        });
        found = it != list.end();
        if (found) {
            list.erase(it);
        }
        return found;
    });
    return found;
}

std::optional<std::pair<int32_t, int32_t>> dwm_thumbnail_source_size(HThumbnail thumbnail) {
    if (take_failure("DwmQueryThumbnailSourceSize")) {
        return std::nullopt;
    }
    const auto state = state_snapshot(k_windows_file);
    for (const auto& t : array_of(*state, "thumbnails")) {
        if (t.value("id", int64_t{0}) == thumbnail) {
            // Removing a window leaves its thumbnails in the list, so the source may be gone by
            // now; that gives no size.
            auto r = get_window_rect(t.value("source", Hwnd{0}));
            if (!r) {
                return std::nullopt;
            }
            // The size is that of the source's full rectangle as it stands now, without its inset:
            // (100, 50, 500, 350) gives 400 by 300.
            return std::pair{r->right - r->left, r->bottom - r->top};
        }
    }
    return std::nullopt;
}

bool dwm_update_thumbnail_properties(HThumbnail thumbnail, const ThumbnailProperties& p) {
    if (take_failure("DwmUpdateThumbnailProperties")) {
        return false;
    }
    bool found = false;
    update_state(k_windows_file, [&](Json& s) {
        for (auto& t : s["thumbnails"]) {
            if (t.value("id", int64_t{0}) != thumbnail) {
                continue;
            }
            found = true;
            // Set even when no flag is given, so thumbnails() can tell a registered thumbnail from
            // one that has had an update. Each property below is written only with its flag and
            // otherwise keeps its earlier value.
            t["updated"] = true;
            if (p.flags & k_dwm_tnp_rectdestination) {
                t["rect"] = rect_to_json(p.destination);
            }
            if (p.flags & k_dwm_tnp_opacity) {
                t["opacity"] = p.opacity;
            }
            if (p.flags & k_dwm_tnp_visible) {
                t["visible"] = p.visible;
            }
            if (p.flags & k_dwm_tnp_sourceclientareaonly) {
                t["client_area_only"] = p.source_client_area_only;
            }
            return true;
        }
        return false;
    });
    return found;
}

namespace sim {

std::vector<SimThumbnail> thumbnails() {
    std::vector<SimThumbnail> out;
    const auto state = state_snapshot(k_windows_file);
    for (const auto& t : array_of(*state, "thumbnails")) {
        SimThumbnail x;
        x.id = t.value("id", int64_t{0});
        x.destination = t.value("destination", Hwnd{0});
        x.source = t.value("source", Hwnd{0});
        x.updated = t.value("updated", false);
        // Registering stores just the id and the two windows, so until an update brings a
        // rectangle there is none to read; visible and opacity read as false and 0.
        if (t.contains("rect")) {
            x.rect = rect_from_json(t["rect"]);
        }
        x.visible = t.value("visible", false);
        x.opacity = t.value("opacity", 0u);
        x.client_area_only = t.value("client_area_only", false);
        out.push_back(x);
    }
    return out;
}

void set_window_owner(Hwnd hwnd, Hwnd owner) {
    change(hwnd, [&](Json& w) { w["owner"] = owner; });
}

void set_window_cloaked(Hwnd hwnd, bool cloaked) {
    // The event follows only when the window exists, but also when the flag already had this
    // value.
    if (change(hwnd, [&](Json& w) { w["cloaked"] = cloaked; })) {
        detail::notify_window_event(cloaked ? k_event_object_cloaked : k_event_object_uncloaked,
                                    hwnd);
    }
}

void set_frame_inset(Hwnd hwnd, const Rect& inset) {
    change(hwnd, [&](Json& w) { w["inset"] = rect_to_json(inset); });
}

void set_restored_rect(Hwnd hwnd, const Rect& rect) {
    change(hwnd, [&](Json& w) { w["restored"] = rect_to_json(rect); });
}

void set_window_title(Hwnd hwnd, const std::string& title) {
    if (change(hwnd, [&](Json& w) { w["title"] = title; })) {
        detail::notify_window_event(k_event_object_namechange, hwnd);
    }
}

void set_window_aumid(Hwnd hwnd, const std::string& aumid) {
    change(hwnd, [&](Json& w) { w["aumid"] = aumid; });
}

Hwnd add_child_window(Hwnd parent, const std::string& class_name, uint32_t pid) {
    Hwnd hwnd = 0;
    update_state(k_windows_file, [&](Json& s) {
        // The same counter serves add_own_window, so child and top-level handles do not collide. A
        // stored 0x20040 becomes this handle, and 0x20050 is kept for the next window.
        hwnd = s.value("next_hwnd", k_first_hwnd);
        s["next_hwnd"] = hwnd + 0x10;
        auto& list = s["children"];
        if (!list.is_array()) {
            list = Json::array();
        }
        // The entry has no "own" mark, so it is not dropped when the process pid ends; it stays
        // until remove_child_window takes it out. The parent is stored as given, without a check
        // that it exists.
        list.push_back(
            Json{{"hwnd", hwnd}, {"parent", parent}, {"class", class_name}, {"pid", pid}});
        return true;
    });
    return hwnd;
}

void remove_child_window(Hwnd child) {
    update_state(k_windows_file, [&](Json& s) {
        auto& list = s["children"];
        if (!list.is_array()) {
            return false;
        }
        // Only the "children" list is searched, so a top-level window's handle changes nothing
        // here.
        auto it = std::find_if(list.begin(), list.end(),
                               [&](const Json& c) { return c.value("hwnd", Hwnd{0}) == child; });
        if (it == list.end()) {
            return false;
        }
        list.erase(it);
        return true;
    });
}

void set_process_app_id(uint32_t pid, const std::string& app_id) {
    update_state(k_app_ids_file, [&](Json& s) {
        s[std::to_string(pid)] = app_id;
        return true;
    });
}

void set_window_elevated(Hwnd hwnd, bool elevated) {
    // Only the entry changes: no event is raised, and a handle that names no top-level window is
    // ignored.
    change(hwnd, [&](Json& w) { w["elevated"] = elevated; });
}

}  // namespace sim
}  // namespace win
