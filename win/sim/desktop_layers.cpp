/*
 * Answers the window calls that build, search and rearrange the simulated desktop, working on one
 * shared JSON state. An entry's place in its array is its stacking order, so raising, lowering or
 * reparenting a window means erasing the entry and inserting it elsewhere. The public calls that
 * change something do so inside update_windows, while the helpers take the already opened state
 * and can be combined in one update. Erasing and inserting shift the entries, so iterators and
 * references are looked up again by handle after such a step.
 */
#include <algorithm>

#include "win/error.h"
#include "win/input.h"
#include "win/shell.h"
#include "win/sim/state.h"
#include "win/sim/window_table.h"
#include "win/windows.h"

// The desktop's layers: Program Manager, the icon view (SHELLDLL_DefView holding the list view)
// and the worker window that carries the wallpaper. Windows has two arrangements of them: the
// newer one keeps the worker and the icon view inside Program Manager; the classic one moves the
// icon view into a top-level worker window when Program Manager is asked for the wallpaper layer,
// and lays a second, empty worker window right behind it. Child windows live in the window
// table's "children" list, each with its parent; siblings stand in that list top first.
namespace win {
namespace {

using base::Json;
using namespace sim::detail;

// Makes the list on first use, or in place of a value that is not an array, so callers can search
// and insert without checking. A mere lookup may therefore add the key to the state.
Json& children_of(Json& s) {
    auto& list = s["children"];
    if (!list.is_array()) {
        list = Json::array();
    }
    return list;
}

// Takes the next handle and moves the counter on by 0x10, so two calls in a row give handles 0x10
// apart. The entry is only built; the caller puts it in the right list at the right place. A
// top-level window gets no "parent" key, which readers take as 0.
Json new_window(Json& s, Hwnd parent, const std::string& cls, uint32_t pid, const Json& rect) {
    const Hwnd hwnd = s.value("next_hwnd", k_first_hwnd);
    s["next_hwnd"] = hwnd + 0x10;
    Json w{{"hwnd", hwnd}, {"class", cls},    {"title", ""},
           {"pid", pid},   {"visible", true}, {"rect", rect}};
    if (parent != 0) {
        w["parent"] = parent;
    }
    return w;
}

// Where a new top child of parent goes: before its first sibling, or at the end.
size_t top_of_siblings(const Json& list, Hwnd parent) {
    // Children of different parents share one array, and only the order among siblings counts.
    // With parents [A, B, B], a new top child of B goes to index 1, and a child of C to index 3.
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].value("parent", Hwnd{0}) == parent) {
            return i;
        }
    }
    return list.size();
}

// Gives the end of the children list when nothing matches. The iterator holds until the list is
// next changed.
Json::iterator find_child(Json& s, Hwnd hwnd) {
    auto& list = children_of(s);
    return std::find_if(list.begin(), list.end(),
                        [&](const Json& c) { return c.value("hwnd", Hwnd{0}) == hwnd; });
}

// Screen position of a child's parent, for the child's rectangle given relative to it.
Point origin_of(const Json& s, Hwnd parent) {
    // Stored rectangles are screen positions for children too, so one step up is enough even for
    // nested windows. A child placed at x 10 in a parent whose left edge is 100 lands at 110. An
    // unknown parent counts as the screen's corner.
    auto p = entry_of(s, parent);
    if (!p) {
        return {0, 0};
    }
    const Rect r = rect_from_json(p->value("rect", Json()));
    return {r.left, r.top};
}

// The classic layout's answer to the worker-window message: once, the icon view moves into a new
// top-level worker window just above Program Manager, and an empty worker window goes between.
bool spawn_classic_worker(Json& s, Hwnd progman) {
    auto& list = s["windows"];
    // A worker window already on the top level means the move has been made; this check keeps a
    // repeated message from adding another pair.
    for (const auto& w : list) {
        if (w.value("class", "") == "WorkerW") {
            return false;
        }
    }
    auto pm = find_entry(s, progman);
    if (pm == list.end()) {
        return false;
    }
    const uint32_t pid = pm->value("pid", uint32_t{0});
    const Json rect = pm->value("rect", Json::array({0, 0, 0, 0}));
    Json icons_host = new_window(s, 0, "WorkerW", pid, rect);
    Json wallpaper = new_window(s, 0, "WorkerW", pid, rect);
    // The handle is read now because the entry is moved from further down.
    const Hwnd host = icons_host["hwnd"].get<Hwnd>();
    // Only the icon view changes parent. The list view has the icon view as its parent and goes
    // along without being touched.
    for (auto& c : children_of(s)) {
        if (c.value("parent", Hwnd{0}) == progman && c.value("class", "") == "SHELLDLL_DefView") {
            c["parent"] = host;
        }
    }
    // Inserting both before Program Manager, the second in front of the first, gives the order
    // icon host, empty worker, Program Manager from top to bottom.
    auto at = find_entry(s, progman);
    at = list.insert(at, std::move(wallpaper));
    list.insert(at, std::move(icons_host));
    return true;
}

}  // namespace

