// Which windows count as the user's application windows, their processes, and moving the focus.
#include <functional>
#include <string>
#include <vector>

#include "shell/wm/tests/fixture.h"
#include "win/hooks.h"
#include "win/processes.h"
#include "win/wm_facts.h"

namespace shell::wm::tests {
namespace {

using win::Hwnd;

// Checks the window manager's helper routines against a simulated desktop: the filter that tells
// application windows from the rest, the lookup of a process's image, activation, the focus ring
// and the border colour. The tests make windows and processes through the fixture's helpers, shape
// the scene with win::sim calls, run one routine and read the outcome back from the simulated
// system. Two of them run a table of cases inside one test body, so state left by one case has to
// be cleared before the next.
class Routines : public WmTest {};

TEST_F(Routines, WindowFilterJudgesEachKindOfWindowInBothModes) {
    struct Case {
        const char* name;
        // Turns an ordinary window into the kind the case names. It gets the fixture as well,
        // because two cases remove the window and create a different one in its place.
        std::function<void(Routines&, Hwnd, Hwnd)> change;  // the window, another app window
        // Expected answer when the filter's last argument is false, the mode manage_window uses.
        bool managed;
        // Expected answer when that argument is true. Minimised and captionless windows can pass
        // in this mode though they fail in the other.
        bool listed;
    };
    const std::vector<Case> cases = {
        {"a framed application window", [](auto&, Hwnd, Hwnd) {}, true, true},
        {"a dialog owned by another window",
         [](auto&, Hwnd w, Hwnd other) { win::sim::set_window_owner(w, other); }, false, false},
        {"a tool window",
         [](auto&, Hwnd w, Hwnd) {
             win::sim::set_window_style(w, k_app_style, win::k_ws_ex_toolwindow);
         },
         false, false},
        {"a window that never activates",
         [](auto&, Hwnd w, Hwnd) {
             win::sim::set_window_style(w, k_app_style, win::k_ws_ex_noactivate);
         },
         false, false},
        {"a child-styled window",
         [](auto&, Hwnd w, Hwnd) {
             win::sim::set_window_style(w, k_app_style | win::k_ws_child, 0);
         },
         false, false},
        {"a cloaked window", [](auto&, Hwnd w, Hwnd) { win::sim::set_window_cloaked(w, true); },
         false, false},
        {"a blank title", [](auto&, Hwnd w, Hwnd) { win::sim::set_window_title(w, " \t "); }, false,
         false},
        {"an excluded class",
         [](auto& t, Hwnd w, Hwnd) {
             win::sim::remove_window(w);
             t.app("Start", t.process("menu.exe"), {0, 0, 600, 600}, k_app_style,
                   "Windows.UI.Core.CoreWindow");
         },
         false, false},
        {"a window of the shell itself",
         [](auto& t, Hwnd w, Hwnd) {
             win::sim::remove_window(w);
             t.app("Vyreshell", win::current_pid());
         },
         false, false},
        {"60 pixels wide",
         [](auto&, Hwnd w, Hwnd) { win::set_window_pos(w, 0, 0, 0, 60, 400, win::k_swp_nozorder); },
         false, false},
        {"hidden", [](auto&, Hwnd w, Hwnd) { win::show_window(w, win::k_sw_hide); }, false, false},
        {"minimised, judged by its restored size",
         [](auto&, Hwnd w, Hwnd) {
             win::show_window(w, win::k_sw_minimize);
             // The restored rectangle is what counts for a minimised window: 800 by 600 gets it
             // listed, while the 40 pixel width of the next case does not.
             win::sim::set_restored_rect(w, {0, 0, 800, 600});
         },
         false, true},
        {"minimised to a restored size below 61",
         [](auto&, Hwnd w, Hwnd) {
             win::show_window(w, win::k_sw_minimize);
             win::sim::set_restored_rect(w, {0, 0, 40, 600});
         },
         false, false},
        {"frameless and captionless",
         [](auto&, Hwnd w, Hwnd) { win::sim::set_window_style(w, 0, 0); }, false, true},
        {"frameless and click-through",
         [](auto&, Hwnd w, Hwnd) { win::sim::set_window_style(w, 0, win::k_ws_ex_transparent); },
         false, false},
    };
    for (const auto& c : cases) {
        // The test framework sets the fixture up once per test, so the table repeats that step for
        // its own cases.
        SetUp();
        const Hwnd other = app("Other", process("other.exe"));
        const Hwnd w = app("Report - Editor", process("editor.exe"));
        c.change(*this, w, other);
        // Read back from the front of the enumeration rather than taken from w, which no longer
        // exists in the cases that replace the window.
        const Hwnd judged = win::enum_windows().front();
        EXPECT_EQ(window_filter(judged, win::current_pid(), false), c.managed) << c.name;
        EXPECT_EQ(window_filter(judged, win::current_pid(), true), c.listed) << c.name;
    }
}

TEST_F(Routines, ProcessNamesComeFromTheImagePathAndAreEmptyWhenItCannotBeRead) {
    const uint32_t editor = process("editor.exe");
    // Started with its last argument true, this process has an image path that can't be read.
    const uint32_t guarded = win::sim::start_process("C:\\Windows\\guard.exe", 0, true);
    EXPECT_EQ(pid_exe_path(editor), "C:\\Program Files\\Apps\\editor.exe");
    EXPECT_EQ(*pid_exe_name(editor), "editor.exe");
    EXPECT_EQ(*pid_exe_name(guarded), "");
    // No process was started under this id. The name is still an empty string and not a missing
    // value, so callers can dereference it.
    EXPECT_EQ(*pid_exe_name(4999999), "");
}

TEST_F(Routines, ActivationTapsAltOnlyWhileTheUserDoesNotHoldIt) {
    const Hwnd w = app("Editor", process("editor.exe"));
    win::show_window(w, win::k_sw_minimize);
    // With the window minimised and nothing in the foreground, activation has to do both jobs:
    // restore the window and bring it forward.
    win::sim::set_foreground(0);
    EXPECT_TRUE(activate_window(w));
    EXPECT_EQ(win::get_foreground_window(), w);
    EXPECT_FALSE(win::is_iconic(w));
    // The second field is true for a press and false for a release; the third is true for keys the
    // routine sends and false for the user's press below.
    const std::vector<win::sim::SeenKey> alt_tap = {{win::k_vk_lmenu, true, true},
                                                    {win::k_vk_lmenu, false, true}};
    EXPECT_EQ(win::sim::keys_seen(), alt_tap);

    win::sim::clear_keys_seen();
    win::sim::press_key(win::k_vk_lmenu, true);
    win::sim::set_foreground(0);
    EXPECT_TRUE(activate_window(w));
    // The user's own press is the one key on record. A tap sent here would include a release and
    // end the Alt the user is still holding.
    EXPECT_EQ(win::sim::keys_seen(),
              (std::vector<win::sim::SeenKey>{{win::k_vk_lmenu, true, false}}));
}

TEST_F(Routines, ForceForegroundStopsOnceTheWindowHasIt) {
    const Hwnd w = app("Editor", process("editor.exe"));
    const Hwnd other = app("Other", process("other.exe"));
    win::sim::set_foreground(other);
    force_foreground(w);
    EXPECT_EQ(win::get_foreground_window(), w);
    // Refused once, the second attempt gets it through the activation routine.
    win::sim::set_foreground(other);
    win::sim::fail_call("SetForegroundWindow", 0, 1);
    force_foreground(w);
    EXPECT_EQ(win::get_foreground_window(), w);
}

TEST_F(Routines, FocusCycleWrapsWithinTheCurrentWorkspace) {
    const Hwnd a = app("A", process("a.exe"));
    const Hwnd b = app("B", process("b.exe"));
    const Hwnd c = app("C", process("c.exe"));
    const Hwnd elsewhere = app("D", process("d.exe"));
    WindowManager m;
    // The ring for workspace 0 is a, b, c in list order. The floating b belongs to it, and the
    // window on workspace 1 is passed over.
    m.windows = {{a, 0, false}, {b, 0, true}, {elsewhere, 1, false}, {c, 0, false}};
    struct Case {
        Hwnd focused;
        int step;
        Hwnd expected;
    };
    // A focused window outside the ring counts as standing at a: a step of 1 gives b, and a step
    // of -1 wraps round to c.
    const std::vector<Case> cases = {
        {a, 1, b}, {c, 1, a}, {a, -1, c}, {elsewhere, 1, b}, {elsewhere, -1, c}, {0, 1, b},
    };
    for (const auto& k : cases) {
        m.focused = k.focused;
        // Cleared so that the window activated by the previous case can't satisfy this one.
        win::sim::set_foreground(0);
        focus_cycle(m, k.step);
        EXPECT_EQ(win::get_foreground_window(), k.expected) << k.focused << " " << k.step;
    }
    // A ring of one wraps onto itself, and the window is still activated.
    m.windows = {{a, 0, false}};
    m.focused = a;
    win::sim::set_foreground(0);
    focus_cycle(m, 1);
    EXPECT_EQ(win::get_foreground_window(), a);
}

TEST_F(Routines, BorderColoursAreWrittenRedFirst) {
    const Hwnd w = app("Editor", process("editor.exe"));
    set_window_border_color(w, 0x00D19317);
    // 0x00D19317 holds red 0x17 in its lowest byte, so it lies in memory as 17 93 D1 00. The
    // explicit length keeps the final zero byte in the string.
    EXPECT_EQ(win::sim::dwm_attribute(w, win::k_dwmwa_border_color),
              std::string("\x17\x93\xD1\x00", 4));
}

}  // namespace
}  // namespace shell::wm::tests
