// vyre-desktop: the stand-in's desktop on a real X display, what Windows' own desktop windows do.
// One window per monitor, below every other window, shows that monitor's wallpaper in its
// position over the background colour, and shows it again whenever the wallpaper changes. A
// click on them gives the desktop the focus and makes it the foreground. A program's window set
// inside the desktop (a live wallpaper in the worker window) is kept just above them, under every
// other; and while the stand-in's taskbar is visible (no shell hides it), a strip stands in its
// place.
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "base/image.h"
#include "win/monitors.h"
#include "win/registry.h"
#include "win/sim/desktop_paint.h"
#include "win/sim/desktop_windows.h"
#include "win/sim/sim.h"
#include "win/sim/window_table.h"
#include "win/wallpaper.h"
#include "win/windows.h"

namespace {

using base::image::Rgba;
namespace desktop = win::sim::desktop;

struct Monitor {
    std::string name;
    win::Rect rect;
};

// What was last drawn on one monitor, so that an unrelated state write repaints nothing.
struct Shown {
    std::string path;
    std::filesystem::file_time_type written{};
    int32_t position = -1;
    uint32_t background = 0;
    win::Rect rect;
    bool operator==(const Shown&) const = default;
};

struct Surface {
    Monitor monitor;
    xcb_window_t window = 0;
    Shown shown;
};

std::vector<Monitor> monitors() {
    std::vector<Monitor> out;
    if (auto handles = win::enum_display_monitors()) {
        for (auto h : *handles) {
            if (auto info = win::get_monitor_info(h)) {
                out.push_back({info->device_name, info->monitor});
            }
        }
    }
    return out;
}

win::Rect box_of(const std::vector<Monitor>& all) {
    win::Rect box = all.empty() ? win::Rect{} : all.front().rect;
    for (const auto& m : all) {
        box.left = std::min(box.left, m.rect.left);
        box.top = std::min(box.top, m.rect.top);
        box.right = std::max(box.right, m.rect.right);
        box.bottom = std::max(box.bottom, m.rect.bottom);
    }
    return box;
}

uint32_t background_colour() {
    auto v = win::reg_get_value(win::RegRoot::current_user, "Control Panel\\Colors", "Background",
                                win::k_rrf_rt_reg_sz);
    if (v) {
        if (auto c = desktop::parse_background(v->text)) {
            return *c;
        }
    }
    return 0x000000;
}

using desktop::atom;

// A window the window manager keeps in the desktop layer, under every other, with no frame and
// no focus; without a window manager it is lowered under everything by hand.
xcb_window_t make_window(xcb_connection_t* c, xcb_screen_t* screen, const win::Rect& r) {
    const xcb_window_t w = xcb_generate_id(c);
    const uint32_t values[] = {screen->black_pixel,
                               XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, static_cast<int16_t>(r.left),
                      static_cast<int16_t>(r.top), static_cast<uint16_t>(r.right - r.left),
                      static_cast<uint16_t>(r.bottom - r.top), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    const xcb_atom_t type = atom(c, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t desktop_type = atom(c, "_NET_WM_WINDOW_TYPE_DESKTOP");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, type, XCB_ATOM_ATOM, 32, 1, &desktop_type);
    const xcb_atom_t state = atom(c, "_NET_WM_STATE");
    const xcb_atom_t states[] = {
        atom(c, "_NET_WM_STATE_BELOW"), atom(c, "_NET_WM_STATE_SKIP_TASKBAR"),
        atom(c, "_NET_WM_STATE_SKIP_PAGER"), atom(c, "_NET_WM_STATE_STICKY")};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, state, XCB_ATOM_ATOM, 32, 4, states);
    // WM_HINTS: the input field is set and true: a click gives the desktop the focus, as on
    // Windows, so a pop-up that closes when it loses the focus closes.
    const uint32_t hints[9] = {1, 1, 0, 0, 0, 0, 0, 0, 0};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9,
                        hints);
    // _MOTIF_WM_HINTS: decorations given, none.
    const uint32_t motif[5] = {2, 0, 0, 0, 0};
    const xcb_atom_t motif_atom = atom(c, "_MOTIF_WM_HINTS");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, motif_atom, motif_atom, 32, 5, motif);
    const char name[] = "Program Manager";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        sizeof name - 1, name);
    const char cls[] = "progman\0Progman";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        sizeof cls, cls);
    xcb_map_window(c, w);
    const uint32_t below[] = {XCB_STACK_MODE_BELOW};
    xcb_configure_window(c, w, XCB_CONFIG_WINDOW_STACK_MODE, below);
    return w;
}

