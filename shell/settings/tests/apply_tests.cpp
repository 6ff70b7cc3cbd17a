/*
 * Each test hands apply_settings an old and a new record and checks which neighbours it calls, in
 * what order, and what error it returns. The Recorder's neighbours add one line of text per call
 * to its calls list. The table covers the steps that run at once. The two cursor tests move the
 * recorder's clock with advance to reach the delayed steps, and pass one ApplyState from call to
 * call. The last test uses neighbours with nothing behind them, to show which missing ones cause
 * an error.
 */
#include <gtest/gtest.h>

#include <functional>

#include "shell/settings/apply.h"
#include "shell/settings/tests/neighbours_fixture.h"
#include "shell/surface/effects.h"

using namespace shell::settings;
using settings_test::Recorder;

namespace {

using Edit = std::function<void(Settings&)>;

// One row of the table. Both edits start from a fresh default record, not from each other, so a
// field set only by old_edit goes back to its default in the new record and counts as a change.
struct Case {
    const char* name;
    Edit old_edit;  // applied to the defaults for the old record
    Edit new_edit;  // applied to the defaults for the new record
    std::function<void(Recorder&)> setup;
    // The whole list in order: a call too many fails the row just as a missing one does.
    std::vector<std::string> calls;
    std::string error;  // empty: success
};

// As new_edit it does not mean "no change": with an old_edit that turns the bar off, it makes a
// row where the bar comes on.
void none(Settings&) {}
void no_setup(Recorder&) {}

}  // namespace