namespace sim::detail {

// Looks among top-level windows first, then children. Zero is refused at once because an entry
// without a handle also reads as 0. The pointer goes into the state and is valid until a list
// changes.
Json* any_entry(Json& s, Hwnd hwnd) {
    if (hwnd == 0) {
        return nullptr;
    }
    if (auto it = find_entry(s, hwnd); it != s["windows"].end()) {
        return &*it;
    }
    if (auto it = find_child(s, hwnd); it != s["children"].end()) {
        return &*it;
    }
    return nullptr;
}

// Appends to the children list, so a second call on the same state would add a second set of
// layers. The pid passed in is a fallback, used when the Program Manager entry has none.
void seed_desktop_layers(Json& s, const std::string& layout, uint32_t explorer_pid) {
    // Stored even when there is no Program Manager to fill, since send_message_timeout later reads
    // it to decide whether the worker message does anything.
    s["desktop_layout"] = layout;
    Hwnd progman = 0;
    Json rect = Json::array({0, 0, 0, 0});
    for (const auto& w : s["windows"]) {
        if (w.value("class", "") == "Progman") {
            progman = w.value("hwnd", Hwnd{0});
            rect = w.value("rect", rect);
            explorer_pid = w.value("pid", explorer_pid);
            break;
        }
    }
    if (progman == 0) {
        return;
    }
    Json view = new_window(s, progman, "SHELLDLL_DefView", explorer_pid, rect);
    Json icons = new_window(s, view["hwnd"].get<Hwnd>(), "SysListView32", explorer_pid, rect);
    auto& list = children_of(s);
    list.push_back(std::move(view));
    list.push_back(std::move(icons));
    // The worker is appended after the icon view, its sibling, and so lies beneath the icons. The
    // classic layout gets no worker until the message asks for one.
    if (layout == "newer") {
        Json worker = new_window(s, progman, "WorkerW", explorer_pid, rect);
        children_of(s).push_back(std::move(worker));
    }
}

bool toggle_desktop_icons(Hwnd folder_view) {
    bool toggled = false;
    update_windows([&](Json& s) {
        auto view = find_child(s, folder_view);
        // The handle has to be that of the icon view itself; anything else changes nothing and the
        // call returns false.
        if (view == children_of(s).end() || view->value("class", "") != "SHELLDLL_DefView") {
            return false;
        }
        for (auto& c : children_of(s)) {
            if (c.value("parent", Hwnd{0}) == folder_view &&
                c.value("class", "") == "SysListView32") {
                // Hides or shows the list view and leaves the icon view as it is. An entry without
                // the flag counts as visible, so its first toggle hides it.
                c["visible"] = !c.value("visible", true);
                toggled = true;
            }
        }
        return toggled;
    });
    return toggled;
}

// Moves, sizes and restacks a child, with x and y relative to its parent. False means that the
// handle is no child or that insert_after is unfit.
bool place_child(Json& s, Hwnd hwnd, Hwnd insert_after, int32_t x, int32_t y, int32_t cx,
                 int32_t cy, uint32_t flags, std::optional<Rect>& moved) {
    auto& list = children_of(s);
    auto it = find_child(s, hwnd);
    if (it == list.end()) {
        return false;
    }
    const Hwnd parent = it->value("parent", Hwnd{0});
    const bool special = insert_after == k_hwnd_top || insert_after == k_hwnd_bottom ||
                         insert_after == k_hwnd_topmost || insert_after == k_hwnd_notopmost;
    // When the order is to change, a real window handle in insert_after must be another child of
    // the same parent. This is settled before the position is applied, so a refused call leaves
    // the entry as it was.
    if (!(flags & k_swp_nozorder) && !special) {
        auto after = find_child(s, insert_after);
        if (insert_after == hwnd || after == list.end() ||
            after->value("parent", Hwnd{0}) != parent) {
            return false;
        }
    }
    it = find_child(s, hwnd);
    Json& w = *it;
    const Point o = origin_of(s, parent);
    apply_position_flags(w, o.x + x, o.y + y, cx, cy, flags, moved);
    if (flags & k_swp_nozorder) {
        return true;
    }
    // Copied before the erase, because w refers to the very element that goes away.
    Json entry = w;
    list.erase(it);
    // Places are worked out after the erase, so they need no correction for the removed entry. The
    // topmost and not-topmost markers act like top for a child. For bottom, moving the first A in
    // [A1, B1, A2, B2] leaves [B1, A2, B2]; the last sibling is at 1, so A1 goes to 2, right
    // behind A2.
    size_t at = top_of_siblings(list, parent);
    if (insert_after == k_hwnd_bottom) {
        at = list.size();
        for (size_t i = list.size(); i-- > 0;) {
            if (list[i].value("parent", Hwnd{0}) == parent) {
                at = i + 1;
                break;
            }
        }
    } else if (!special) {
        // The sibling is searched again since the erase may have shifted it: moving A behind B in
        // [A, B, C] finds B at 0 and inserts at 1, giving [B, A, C].
        at = static_cast<size_t>(find_child(s, insert_after) - list.begin()) + 1;
    }
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
    return true;
}

}  // namespace sim::detail