// Puts the image on the window as its background, so the server redraws it by itself.
void show_image(xcb_connection_t* c, xcb_screen_t* screen, xcb_window_t w, const Rgba& image) {
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, screen->root_depth, pixmap, w, static_cast<uint16_t>(image.width),
                      static_cast<uint16_t>(image.height));
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, pixmap, 0, nullptr);
    // 32-bit BGRX rows, in strips that keep each request well under the server's limit.
    const uint32_t max_bytes = xcb_get_maximum_request_length(c) * 4u - 64u;
    const uint32_t row_bytes = image.width * 4;
    const uint32_t rows_per_strip = std::max<uint32_t>(1, max_bytes / std::max(row_bytes, 1u));
    std::vector<uint8_t> strip;
    for (uint32_t y = 0; y < image.height; y += rows_per_strip) {
        const uint32_t rows = std::min(rows_per_strip, image.height - y);
        strip.resize(size_t(rows) * row_bytes);
        const uint8_t* src = &image.pixels[size_t(y) * row_bytes];
        for (size_t i = 0; i < strip.size(); i += 4) {
            strip[i] = src[i + 2];
            strip[i + 1] = src[i + 1];
            strip[i + 2] = src[i];
            strip[i + 3] = 0;
        }
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, static_cast<uint16_t>(image.width),
                      static_cast<uint16_t>(rows), 0, static_cast<int16_t>(y), 0,
                      screen->root_depth, static_cast<uint32_t>(strip.size()), strip.data());
    }
    xcb_change_window_attributes(c, w, XCB_CW_BACK_PIXMAP, &pixmap);
    xcb_clear_area(c, 0, w, 0, 0, 0, 0);
    xcb_free_gc(c, gc);
    xcb_free_pixmap(c, pixmap);
}

Shown wanted(const Monitor& m) {
    Shown s;
    s.path = win::sim::desktop_wallpaper_of(m.name);
    // A wallpaper named in Windows' form (the seeded one) is a file below the root.
    if (auto native = win::sim::native_path(s.path)) {
        s.path = native->string();
    }
    std::error_code ec;
    if (!s.path.empty()) {
        s.written = std::filesystem::last_write_time(s.path, ec);
    }
    s.position = win::sim::desktop_wallpaper_position();
    s.background = background_colour();
    s.rect = m.rect;
    return s;
}

void paint(xcb_connection_t* c, xcb_screen_t* screen, Surface& surface, const Shown& now,
           const win::Rect& all) {
    Rgba picture;
    if (!now.path.empty()) {
        base::image::DecodeOptions options;
        auto decoded = base::image::decode_file(now.path, options);
        if (decoded) {
            picture = std::move(*decoded);
        } else {
            std::fprintf(stderr, "vyre-desktop: cannot show %s: %s\n", now.path.c_str(),
                         decoded.error().c_str());
        }
    }
    show_image(c, screen, surface.window,
               desktop::compose(picture, now.position, surface.monitor.rect, all, now.background));
    xcb_flush(c);
    surface.shown = now;
}

// The titles of the programs' own windows that stand inside the desktop's windows (a live
// wallpaper parented to the worker window): on Windows they are part of the desktop.
std::set<std::string> desktop_children() {
    std::set<std::string> out;
    const auto state = win::sim::detail::windows_state();
    if (!state || !state->contains("children")) {
        return out;
    }
    for (const auto& w : (*state)["children"]) {
        if (w.value("own", false) && w.value("visible", false)) {
            out.insert(w.value("title", ""));
        }
    }
    return out;
}

std::string window_name(xcb_connection_t* c, xcb_window_t w, xcb_atom_t utf8_name,
                        xcb_atom_t utf8) {
    std::string name;
    for (auto [property, type] :
         {std::pair{utf8_name, utf8},
          std::pair{xcb_atom_t{XCB_ATOM_WM_NAME}, xcb_atom_t{XCB_ATOM_STRING}}}) {
        auto* r =
            xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, type, 0, 1024), nullptr);
        if (r) {
            name.assign(static_cast<const char*>(xcb_get_property_value(r)),
                        static_cast<size_t>(xcb_get_property_value_length(r)));
            std::free(r);
        }
        if (!name.empty()) {
            break;
        }
    }
    return name;
}

