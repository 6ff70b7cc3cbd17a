/*
 * Checks how a window is attached to the desktop, on a simulated machine that each case builds
 * afresh. The machine has either the newer or the classic desktop layout and, if asked, a second
 * monitor to the left of the primary one. A recording window is attached, and the tests then read
 * back its parent, place, style and stacking order, or the error and the untouched window when a
 * step fails.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "shell/wallpaper/wallpaper.h"
#include "win/monitors.h"
#include "win/sim/sim.h"
#include "win/windows.h"
#include "win/wm_facts.h"

namespace {

// A left_width of 0 keeps the default monitors. With 1280 the second monitor spans x from -1280 to
// 0, and Program Manager is widened to start at -1280 as well.
base::Json machine_with(const std::string& layout, int32_t left_width) {
    base::Json m = win::sim::default_machine();
    m["desktop_layout"] = layout;
    // A monitor left of the primary one moves the virtual screen's origin; the desktop spans the
    // whole virtual screen, as Windows lays it.
    if (left_width != 0) {
        m["monitors"].push_back({{"device_name", "\\\\.\\DISPLAY2"},
                                 {"rect", {-left_width, 0, 0, 1024}},
                                 {"work", {-left_width, 0, 0, 1024}},
                                 {"dpi", 96},
                                 {"primary", false}});
        for (auto& w : m["windows"]) {
            if (w["class"] == "Progman") {
                w["rect"] = {-left_width, 0, 1920, 1080};
            }
        }
    }
    return m;
}

// A window the way the toolkit enters its own, recording what the stand-in asks of it.
struct OwnWindow {
    std::vector<bool> child_calls;
    std::vector<int> shows;
    std::optional<win::Rect> placed;
    win::Hwnd hwnd = 0;
    OwnWindow() {
        // The callbacks hold this object's address, so it must stay where it is for as long as the
        // simulated window can call them.
        win::OwnWindowControl c;
        c.show = [this](int cmd) { shows.push_back(cmd); };
        c.place = [this](std::optional<win::Rect> r, std::optional<bool>) {
            // A place request may carry no rectangle; the last one that does is kept.
            if (r) {
                placed = r;
            }
        };
        c.set_child = [this](bool child) { child_calls.push_back(child); };
        hwnd = win::add_own_window(
            {"VyreWebWindow", "Vyreshell Live Wallpaper", {0, 0, 800, 600}, false}, c);
    }
};

}  // namespace

TEST(AttachToDesktop, LaysTheWindowBetweenIconsAndWallpaperInBothLayouts) {
    struct Case {
        const char* layout;
        int32_t left_width;
    };
    // With the monitor on the left the desktop starts at x = -1280, so the window must sit 1280
    // pixels inside its parent to cover the primary monitor, whose left edge is 0. Mixing up
    // parent and screen coordinates passes at width 0 and fails here.
    for (const Case c :
         {Case{"newer", 0}, Case{"classic", 0}, Case{"classic", 1280}, Case{"newer", 1280}}) {
        SCOPED_TRACE(std::string(c.layout) + " " + std::to_string(c.left_width));
        win::sim::TestRoot root(machine_with(c.layout, c.left_width));
        OwnWindow w;
        const win::Hwnd progman = *win::find_window("Progman");
        ASSERT_TRUE(shell::wallpaper::attach_to_desktop_workerw(w.hwnd).ok());

        // Covers the primary monitor only, shown without taking the focus, a child with no frame.
        EXPECT_EQ(win::get_window_rect(w.hwnd), (win::Rect{0, 0, 1920, 1080}));
        EXPECT_TRUE(win::is_window_visible(w.hwnd));
        EXPECT_NE(win::get_foreground_window(), w.hwnd);
        EXPECT_EQ(w.child_calls, std::vector<bool>{true});
        const int64_t style = win::get_window_long_ptr(w.hwnd, win::k_gwl_style);
        // Of these style bits only the child bit may remain; a leftover popup or caption bit makes
        // the masked value differ.
        EXPECT_EQ(style & (win::k_ws_child | win::k_ws_popup | win::k_ws_caption), win::k_ws_child);
        const auto tops = win::enum_windows();
        // A child window is no longer listed among the top-level ones. The same list serves below
        // for the stacking order.
        EXPECT_EQ(std::count(tops.begin(), tops.end(), w.hwnd), 0);

        const win::Hwnd parent = win::get_parent(w.hwnd);
        if (std::string(c.layout) == "newer") {
            // Inside Program Manager: the icon view, then the video, then the worker.
            EXPECT_EQ(parent, progman);
            const auto kids = win::enum_child_windows(progman);
            ASSERT_EQ(kids.size(), 3u);
            EXPECT_EQ(win::get_class_name(kids[0]), "SHELLDLL_DefView");
            EXPECT_EQ(kids[1], w.hwnd);
            EXPECT_EQ(win::get_class_name(kids[2]), "WorkerW");
        } else {
            // The empty worker window right behind the one that holds the icons.
            EXPECT_EQ(win::get_class_name(parent), "WorkerW");
            // The list runs from front to back, so the entry before the worker is the window in
            // front of it and the entry after is the one behind.
            auto it = std::find(tops.begin(), tops.end(), parent);
            ASSERT_NE(it, tops.begin());
            ASSERT_NE(it, tops.end());
            EXPECT_TRUE(shell::wallpaper::find_child_window(*(it - 1), "SHELLDLL_DefView"));
            EXPECT_EQ(*(it + 1), progman);
            EXPECT_EQ(win::enum_child_windows(parent), std::vector<win::Hwnd>{w.hwnd});
        }
        // Attaching again finds the same layer and makes no second one.
        ASSERT_TRUE(shell::wallpaper::attach_to_desktop_workerw(w.hwnd).ok());
        EXPECT_EQ(win::get_parent(w.hwnd), parent);
        // Only top-level windows are counted. Classic has two workers, the icons' holder and the
        // empty one; in the newer layout the worker is a child of Program Manager, which gives 0.
        EXPECT_EQ(win::find_windows_by_class("WorkerW").size(),
                  std::string(c.layout) == "classic" ? 2u : 0u);
        win::remove_own_window(w.hwnd);
        EXPECT_FALSE(win::is_window(w.hwnd));
    }
}

TEST(AttachToDesktop, FailsWithTheReasonAndLeavesTheWindowAlone) {
    struct Case {
        const char* what;
        const char* fail;
        bool drop_progman;
        const char* error;
    };
    // The injected code 5 shows up in the text only for SetParent. A failed search for the icon
    // view ends in the function's own message instead.
    const Case cases[] = {
        {"no Program Manager", nullptr, true, "(os error 2)"},
        {"no icon view to follow", "FindWindowExW", false,
         "could not find the desktop WorkerW window"},
        {"SetParent refused", "SetParent", false, "(os error 5)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        win::sim::TestRoot root(machine_with("classic", 0));
        OwnWindow w;
        if (c.drop_progman) {
            win::sim::remove_window(*win::find_window("Progman"));
        }
        if (c.fail) {
            win::sim::fail_call(c.fail, 5);
        }
        auto r = shell::wallpaper::attach_to_desktop_workerw(w.hwnd);
        ASSERT_FALSE(r.ok());
        EXPECT_NE(r.error().find(c.error), std::string::npos) << r.error();
        EXPECT_EQ(win::get_parent(w.hwnd), 0);
        // No call at all, rather than one that was undone: the window must not be told it is a
        // child before the attach has succeeded.
        EXPECT_TRUE(w.child_calls.empty());
        EXPECT_FALSE(win::is_window_visible(w.hwnd));
    }
}