std::optional<Hwnd> find_window_ex(Hwnd parent, Hwnd child_after, const std::string& class_name) {
    if (auto code = failure("FindWindowExW")) {
        set_last_error(*code);
        return std::nullopt;
    }
    auto state = windows_state();
    // value() returns a copy of the list, which this const reference keeps alive to the end of the
    // function.
    const Json& list = parent == 0 ? state->value("windows", Json::array())
                                   : state->value("children", Json::array());
    bool past = child_after == 0;
    for (const auto& w : list) {
        const Hwnd h = w.value("hwnd", Hwnd{0});
        if (parent != 0 && w.value("parent", Hwnd{0}) != parent) {
            continue;
        }
        // The search begins after child_after, which is never a result itself. Passing the last
        // hit again walks through all windows of a class, top to bottom. A child_after that is not
        // in this list leaves nothing to find.
        if (!past) {
            past = h == child_after;
            continue;
        }
        if (names_equal_ci(w.value("class", ""), class_name)) {
            return h;
        }
    }
    set_last_error(k_error_file_not_found);
    return std::nullopt;
}

// Zero stands both for a top-level window and for an unknown handle.
Hwnd get_parent(Hwnd hwnd) {
    auto w = window(hwnd);
    return w ? w->value("parent", Hwnd{0}) : 0;
}

// Returns the former parent, so a value of 0 is a success and means the window was top-level;
// failure is the empty optional. The rectangle is left alone: the window keeps its screen position
// in the new parent.
std::optional<Hwnd> set_parent(Hwnd hwnd, Hwnd parent) {
    if (auto code = failure("SetParent")) {
        set_last_error(*code);
        return std::nullopt;
    }
    bool ok = false;
    Hwnd previous = 0;
    update_windows([&](Json& s) {
        // Both handles are checked before anything is erased, so a refused call loses no window.
        if (hwnd == parent || any_entry(s, hwnd) == nullptr ||
            (parent != 0 && any_entry(s, parent) == nullptr)) {
            return false;
        }
        Json entry;
        if (auto it = find_entry(s, hwnd); it != s["windows"].end()) {
            entry = *it;
            auto& top = s["windows"];
            top.erase(it);
        } else {
            auto c = find_child(s, hwnd);
            entry = *c;
            previous = c->value("parent", Hwnd{0});
            children_of(s).erase(c);
        }
        if (parent == 0) {
            entry.erase("parent");
            auto& top = s["windows"];
            top.insert(top.begin(), std::move(entry));
        } else {
            // A child carries no topmost state and cannot stay the foreground window, so both are
            // cleared on the way in. It enters as the top one among its new siblings.
            entry["parent"] = parent;
            entry["topmost"] = false;
            auto& list = children_of(s);
            const size_t at = top_of_siblings(list, parent);
            list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
            if (s.value("foreground", Hwnd{0}) == hwnd) {
                s["foreground"] = 0;
            }
        }
        ok = true;
        return true;
    });
    if (!ok) {
        set_last_error(k_error_invalid_window_handle);
        return std::nullopt;
    }
    // Told after the update has gone through, and not at all when the call failed.
    if (auto control = own_control(hwnd); control && control->set_child) {
        control->set_child(parent != 0);
    }
    return previous;
}

std::optional<int64_t> send_message_timeout(Hwnd hwnd, uint32_t message, uint64_t, int64_t,
                                            uint32_t, uint32_t) {
    if (auto code = failure("SendMessageTimeoutW")) {
        set_last_error(*code);
        return std::nullopt;
    }
    bool found = false;
    update_windows([&](Json& s) {
        auto it = find_entry(s, hwnd);
        // The handle may be a top-level window or a child; both count as found and get the result
        // 0. The layers are rearranged only for the worker message to a top-level Progman in the
        // classic layout. Other messages, and a repeat of this one, change nothing and still
        // succeed.
        found = any_entry(s, hwnd) != nullptr;
        if (!found || message != k_progman_spawn_worker || it == s["windows"].end() ||
            it->value("class", "") != "Progman" || s.value("desktop_layout", "") != "classic") {
            return false;
        }
        return spawn_classic_worker(s, hwnd);
    });
    if (!found) {
        set_last_error(k_error_invalid_window_handle);
        return std::nullopt;
    }
    return 0;
}

}  // namespace win