// The managed windows bottom first: the window manager's stacking list, or without one the
// root's own children.
std::vector<xcb_window_t> stacking(xcb_connection_t* c, xcb_screen_t* screen, xcb_atom_t list,
                                   bool& managed) {
    std::vector<xcb_window_t> out;
    if (auto* r = xcb_get_property_reply(
            c, xcb_get_property(c, 0, screen->root, list, XCB_ATOM_WINDOW, 0, 4096), nullptr)) {
        const auto* v = static_cast<const xcb_window_t*>(xcb_get_property_value(r));
        out.assign(v, v + xcb_get_property_value_length(r) / 4);
        std::free(r);
    }
    managed = !out.empty();
    if (managed) {
        return out;
    }
    if (auto* r = xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), nullptr)) {
        const xcb_window_t* v = xcb_query_tree_children(r);
        out.assign(v, v + xcb_query_tree_children_length(r));
        std::free(r);
    }
    return out;
}

// Windows inside the desktop the window manager was asked to give up, to be mapped again.
std::set<xcb_window_t> g_released;
std::map<xcb_window_t, int> g_releases;
// Set while a window inside the desktop stands out of place: it is looked at again shortly.
bool g_out_of_place = false;

// A window inside the desktop is part of it, as on Windows: in the window manager's desktop layer
// (where an undecorated window the size of the monitor is not taken for a full-screen one raised
// over the bar) and never given the focus.
xcb_window_t parent_of(xcb_connection_t* c, xcb_window_t w) {
    xcb_window_t parent = XCB_WINDOW_NONE;
    if (auto* r = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr)) {
        parent = r->parent;
        std::free(r);
    }
    return parent;
}

bool viewable(xcb_connection_t* c, xcb_window_t w) {
    bool shown = false;
    if (auto* r = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr)) {
        shown = r->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(r);
    }
    return shown;
}

void mark_desktop_part(xcb_connection_t* c, xcb_window_t w, xcb_window_t root, bool managed,
                       bool out_of_place) {
    static const xcb_atom_t type = atom(c, "_NET_WM_WINDOW_TYPE");
    static const xcb_atom_t desktop_type = atom(c, "_NET_WM_WINDOW_TYPE_DESKTOP");
    bool marked = false;
    if (auto* r = xcb_get_property_reply(c, xcb_get_property(c, 0, w, type, XCB_ATOM_ATOM, 0, 1),
                                         nullptr)) {
        marked = xcb_get_property_value_length(r) == 4 &&
                 *static_cast<const xcb_atom_t*>(xcb_get_property_value(r)) == desktop_type;
        std::free(r);
    }
    if (!marked) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, type, XCB_ATOM_ATOM, 32, 1, &desktop_type);
        const uint32_t hints[9] = {1, 0, 0, 0, 0, 0, 0, 0, 0};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32,
                            9, hints);
    } else if (!out_of_place) {
        return;
    }
    // A window manager reads a window's type when it takes the window on: it is asked to give
    // the window up, and once it has put the window back on the root (remap_released), takes it
    // on again into the desktop layer, above the desktop window. One that keeps windows straight
    // on the root is not asked; one that took the window on a moment ago may let the request
    // pass, so a few more are made while the window stays out of place.
    if (g_released.count(w) > 0 && viewable(c, w)) {
        g_released.erase(w);  // mapped again without being given up
    }
    if (managed && g_released.count(w) == 0 && g_releases[w] < 3 && parent_of(c, w) != root) {
        ++g_releases[w];
        g_released.insert(w);
        xcb_unmap_window(c, w);
    }
}

void remap_released(xcb_connection_t* c, const xcb_reparent_notify_event_t& e, xcb_window_t root) {
    if (e.parent == root && g_released.erase(e.window) > 0) {
        xcb_map_window(c, e.window);
        xcb_flush(c);
    }
}

