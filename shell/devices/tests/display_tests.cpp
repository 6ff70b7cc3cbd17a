/*
 * Drives the display commands (list, try, keep, cancel) and the undo routine against two simulated
 * monitors and checks what reached them. A command goes from the "optimiser" window to the
 * registered owners and on to the simulated Windows; the tests then read the outputs, the change
 * log, the window events and the change journal. A tried mode is only on loan: unless it is kept
 * or cancelled within 15 seconds, a timer puts the saved modes back. That timer runs on a manual
 * clock, so the tests can stop one millisecond before it fires. A shared token tells the timer of
 * the latest try from those of earlier ones.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json.h"
#include "base/threads.h"
#include "shell/devices/display.h"
#include "shell/services/journal.h"
#include "tests/support/shell_app.h"
#include "win/display_settings.h"
#include "win/sim/sim.h"

namespace {

using base::Json;
using shell::devices::Mode;
using win::sim::SimDisplayMode;
using win::sim::SimDisplayOutput;

constexpr const char* k_d1 = "\\\\.\\DISPLAY1";
constexpr const char* k_d2 = "\\\\.\\DISPLAY2";

// Builds a monitor whose current and saved modes agree at 1920x1080@60, so a later difference
// between the two shows which one a command touched. 1366x768 is absent from the modes, and the
// refusal tests rely on that.
SimDisplayOutput output(const char* device, bool primary) {
    SimDisplayOutput o;
    o.device = device;
    o.primary = primary;
    o.current = {1920, 1080, 60};
    o.saved = o.current;
    o.modes = {{1920, 1080, 60}, {1920, 1080, 144}, {1440, 1080, 60}, {1280, 720, 60}};
    return o;
}

struct Display : shell::app::testing::ShellApp<&shell::devices::register_display_owners> {
    base::ManualClock clock;

    void SetUp() override {
        ShellApp::SetUp();
        // The token outlives a test, and 0 means that no try is waiting for an answer. Tests check
        // for 0 afterwards, so a value left by an earlier test would mislead them.
        shell::devices::display_revert_token().store(0);
        win::sim::set_display_outputs({output(k_d1, true), output(k_d2, false)});
        fw::WindowOptions page;
        page.label = "optimiser";
        ASSERT_TRUE(app->build_window(page).ok());
    }
    fw::headless::Answer call(const std::string& name, const Json& args = Json::object()) {
        return call_from("optimiser", name, args.dump());
    }
    // display_try and display_keep take the same arguments, so one builder serves both.
    Json try_args(const char* device, uint32_t w, uint32_t h, uint32_t hz,
                  const std::string& scaling = "stretch") {
        return Json{{"device", device},
                    {"mode", {{"width", w}, {"height", h}, {"hz", hz}}},
                    {"scaling", scaling}};
    }
    // The index follows the order given to set_display_outputs: 0 is k_d1 and 1 is k_d2. The
    // result is a copy, so ask again after each change.
    SimDisplayMode current(size_t i) { return win::sim::display_outputs()[i].current; }
    // Counts the events since the app was built, not since the last call, so a second call still
    // gives 1 if nothing more happened. The queue is drained first because an event still waiting
    // there would be missed.
    size_t reverted_events() {
        base::drain_main_queue();
        size_t n = 0;
        for (const auto& e : fw::headless::events(*app)) {
            n += e.name == "display://reverted";
        }
        return n;
    }
    // Returns the entries in journal order, oldest first. The default for "kind" lets entries
    // without that key pass by instead of throwing.
    std::vector<Json> display_entries() {
        std::vector<Json> out;
        for (auto& e : shell::services::load_changes()) {
            if (e.value("kind", "") == "displaymode") {
                out.push_back(e);
            }
        }
        return out;
    }
};

TEST_F(Display, ListsModesOnceAt32BitsLargestFirst) {
    auto o = output(k_d1, true);
    // Seven modes go in and five come out: the second 1600x900@60 is a duplicate and 800x600 has
    // 16 bits per pixel. Among modes of equal size the higher rate comes first, so 1280x1024@75
    // precedes 1280x1024@60.
    o.modes = {{1280, 1024, 60}, {1600, 900, 60},   {1600, 900, 60}, {800, 600, 60, 16},
               {1920, 1080, 60}, {1920, 1080, 144}, {1280, 1024, 75}};
    o.fixed_output = win::k_dmdfo_center;
    auto headless = output(k_d2, false);
    // With no monitor attached, the name falls back to that of the adapter.
    headless.monitor.reset();
    headless.adapter = "Adapter Two";
    win::sim::set_display_outputs({o, headless});

    auto a = call("display_monitors");
    ASSERT_TRUE(a.ok) << a.body;
    const Json body = Json::parse(a.body);
    const Json& m = body["monitors"][0];
    EXPECT_EQ(m["device"], k_d1);
    EXPECT_EQ(m["name"], "Generic PnP Monitor");
    EXPECT_EQ(m["primary"], true);
    EXPECT_EQ(m["scaling"], "center");
    std::vector<std::string> modes;
    for (const auto& x : m["modes"]) {
        modes.push_back(std::to_string(x["width"].get<int>()) + "x" +
                        std::to_string(x["height"].get<int>()) + "@" +
                        std::to_string(x["hz"].get<int>()));
    }
    EXPECT_EQ(modes, (std::vector<std::string>{"1920x1080@144", "1920x1080@60", "1600x900@60",
                                               "1280x1024@75", "1280x1024@60"}));
    EXPECT_EQ(body["monitors"][1]["name"], "Adapter Two");
    EXPECT_EQ(body["saved"], Json({{"width", 1920}, {"height", 1080}, {"hz", 60}}));

    // "saved" describes the primary display, so without a primary it is null rather than the mode
    // of some other output.
    auto none = output(k_d1, false);
    win::sim::set_display_outputs({none});
    EXPECT_TRUE(Json::parse(call("display_monitors").body)["saved"].is_null());
}

TEST_F(Display, OnlyExactScalingNamesSetTheFixedOutput) {
    // An unknown name is not an error: the mode is still set, only without the scaling flag.
    // "Stretch" counts as unknown because the comparison is case-sensitive.
    for (const auto& [scaling, flagged] : std::vector<std::pair<std::string, bool>>{
             {"", false}, {"Stretch", false}, {"center", true}}) {
        ASSERT_TRUE(shell::devices::set_display_mode(k_d1, {1280, 720, 60}, scaling,
                                                     shell::devices::k_temporary_mode)
                        .ok());
        const Json last = win::sim::display_change_log().back();
        const uint32_t fields = last["fields"];
        EXPECT_EQ((fields & win::k_dm_displayfixedoutput) != 0, flagged) << scaling;
        // With the scaling bit masked out, exactly width, height and rate must remain, so no other
        // setting of the display is passed along.
        EXPECT_EQ(fields & ~win::k_dm_displayfixedoutput,
                  win::k_dm_pelswidth | win::k_dm_pelsheight | win::k_dm_displayfrequency);
    }
}

TEST_F(Display, RefusalsNameTheModeAndCode) {
    // The mode is missing from the monitor's list, which gives code -2. The rate of 0 is repeated
    // in the message as it was asked for.
    EXPECT_EQ(call("display_try", try_args(k_d1, 1366, 768, 0)).body,
              "Windows refused 1366\u00d7768 @ 0 Hz (code -2)");
    win::sim::set_display_refusal(k_d1, win::k_disp_change_restart);
    EXPECT_EQ(call("display_try", try_args(k_d1, 1280, 720, 60)).body,
              "Windows refused 1280\u00d7720 @ 60 Hz (code 1)");
    // An unknown device fails earlier, when its current mode is read, so this message has no code.
    EXPECT_EQ(call("display_try", try_args("\\\\.\\DISPLAY9", 1280, 720, 60)).body,
              "could not read the current display mode");
    // A refused try must not arm the revert, so the token is still 0 after all three.
    EXPECT_EQ(shell::devices::display_revert_token().load(), 0u);
}

// The tries come at 0, 0 and 10000 ms, so the only revert is due at 25000 ms. The clock stops at
// 24999, where nothing has happened, and then moves the last millisecond. One revert with one
// event restores both displays, although the last try named only k_d1.
TEST_F(Display, AnUnansweredTryRevertsEveryDisplayOnce) {
    ASSERT_TRUE(call("display_try", try_args(k_d2, 1280, 720, 60)).ok);
    ASSERT_TRUE(call("display_try", try_args(k_d1, 1440, 1080, 60)).ok);
    EXPECT_EQ(current(0), (SimDisplayMode{1440, 1080, 60}));
    clock.advance(10000);
    // The second try restarted the count: the first one's timer does nothing.
    ASSERT_TRUE(call("display_try", try_args(k_d1, 1280, 720, 60)).ok);
    clock.advance(14999);
    EXPECT_EQ(reverted_events(), 0u);
    EXPECT_EQ(current(0), (SimDisplayMode{1280, 720, 60}));
    clock.advance(1);
    EXPECT_EQ(reverted_events(), 1u);
    EXPECT_EQ(current(0), (SimDisplayMode{1920, 1080, 60}));
    EXPECT_EQ(current(1), (SimDisplayMode{1920, 1080, 60}));
    EXPECT_EQ(shell::devices::display_revert_token().load(), 0u);
    clock.advance(60000);
    EXPECT_EQ(reverted_events(), 1u);
    // Trying and reverting leave the saved mode alone, so there is nothing to undo and nothing is
    // journalled.
    EXPECT_TRUE(display_entries().empty());
}

// The first try is due at 15000 ms and the refused one comes at 5000 ms. Had the refusal taken a
// new token, the first timer would find itself out of date and the display would stay on the tried
// mode.
TEST_F(Display, ARefusedTryLeavesTheEarlierRevertArmed) {
    ASSERT_TRUE(call("display_try", try_args(k_d1, 1280, 720, 60)).ok);
    clock.advance(5000);
    EXPECT_FALSE(call("display_try", try_args(k_d1, 1366, 768, 60)).ok);
    clock.advance(10000);
    EXPECT_EQ(reverted_events(), 1u);
}

TEST_F(Display, KeepingSavesTheModeAndRecordsTheSavedOne) {
    ASSERT_TRUE(call("display_try", try_args(k_d1, 1440, 1080, 60)).ok);
    ASSERT_TRUE(call("display_keep", try_args(k_d1, 1440, 1080, 60)).ok);
    // This goes past the 15 seconds of the try: keeping must have disarmed its timer.
    clock.advance(20000);
    EXPECT_EQ(reverted_events(), 0u);
    EXPECT_EQ(win::sim::display_outputs()[0].saved, (SimDisplayMode{1440, 1080, 60}));
    auto entries = display_entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]["tweak"], std::string("displaymode:") + k_d1);
    EXPECT_EQ(entries[0]["device"], k_d1);
    // The entry holds the saved mode, not the current one. At the time of the keep the current
    // mode was already the tried 1440x1080, and undoing to that would change nothing.
    EXPECT_EQ(entries[0]["previous"], Json({{"width", 1920}, {"height", 1080}, {"hz", 60}}));
    EXPECT_EQ(entries[0]["undone"], false);

    // The same mode again is no change; hz 0 differs from a saved 60.
    ASSERT_TRUE(call("display_keep", try_args(k_d1, 1440, 1080, 60)).ok);
    EXPECT_EQ(display_entries().size(), 1u);
    ASSERT_TRUE(call("display_keep", try_args(k_d1, 1440, 1080, 0)).ok);
    ASSERT_EQ(display_entries().size(), 2u);
    EXPECT_EQ(display_entries()[1]["previous"]["hz"], 60);
}

// The first timer is due at 15000 ms and the second at 25000 ms. Cancelling restores the mode at
// once and sends no reverted event, so the count is still 0 when the first timer passes.
TEST_F(Display, AStaleTimerNeverRevertsALaterTry) {
    ASSERT_TRUE(call("display_try", try_args(k_d1, 1280, 720, 60)).ok);
    ASSERT_TRUE(call("display_cancel").ok);
    EXPECT_EQ(current(0), (SimDisplayMode{1920, 1080, 60}));
    clock.advance(10000);
    ASSERT_TRUE(call("display_try", try_args(k_d1, 1440, 1080, 60)).ok);
    clock.advance(5000);  // the cancelled try's 15 s are over
    EXPECT_EQ(current(0), (SimDisplayMode{1440, 1080, 60}));
    EXPECT_EQ(reverted_events(), 0u);
    clock.advance(10000);
    EXPECT_EQ(reverted_events(), 1u);
}

// The first entry remembers 1920x1080 and the second 1440x1080. Undone newest first, the saved
// mode goes from 1280x720 to 1440x1080 to 1920x1080; in the other order it would end at 1440x1080.
TEST_F(Display, UndoingTwoKeepsNewestFirstRestoresTheFirstMode) {
    ASSERT_TRUE(call("display_keep", try_args(k_d1, 1440, 1080, 60)).ok);
    ASSERT_TRUE(call("display_keep", try_args(k_d1, 1280, 720, 60)).ok);
    auto entries = display_entries();
    ASSERT_EQ(entries.size(), 2u);
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        ASSERT_TRUE(shell::devices::undo_display_mode(*it).ok());
    }
    EXPECT_EQ(win::sim::display_outputs()[0].saved, (SimDisplayMode{1920, 1080, 60}));
    EXPECT_EQ(current(0), (SimDisplayMode{1920, 1080, 60}));
    const Json last = win::sim::display_change_log().back();
    // Undo must write the saved mode, not a temporary one, and leaves the scaling field out.
    EXPECT_EQ(last["flags"], shell::devices::k_saved_mode);
    EXPECT_EQ(last["fields"].get<uint32_t>() & win::k_dm_displayfixedoutput, 0u);

    // The array form; and the malformed ones.
    EXPECT_TRUE(shell::devices::undo_display_mode(
                    Json{{"device", k_d1}, {"previous", Json::array({1280, 720, 60})}})
                    .ok());
    EXPECT_EQ(current(0), (SimDisplayMode{1280, 720, 60}));
    EXPECT_EQ(shell::devices::undo_display_mode(Json{{"device", k_d1}}).error(),
              "missing field `previous`");
    // An object without "hz" is refused as a whole.
    EXPECT_FALSE(shell::devices::undo_display_mode(
                     Json{{"device", k_d1}, {"previous", {{"width", 1280}, {"height", 720}}}})
                     .ok());
}

TEST_F(Display, AModeArgumentNeedsAllThreeKeys) {
    Json args = try_args(k_d1, 1280, 720, 60);
    // A rate of 0 is a legal request, so a missing key has to be reported and not read as 0.
    args["mode"].erase("hz");
    EXPECT_EQ(call("display_try", args).body, "missing field `hz`");
}

}  // namespace