TEST(ApplySettings, EachChangeTouchesOnlyItsNeighbours) {
    const Case cases[] = {
        {"equal records", none, none, no_setup, {}, ""},
        {"bar height, bar on",
         none,
         [](Settings& s) { s.bar.height = 40; },
         no_setup,
         {"reserve_bar_space(40)", "emit_to(bar,bar://visible,true)"},
         ""},
        {"bar height, bar off",
         [](Settings& s) { s.bar.enabled = false; },
         [](Settings& s) {
             // Repeated because the new record starts from the defaults; without it the bar would
             // come on in this row and its window would be opened.
             s.bar.enabled = false;
             s.bar.height = 40;
         },
         no_setup,
         {},
         ""},
        {"bar height, no bar window yet",
         none,
         [](Settings& s) { s.bar.height = 40; },
         [](Recorder& r) { r.bar_exists = false; },
         {"open_bar_window"},
         ""},
        {"auto-hide starts its watcher",
         none,
         [](Settings& s) { s.bar.autohide = true; },
         no_setup,
         {"reserve_bar_space(32)", "spawn_bar_autohide_watcher", "emit_to(bar,bar://visible,true)"},
         ""},
        {"bar off gives the taskbar back",
         none,
         [](Settings& s) { s.bar.enabled = false; },
         no_setup,
         {"close_bar_window", "give_taskbar_back"},
         ""},
        {"bar on with hideTaskbar hides it",
         [](Settings& s) { s.bar.enabled = false; },
         none,
         no_setup,
         {"close_bar_window", "open_bar_window", "hide_windows_taskbar"},
         ""},
        {"bar on without hideTaskbar leaves it",
         [](Settings& s) {
             // hideTaskbar is false in both records, so only the bar's switch differs and the
             // taskbar is not touched.
             s.bar.enabled = false;
             s.bar.hideTaskbar = false;
         },
         [](Settings& s) { s.bar.hideTaskbar = false; },
         no_setup,
         {"close_bar_window", "open_bar_window"},
         ""},
        {"hideTaskbar off gives it back",
         none,
         [](Settings& s) { s.bar.hideTaskbar = false; },
         no_setup,
         {"give_taskbar_back"},
         ""},
        {"bottom edge re-hides",
         none,
         [](Settings& s) { s.bar.bottomEdge = "dock"; },
         no_setup,
         {"hide_windows_taskbar"},
         ""},
        {"opening the bar fails: nothing later runs",
         [](Settings& s) { s.bar.enabled = false; },
         [](Settings& s) {
             // Each of these three changes makes a call of its own in other rows. None appears
             // here, which shows that the failed bar step ends the whole run.
             s.dock.position = "left";
             s.wallpaper.livePath = "/v.mp4";
             s.widgets.push_back(Widget{});
         },
         [](Recorder& r) { r.fail["open_bar_window"] = "could not create the bar window"; },
         {"close_bar_window", "open_bar_window"},
         "could not create the bar window"},
        {"accent posts the window manager's configuration",
         none,
         [](Settings& s) { s.theme.accent = "#ff0000"; },
         no_setup,
         {"post_wm_config(#ff0000,Alt+Space)"},
         ""},
        {"looks hotkey alone posts it too",
         none,
         [](Settings& s) { s.launcher.looksHotkey = "Win+Alt+L"; },
         no_setup,
         {"post_wm_config(#1793d1,Alt+Space)"},
         ""},
        {"start menu key before the start",
         none,
         [](Settings& s) { s.start.winKey = false; },
         [](Recorder& r) { r.started = false; },
         {"set_start_win_key(false)"},
         ""},
        {"start menu key after the start",
         [](Settings& s) { s.start.winKey = false; },
         none,
         no_setup,
         {"set_start_win_key(true)"},
         ""},
        {"surfaces and light mode change the effects",
         none,
         [](Settings& s) {
             // Two fields in different parts of the record change, yet the event is expected once.
             s.theme.surfaces.popups.opacity = 0.5f;
             s.home.light = true;
         },
         no_setup,
         {"emit_effects_changed"},
         ""},
        {"bar style: bar step and effects",
         none,
         [](Settings& s) { s.bar.style = "island"; },
         no_setup,
         {"reserve_bar_space(32)", "emit_to(bar,bar://visible,true)", "emit_effects_changed"},
         ""},
        {"dock before the start opens nothing",
         none,
         [](Settings& s) {
             // Switching the dock on opens its window only after the start; the changed position
             // sends the relayout event even before it.
             s.dock.enabled = true;
             s.dock.position = "left";
         },
         [](Recorder& r) { r.started = false; },
         {"emit_to(dock,dock://relayout,null)"},
         ""},
        {"dock after the start",
         none,
         [](Settings& s) { s.dock.enabled = true; },
         no_setup,
         {"open_dock_window"},
         ""},
        {"widgets after the start",
         none,
         [](Settings& s) { s.widgets.push_back(Widget{}); },
         no_setup,
         {"sync_widget_windows"},
         ""},
        {"widgets before the start",
         none,
         [](Settings& s) { s.widgets.push_back(Widget{}); },
         [](Recorder& r) { r.started = false; },
         {},
         ""},
        {"equaliser without its program",
         none,
         [](Settings& s) { s.eq.enabled = true; },
         no_setup,
         {},
         ""},
        {"equaliser with its program",
         none,
         [](Settings& s) { s.eq.gains.push_back(1.0f); },
         [](Recorder& r) { r.eq_installed = true; },
         {"write_eq_file(11)"},
         ""},
        {"live wallpaper off",
         [](Settings& s) { s.wallpaper.livePath = "/v.mp4"; },
         none,
         no_setup,
         {"close_livewall"},
         ""},
        {"live wallpaper to a missing file, after the earlier steps",
         none,
         [](Settings& s) {
             // The order of these edits does not matter: the dock's event comes first because
             // apply_settings reaches the dock before the live wallpaper. What the dock step did
             // stands although the run ends in an error.
             s.wallpaper.livePath = "/gone.mp4";
             s.dock.position = "right";
         },
         [](Recorder& r) { r.fail["open_livewall"] = "file not found: /gone.mp4"; },
         {"emit_to(dock,dock://relayout,null)", "open_livewall"},
         "file not found: /gone.mp4"},
        {"start-up entry fails first",
         none,
         [](Settings& s) {
             // The bar height would reserve space if it were reached; the empty remainder of the
             // list shows that the start-up entry comes before the bar.
             s.startWithWindows = true;
             s.bar.height = 40;
         },
         [](Recorder& r) { r.fail["set_start_with_windows"] = "could not write the Run key"; },
         {"set_start_with_windows(true)"},
         "could not write the Run key"},
        {"a NaN always counts as changed",
         [](Settings& s) { s.theme.surfaces.bar.opacity = std::nanf(""); },
         [](Settings& s) { s.theme.surfaces.bar.opacity = std::nanf(""); },
         no_setup,
         {"emit_effects_changed"},
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Recorder, records and state are new for each row, so no call or pending timer carries
        // over from the row before.
        Recorder rec;
        c.setup(rec);
        Settings o = default_settings();
        Settings s = default_settings();
        c.old_edit(o);
        // The NaN row gives both records the same edit. NaN is not equal to itself, so the two
        // still differ and the effects event is sent.
        c.new_edit(s);
        ApplyState state;
        auto r = apply_settings(rec.neighbours(), o, s, state);
        EXPECT_EQ(rec.calls, c.calls);
        // Success is mapped to the empty text, so that one column covers both outcomes and error()
        // is read only after a failure.
        EXPECT_EQ(r.ok() ? std::string() : r.error(), c.error);
        // No row may leave a delayed step behind. That includes the accent row: no setup turns
        // cursors_open on, and a theme change then sets no timer.
        EXPECT_TRUE(rec.timers.empty());
    }
}

// The size changes come at 0, 200 and 400 on the recorder's clock, and each starts the 500 wait
// again. Only the last one counts, so the scheme is applied once, at 400 + 500 = 900.
TEST(ApplySettings, CursorReapplyIsDelayedAndCoalesced) {
    Recorder rec;
    rec.cursors_open = true;
    auto n = rec.neighbours();
    ApplyState state;
    Settings s = default_settings();
    for (uint32_t size : {48u, 64u, 96u}) {
        Settings next = s;
        next.cursor.size = size;
        ASSERT_TRUE(apply_settings(n, s, next, state).ok());
        // The record just applied becomes the old one of the next call, so that each call sees
        // only the size change.
        s = next;
        rec.advance(200);
    }
    // The clock stands at 600, past the 500 at which the first change alone would have been due.
    EXPECT_TRUE(rec.calls.empty());
    rec.advance(299);
    EXPECT_TRUE(rec.calls.empty());
    rec.advance(1);
    EXPECT_EQ(rec.calls, std::vector<std::string>{"apply_cursor_scheme@900"});
    // Far beyond every wait, to show that the replaced timers do not fire late.
    rec.advance(5000);
    EXPECT_EQ(rec.calls.size(), 1u);
}

// A colour change waits 1500, against 500 for a cursor size change, while the window manager's
// configuration is posted at once.
TEST(ApplySettings, ThemeColoursReapplyCursorsLaterAndOnlyWhileInForce) {
    Recorder rec;
    rec.cursors_open = true;
    Settings o = default_settings();
    Settings s = o;
    s.theme.accent = "#00ff00";
    ApplyState state;
    ASSERT_TRUE(apply_settings(rec.neighbours(), o, s, state).ok());
    EXPECT_EQ(rec.calls, std::vector<std::string>{"post_wm_config(#00ff00,Alt+Space)"});
    rec.advance(1499);
    EXPECT_EQ(rec.calls.size(), 1u);
    rec.advance(1);
    EXPECT_EQ(rec.calls.back(), "apply_cursor_scheme@1500");

    // The scheme was undone meanwhile: the delayed re-apply asks again and does nothing.
    rec.calls.clear();
    // Set in s before t is copied from it, so the two records share the accent and differ in the
    // background only; no window manager call is expected.
    s.theme.background = "#000000";
    Settings t = s;
    t.theme.background = "#111111";
    ASSERT_TRUE(apply_settings(rec.neighbours(), s, t, state).ok());
    // Switched off after the timer was set and before it is due, so the check has to happen when
    // the timer fires, not only when it is set.
    rec.cursors_open = false;
    rec.advance(2000);
    EXPECT_EQ(rec.calls, std::vector<std::string>{"emit_effects_changed"});

    // Cursors that stay fixed are not redrawn for a theme change.
    rec.calls.clear();
    rec.cursors_open = true;
    Settings fixed_old = default_settings();
    fixed_old.cursorsStatic = true;
    Settings fixed_new = fixed_old;
    fixed_new.theme.background = "#222222";
    Neighbours n = rec.neighbours();
    // stored is replaced so that it answers with the record being applied here, cursorsStatic
    // included.
    n.stored = [fixed_new] { return fixed_new; };
    ASSERT_TRUE(apply_settings(n, fixed_old, fixed_new, state).ok());
    // The timer of the step before was used up by advance(2000), so one found here could only come
    // from this call.
    EXPECT_TRUE(rec.timers.empty());
}

TEST(ApplySettings, UnbuiltNeighboursAnswerNotAvailableYetOnlyWhenReached) {
    Neighbours empty;
    ApplyState state;
    Settings o = default_settings();
    // Equal records reach no neighbour, so even an empty set succeeds.
    EXPECT_TRUE(apply_settings(empty, o, o, state).ok());
    Settings s = o;
    s.startWithWindows = true;
    auto r = apply_settings(empty, o, s, state);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "The start-up entry is not available yet.");
    // Copied from o and not from s: with startWithWindows changed as well, the start-up entry
    // would fail first and hide this error.
    Settings live = o;
    live.wallpaper.livePath = "/v.mp4";
    EXPECT_EQ(apply_settings(empty, o, live, state).error(),
              "The live wallpaper is not available yet.");
    // Steps whose failures are dropped stay quiet.
    Settings quiet = o;
    quiet.dock.position = "left";
    quiet.theme.accent = "#123456";
    EXPECT_TRUE(apply_settings(empty, o, quiet, state).ok());
}