// Keeps every window inside the desktop just above the lowest desktop window and under every
// other window, those opened before it included: a window the window manager raised (a new
// window, a focus, a state change) is put back.
void keep_desktop_children(xcb_connection_t* c, xcb_screen_t* screen,
                           const std::vector<Surface>& surfaces) {
    g_out_of_place = false;
    const std::set<std::string> titles = desktop_children();
    if (titles.empty() || surfaces.empty()) {
        return;
    }
    static const xcb_atom_t list = atom(c, "_NET_CLIENT_LIST_STACKING");
    static const xcb_atom_t utf8_name = atom(c, "_NET_WM_NAME");
    static const xcb_atom_t utf8 = atom(c, "UTF8_STRING");
    bool managed = false;
    const std::vector<xcb_window_t> order = stacking(c, screen, list, managed);
    // A restack the window manager did not follow is not asked again for the same order.
    static std::vector<xcb_window_t> tried;
    const bool asked = order == tried;
    size_t lowest = order.size();
    for (const auto& s : surfaces) {
        lowest = std::min(
            lowest,
            static_cast<size_t>(std::find(order.begin(), order.end(), s.window) - order.begin()));
    }
    if (lowest == order.size()) {
        return;
    }
    // Walking up from the desktop: the desktop's own windows may come first, then every window
    // inside it; one of those found past another window is out of place.
    bool others_seen = false;
    xcb_window_t below = order[lowest];
    for (size_t i = lowest + 1; i < order.size(); ++i) {
        const xcb_window_t w = order[i];
        const bool surface = std::any_of(surfaces.begin(), surfaces.end(),
                                         [&](const Surface& s) { return s.window == w; });
        const bool child = !surface && titles.count(window_name(c, w, utf8_name, utf8)) > 0;
        if (child) {
            mark_desktop_part(c, w, screen->root, managed, others_seen);
            g_out_of_place = g_out_of_place || others_seen;
        }
        if (surface || (child && !others_seen)) {
            below = w;
            continue;
        }
        if (!child || g_released.count(w) > 0) {
            others_seen = others_seen || !child;
            continue;
        }
        if (asked) {
            continue;
        }
        const uint32_t values[] = {below, XCB_STACK_MODE_ABOVE};
        xcb_configure_window(c, w, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE,
                             values);
        below = w;
        tried = order;
    }
    xcb_flush(c);
}

// The taskbar Windows draws while no shell hides it: a plain strip where the stand-in's taskbar
// stands, in the window manager's layer above the windows, taking no focus. An auto-hidden one
// behaves as Windows' does: it comes up whole when it is shown and when the pointer touches its
// screen edge, and slides back to a line of its edge once the pointer has left it for a moment.
struct Taskbar {
    xcb_window_t window = 0;
    std::optional<win::Rect> placed;  // where the strip stands now; none while it is unmapped
    std::optional<win::Rect> full;    // the stand-in's rectangle of the taskbar
    bool autohide = false;
    bool raised = false;
    std::optional<std::chrono::steady_clock::time_point> tuck_at;
};

// How long an auto-hidden taskbar stays up: once shown, and once the pointer has left it.
constexpr std::chrono::milliseconds k_taskbar_shown_for{3000};
constexpr std::chrono::milliseconds k_taskbar_left_for{1000};
// What stays of an auto-hidden taskbar at its edge, where the pointer finds it.
constexpr int32_t k_taskbar_line = 2;

struct TaskbarWanted {
    win::Rect rect;
    bool autohide = false;
};

std::optional<TaskbarWanted> taskbar_wanted() {
    const auto state = win::sim::detail::windows_state();
    if (!state || !state->contains("windows")) {
        return std::nullopt;
    }
    const bool autohide = (state->value("appbar_state", uint32_t{0}) & win::k_abs_autohide) != 0;
    for (const auto& w : (*state)["windows"]) {
        if (w.value("class", "") != "Shell_TrayWnd") {
            continue;
        }
        const auto& r = w.contains("rect") ? w["rect"] : base::Json();
        if (!w.value("visible", false) || !r.is_array() || r.size() != 4) {
            return std::nullopt;
        }
        const win::Rect rect{r[0].get<int32_t>(), r[1].get<int32_t>(), r[2].get<int32_t>(),
                             r[3].get<int32_t>()};
        if (rect.right <= rect.left || rect.bottom <= rect.top) {
            return std::nullopt;
        }
        return TaskbarWanted{rect, autohide};
    }
    return std::nullopt;
}

// The line of an auto-hidden taskbar at its edge: a wide one at the top or the bottom, a tall
// one at the left or the right, whichever side of the screen it stands on.
win::Rect tucked(const win::Rect& r) {
    win::Rect t = r;
    if (r.right - r.left >= r.bottom - r.top) {
        if (r.top > 0) {
            t.top = r.bottom - k_taskbar_line;
        } else {
            t.bottom = r.top + k_taskbar_line;
        }
    } else if (r.left > 0) {
        t.left = r.right - k_taskbar_line;
    } else {
        t.right = r.left + k_taskbar_line;
    }
    return t;
}

xcb_window_t make_taskbar(xcb_connection_t* c, xcb_screen_t* screen) {
    const xcb_window_t w = xcb_generate_id(c);
    const uint32_t values[] = {0x202020, XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    const xcb_atom_t type = atom(c, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t dock_type = atom(c, "_NET_WM_WINDOW_TYPE_DOCK");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, type, XCB_ATOM_ATOM, 32, 1, &dock_type);
    const xcb_atom_t states[] = {
        atom(c, "_NET_WM_STATE_ABOVE"), atom(c, "_NET_WM_STATE_SKIP_TASKBAR"),
        atom(c, "_NET_WM_STATE_SKIP_PAGER"), atom(c, "_NET_WM_STATE_STICKY")};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 4,
                        states);
    const uint32_t hints[9] = {1, 0, 0, 0, 0, 0, 0, 0, 0};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9,
                        hints);
    const char cls[] = "shell_traywnd\0Shell_TrayWnd";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        sizeof cls, cls);
    return w;
}

// Maps the strip at the rectangle, or unmaps it without one.
void place_taskbar(xcb_connection_t* c, Taskbar& bar, const std::optional<win::Rect>& at) {
    if (at == bar.placed) {
        return;
    }
    if (at) {
        const uint32_t place[] = {static_cast<uint32_t>(at->left), static_cast<uint32_t>(at->top),
                                  static_cast<uint32_t>(at->right - at->left),
                                  static_cast<uint32_t>(at->bottom - at->top)};
        xcb_configure_window(c, bar.window,
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                 XCB_CONFIG_WINDOW_HEIGHT,
                             place);
        // WM_NORMAL_HINTS: the place and size are the program's own, for the window manager to
        // keep.
        uint32_t hints[18] = {1 | 2 | 4 | 8};
        std::copy(std::begin(place), std::end(place), hints + 1);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, bar.window, XCB_ATOM_WM_NORMAL_HINTS,
                            XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
        if (!bar.placed) {
            xcb_map_window(c, bar.window);
        }
    } else {
        xcb_unmap_window(c, bar.window);
    }
    xcb_flush(c);
    bar.placed = at;
}

void place_taskbar_as_wanted(xcb_connection_t* c, Taskbar& bar) {
    if (!bar.full) {
        place_taskbar(c, bar, std::nullopt);
    } else {
        place_taskbar(c, bar, bar.raised ? *bar.full : tucked(*bar.full));
    }
}

// Follows the stand-in's taskbar: shown or hidden, where, and whether it hides itself.
void show_taskbar(xcb_connection_t* c, Taskbar& bar) {
    const std::optional<TaskbarWanted> now = taskbar_wanted();
    if (!now) {
        bar.full.reset();
        bar.tuck_at.reset();
    } else {
        const bool appeared = !bar.full;
        bar.full = now->rect;
        if (!now->autohide) {
            bar.raised = true;
            bar.tuck_at.reset();
        } else if (appeared || !bar.autohide) {
            bar.raised = true;
            bar.tuck_at = std::chrono::steady_clock::now() + k_taskbar_shown_for;
        }
        bar.autohide = now->autohide;
    }
    place_taskbar_as_wanted(c, bar);
}

bool pointer_over(xcb_connection_t* c, xcb_window_t root, const win::Rect& r) {
    xcb_query_pointer_reply_t* p = xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr);
    if (!p) {
        return false;
    }
    const bool over =
        p->root_x >= r.left && p->root_x < r.right && p->root_y >= r.top && p->root_y < r.bottom;
    std::free(p);
    return over;
}

// An auto-hidden taskbar's own moves: up when the pointer reaches its line, back down once the
// pointer has been off it for a moment.
void taskbar_pointer(xcb_connection_t* c, Taskbar& bar, uint8_t type) {
    if (!bar.full || !bar.autohide) {
        return;
    }
    if (type == XCB_ENTER_NOTIFY) {
        bar.raised = true;
        bar.tuck_at.reset();
        place_taskbar_as_wanted(c, bar);
    } else if (type == XCB_LEAVE_NOTIFY && bar.raised) {
        bar.tuck_at = std::chrono::steady_clock::now() + k_taskbar_left_for;
    }
}

void tuck_taskbar_if_due(xcb_connection_t* c, xcb_window_t root, Taskbar& bar) {
    if (!bar.tuck_at || std::chrono::steady_clock::now() < *bar.tuck_at) {
        return;
    }
    bar.tuck_at.reset();
    if (!bar.full || !bar.autohide) {
        return;
    }
    if (pointer_over(c, root, *bar.full)) {
        return;
    }
    bar.raised = false;
    place_taskbar_as_wanted(c, bar);
}

// The poll's wait: the desktop's own, shortened to the taskbar's next move.
int poll_timeout(const Taskbar& bar, int otherwise) {
    if (!bar.tuck_at) {
        return otherwise;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          *bar.tuck_at - std::chrono::steady_clock::now())
                          .count();
    const int wait = static_cast<int>(std::clamp<int64_t>(left, 0, 60'000)) + 1;
    return otherwise < 0 ? wait : std::min(otherwise, wait);
}

// A click on the desktop: it takes the focus and becomes the foreground window, as Windows'
// desktop does.
void desktop_clicked(xcb_connection_t* c, const xcb_button_press_event_t& e) {
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, e.event, e.time);
    xcb_flush(c);
    if (auto progman = win::find_window("Progman")) {
        win::set_foreground_window(*progman);
    }
}

}  // namespace

int main() {
    if (auto r = win::sim::init(); !r) {
        std::fprintf(stderr, "vyre-desktop: %s\n", r.error().c_str());
        return 1;
    }
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "vyre-desktop: cannot open the display\n");
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    // Every state file of the machine is written by a rename into this folder.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    const std::string folder = (win::sim::root() / "sim").string();
    std::filesystem::create_directories(folder);
    inotify_add_watch(watch, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE);

    std::vector<Surface> surfaces;
    const auto all_monitors = monitors();
    const win::Rect all = box_of(all_monitors);
    for (const auto& m : all_monitors) {
        surfaces.push_back({m, make_window(c, screen, m.rect), {}});
    }
    for (auto& s : surfaces) {
        paint(c, screen, s, wanted(s.monitor), all);
    }
    // Restacks follow the window manager's stacking list, or the root's children without one.
    const uint32_t root_events[] = {XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY |
                                    XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, root_events);
    keep_desktop_children(c, screen, surfaces);
    Taskbar taskbar;
    taskbar.window = make_taskbar(c, screen);
    show_taskbar(c, taskbar);
    // The programs' windows are drawn only where the user drives the machine for real; a test
    // feeding the stand-in by hand sees its windows only in the stand-in's state.
    const char* real = std::getenv("VYRE_REAL_INPUT");
    std::optional<desktop::ProgramWindows> programs;
    if (real != nullptr && std::string(real) == "1") {
        programs.emplace(c, screen);
        programs->follow();
    }
    std::printf("desktop shown on %zu monitor(s)\n", surfaces.size());
    std::fflush(stdout);

    pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {watch, POLLIN, 0}};
    for (;;) {
        const int ready = poll(fds, 2, poll_timeout(taskbar, g_out_of_place ? 500 : -1));
        if (ready < 0 && errno != EINTR) {
            return 1;
        }
        bool restack = false;
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            const uint8_t type = e->response_type & 0x7f;
            if (programs && programs->handle(e)) {
                std::free(e);
                continue;
            }
            if (type == XCB_BUTTON_PRESS) {
                const auto* press = reinterpret_cast<xcb_button_press_event_t*>(e);
                if (std::any_of(surfaces.begin(), surfaces.end(),
                                [&](const Surface& s) { return s.window == press->event; })) {
                    desktop_clicked(c, *press);
                }
            }
            if ((type == XCB_ENTER_NOTIFY || type == XCB_LEAVE_NOTIFY) &&
                reinterpret_cast<xcb_enter_notify_event_t*>(e)->event == taskbar.window) {
                taskbar_pointer(c, taskbar, type);
            }
            if (type == XCB_REPARENT_NOTIFY) {
                remap_released(c, *reinterpret_cast<xcb_reparent_notify_event_t*>(e), screen->root);
            }
            restack = restack || type == XCB_CONFIGURE_NOTIFY || type == XCB_MAP_NOTIFY ||
                      type == XCB_PROPERTY_NOTIFY;
            std::free(e);
        }
        if (xcb_connection_has_error(c)) {
            return 0;
        }
        if (fds[1].revents & POLLIN) {
            char buffer[4096];
            while (read(watch, buffer, sizeof buffer) > 0) {
            }
            for (auto& s : surfaces) {
                if (Shown now = wanted(s.monitor); !(now == s.shown)) {
                    paint(c, screen, s, now, all);
                }
            }
            show_taskbar(c, taskbar);
            if (programs) {
                programs->follow();
            }
            restack = true;
        }
        tuck_taskbar_if_due(c, screen->root, taskbar);
        if (restack || ready == 0) {
            keep_desktop_children(c, screen, surfaces);
        }
    }
}
