// The control centre's system commands and the small window commands of the dock and the bar.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/json.h"
#include "base/threads.h"
#include "framework/headless/headless.h"
#include "shell/app/app.h"
#include "shell/commands/commands.h"
#include "shell/core/control.h"
#include "shell/core/owners.h"
#include "shell/platform/platform.h"
#include "shell/services/system_facts.h"
#include "shell/settings/data_dir.h"
#include "shell/settings/store.h"
#include "shell/surface/effects.h"
#include "tests/support/shell_app.h"
#include "win/error.h"
#include "win/processes.h"
#include "win/registry.h"
#include "win/sim/programs.h"
#include "win/sim/sim.h"
#include "win/windows.h"

namespace fs = std::filesystem;
namespace hl = fw::headless;
using namespace shell::core;
using namespace shell::surface;
using base::Json;
using shell::services::battery_reading;
using shell::services::BatteryReading;

namespace {

// Runs each command through the headless shell with the owners registered, so a test sees the same
// answer body a window would get.
struct Control : shell::app::testing::ShellApp<&shell::app::register_owners> {
    // Delayed work runs only when a test advances this clock, so the timing checks take no real
    // time and can't race.
    base::ManualClock clock;

    void SetUp() override {
        ShellApp::SetUp();
        // The account picture is kept after its first read, so one found by an earlier test would
        // otherwise show up in this one.
        test_hooks::forget_account_picture();
    }

    // The label names the window the call comes from. Tests of dock, bar and widget commands pass
    // their own label instead of the default.
    hl::Answer call(const std::string& name, const std::string& args = "{}",
                    const std::string& label = "control") {
        return call_from(label, name, args);
    }
    Json call_json(const std::string& name, const std::string& args = "{}") {
        // A failed call is recorded but doesn't end the test, since gtest's ASSERT macros can't be
        // used in a function that returns a value. A body that isn't JSON comes back as null, so
        // the caller's comparison then fails as well.
        auto a = call(name, args);
        EXPECT_TRUE(a.ok) << name << ": " << a.body;
        return base::parse_json(a.body).value_or(Json());
    }
};

win::PowerStatus status(uint8_t ac, uint8_t flag, uint8_t percent) {
    win::PowerStatus s;
    s.ac_line_status = ac;
    s.battery_flag = flag;
    s.battery_life_percent = percent;
    return s;
}

}  // namespace

// The expected values are the percent, whether it is charging and whether it runs on battery. The
// last is true only in rows where the mains are off and the percent is known: status(0, 1, 55)
// gives {55, false, true}, while the same status with percent 255 gives {nullopt, false, false}. A
// percent of 0 is a real reading and must not be taken for an unknown one.
TEST(BatteryReading, ReadsThePercentOnlyWhenTheStatusKnowsIt) {
    struct Case {
        const char* what;
        std::optional<win::PowerStatus> status;
        BatteryReading expected;
    };
    const Case cases[] = {
        {"failed read", std::nullopt, {std::nullopt, false, false}},
        {"no battery", status(1, 128, 255), {std::nullopt, false, false}},
        // The unknown status's flag has every bit set, the charging bit too.
        {"unknown status", status(0, 255, 40), {std::nullopt, true, false}},
        {"laptop charging on mains", status(1, 8, 80), {80u, true, false}},
        {"on battery", status(0, 1, 55), {55u, false, true}},
        {"empty on battery", status(0, 4, 0), {0u, false, true}},
        {"percent unknown, offline", status(0, 1, 255), {std::nullopt, false, false}},
        {"full on mains", status(1, 0, 100), {100u, false, false}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(battery_reading(c.status), c.expected) << c.what;
    }
}

TEST(OsText, NamesWindows11ByBuildAndAddsTheDisplayVersion) {
    struct Case {
        std::optional<std::string> product, display;
        uint32_t build;
        const char* expected;
    };
    // The build decides between 10 and 11, because Windows 11 still calls itself "Windows 10" in
    // the registry's ProductName. Build 22000 is the lowest here that becomes 11, and 19045 stays
    // 10. Without a product name the text is a bare "Windows" with no number, even for an 11
    // build, and the display version is still added when there is one.
    const Case cases[] = {
        {"Windows 10 Pro", "23H2", 22631, "Windows 11 Pro 23H2"},
        {"Windows 10 Pro", std::nullopt, 22631, "Windows 11 Pro"},
        {"Windows 10 Pro", "22H2", 19045, "Windows 10 Pro 22H2"},
        {"Windows 10 Home", "21H2", 22000, "Windows 11 Home 21H2"},
        {std::nullopt, std::nullopt, 19045, "Windows"},
        {std::nullopt, "23H2", 22631, "Windows 23H2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(os_text(c.product, c.display, c.build), c.expected);
    }
}

TEST_F(Control, SnapshotReadsThePowerStatusAndAFailedReadAsNoBattery) {
    win::sim::set_power_status(status(1, 8, 80));
    EXPECT_EQ(call_json("control_state")["power"], Json::parse("[80,true,false]"));
    // After this the snapshot must still answer, with the same three values as a machine that has
    // no battery, rather than fail as a whole.
    win::sim::fail_call("GetSystemPowerStatus", 31);
    EXPECT_EQ(call_json("control_state")["power"], Json::parse("[null,false,false]"));
}

TEST_F(Control, SnapshotKeysAreSortedAndUnbuiltPartsReadAsUnknown) {
    // Both values have to be in place before the snapshot is taken, since its "os" text is put
    // together from them and the build number.
    ASSERT_EQ(win::reg_set_value(win::RegRoot::local_machine,
                                 "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "ProductName",
                                 win::RegValue::sz("Windows 10 Pro")),
              win::k_error_success);
    ASSERT_EQ(win::reg_set_value(win::RegRoot::local_machine,
                                 "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                                 "DisplayVersion", win::RegValue::sz("23H2")),
              win::k_error_success);
    auto a = call("control_state");
    ASSERT_TRUE(a.ok) << a.body;
    auto j = base::parse_json(a.body).value();
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it)
        keys.push_back(it.key());
    // The whole list is compared, so adding, dropping or renaming a snapshot field means changing
    // this test too.
    EXPECT_EQ(keys,
              (std::vector<std::string>{"airplane", "avatar", "brightness", "dnd", "keepAwake",
                                        "micMuted", "muted", "os", "power", "radios", "user"}));
    EXPECT_EQ(j["os"], "Windows 11 Pro 23H2");  // the stand-in runs build 22631
    EXPECT_EQ(j["radios"], Json::parse(R"({"bluetooth":true,"wifi":true})"));  // both on
    EXPECT_EQ(j["airplane"], false);
    EXPECT_EQ(j["micMuted"], false);  // the stand-in's microphone, not muted
    EXPECT_EQ(j["brightness"], 80);
    EXPECT_EQ(j["dnd"], false);
    EXPECT_EQ(j["user"], std::getenv("USERNAME"));
    // Reading the brightness opens physical monitor handles, and each must be closed again by the
    // time the answer is out.
    EXPECT_EQ(win::sim::open_physical_monitors(), 0u);
}

TEST_F(Control, BrightnessComesFromTheFirstMonitorThatAnswers) {
    // The numbers are minimum, current and maximum, and the last flag makes the monitor fail to
    // answer. "Silent" is passed over for failing, and "Flat" because its range is zero and no
    // percent can be worked out from it. "Answers" gives (55 - 10) / (110 - 10), which is 45
    // percent.
    win::sim::set_physical_monitors(
        0,
        {{"Silent", 0, 0, 0, true}, {"Flat", 50, 50, 50, false}, {"Answers", 10, 55, 110, false}});
    EXPECT_EQ(call_json("control_state")["brightness"], 45);
    // With no monitor left that answers, the brightness is null and not 0, so it can't be mistaken
    // for a dark screen.
    win::sim::set_physical_monitors(0, {{"Silent", 0, 0, 0, true}});
    EXPECT_EQ(call_json("control_state")["brightness"], Json());
    EXPECT_EQ(win::sim::open_physical_monitors(), 0u);
}

TEST_F(Control, KeepAwakeStartsOneKeeperAndReleasesWithinHalfASecond) {
    const auto before = win::sim::execution_state_requests().size();
    EXPECT_EQ(call("set_keep_awake", R"({"on":true})").body, "null");
    EXPECT_EQ(call("set_keep_awake", R"({"on":true})").body, "null");
    // Advancing by zero runs the work that is already due without moving the time. Both calls
    // above have been made by then, so a second keeper would show up as a second request.
    clock.advance(0);
    auto requests = win::sim::execution_state_requests();
    ASSERT_EQ(requests.size(), before + 1);
    EXPECT_EQ(requests.back()["flags"], 0x80000003u);
    EXPECT_TRUE(call_json("control_state")["keepAwake"].get<bool>());
    // The keeper goes on checking during these two seconds but must not repeat its request.
    clock.advance(2000);
    EXPECT_EQ(win::sim::execution_state_requests().size(), before + 1);

    EXPECT_EQ(call("set_keep_awake", R"({"on":false})").body, "null");
    // Turning it off only takes effect at the keeper's next check, which must come within 500 ms.
    // The release request has the high bit alone, without the two low bits of the first one.
    clock.advance(500);
    requests = win::sim::execution_state_requests();
    ASSERT_EQ(requests.size(), before + 2);
    EXPECT_EQ(requests.back()["flags"], 0x80000000u);
    clock.advance(5000);
    EXPECT_EQ(win::sim::execution_state_requests().size(), before + 2);
    // Nothing may be left on the clock, which shows that the keeper has ended and no longer
    // schedules checks.
    EXPECT_EQ(clock.pending(), 0u);
}

TEST_F(Control, KeepAwakeBackOnBeforeTheCheckKeepsOneKeeper) {
    call("set_keep_awake", R"({"on":true})");
    clock.advance(0);
    // Off and on again happen with no clock step between them, so the running keeper never gets to
    // see the off state. Turning it on must not leave a second keeper behind that outlives the
    // last release.
    call("set_keep_awake", R"({"on":false})");
    call("set_keep_awake", R"({"on":true})");
    clock.advance(0);
    clock.advance(1000);
    call("set_keep_awake", R"({"on":false})");
    clock.advance(500);
    auto requests = win::sim::execution_state_requests();
    // The number of requests is only given a lower bound. What counts is that the last one
    // releases and that no check stays pending afterwards.
    ASSERT_GE(requests.size(), 3u);
    EXPECT_EQ(requests.back()["flags"], 0x80000000u);
    EXPECT_EQ(clock.pending(), 0u);
}

TEST_F(Control, PowerActionsReachWindowsOrAnswerTheirText) {
    struct Case {
        const char* action;
        const char* fail;  // a call made to fail first, or empty
        const char* answer;
        std::vector<std::string> shutdown_args;  // empty: no shutdown.exe run
    };
    // Action names are matched with their case, so "Lock" is refused although "lock" works further
    // down. Errors come back as bare text, while success is the JSON null.
    const Case cases[] = {
        {"restart", "", "null", {"/r", "/t", "0"}},
        {"signout", "", "null", {"/l"}},
        {"shutdown", "", "null", {"/s", "/t", "0"}},
        {"hibernate", "", "unknown power action", {}},
        {"Lock", "", "unknown power action", {}},
        {"sleep", "SetSuspendState", "Windows refused to sleep.", {}},
    };
    for (const auto& c : cases) {
        // The last argument limits the failure to one call, which is why the same sleep action can
        // succeed right after the loop.
        if (*c.fail)
            win::sim::fail_call(c.fail, 5, 1);
        // The recorded runs pile up over the rows, so each row compares against the count taken
        // just before its own call.
        const auto runs = win::sim::shutdown_requests().size();
        auto a = call("power_action", Json{{"action", c.action}}.dump());
        EXPECT_EQ(a.ok, std::string(c.answer) == "null") << c.action;
        EXPECT_EQ(a.body, c.answer) << c.action;
        auto after = win::sim::shutdown_requests();
        if (c.shutdown_args.empty()) {
            EXPECT_EQ(after.size(), runs) << c.action;
        } else {
            ASSERT_EQ(after.size(), runs + 1) << c.action;
            EXPECT_EQ(after.back(), c.shutdown_args) << c.action;
        }
    }
    EXPECT_EQ(call("power_action", R"({"action":"sleep"})").body, "null");
    // One request in all: the sleep that was refused in the table has left no record, and only the
    // one that went through counts.
    ASSERT_EQ(win::sim::suspend_requests().size(), 1u);
    EXPECT_EQ(win::sim::suspend_requests()[0],
              Json::parse(R"({"hibernate":false,"force":false,"wake_events_disabled":false})"));
    EXPECT_EQ(call("power_action", R"({"action":"lock"})").body, "null");
    EXPECT_EQ(win::sim::workstation_locks(), 1u);

    // Here the failure is tied to one program, so starting shutdown.exe is what fails. The answer
    // must carry the Windows error code, so the reason isn't lost.
    win::sim::fail_call("CreateProcessW:SHUTDOWN.EXE", 5, 1);
    auto refused = call("power_action", R"({"action":"restart"})");
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.body.find("(os error 5)"), std::string::npos) << refused.body;
}

// Unlike power_action, an unknown keyword is no error here: it answers null just as a known one
// does, so only the launch count tells the two apart.
TEST_F(Control, OpenSpecialOpensItsTargetAndIgnoresUnknownKeywords) {
    struct Case {
        const char* what;
        std::string target;  // empty: nothing opens
    };
    const Case cases[] = {
        {"nightlight", "ms-settings:nightlight"},
        {"power", "ms-settings:batterysaver"},
        {"taskmgr", "taskmgr.exe"},
        {"data", shell::settings::data_dir().string()},
        {"backups", shell::platform::data_subdir("backups").string()},
        {"hibernate", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        const auto before = win::sim::launches().size();
        EXPECT_EQ(call("open_special", Json{{"what", c.what}}.dump()).body, "null") << c.what;
        auto launches = win::sim::launches();
        if (c.target.empty()) {
            EXPECT_EQ(launches.size(), before) << c.what;
        } else {
            ASSERT_EQ(launches.size(), before + 1) << c.what;
            // Dumping the target escapes its backslashes in the same way as the dumped launch
            // record. Cutting the opening quote lets a folder stand before the name, while the
            // closing quote that stays makes the target end its string: taskmgr.exe" is found
            // after a full path, but not in front of further arguments.
            EXPECT_NE(launches.back().dump().find(Json(c.target).dump().substr(1)),
                      std::string::npos)
                << launches.back().dump();
        }
    }
}

TEST_F(Control, DiagnosticsHasSortedKeysAndTheLogsLastSixtyLines) {
    // One log is shorter than the limit of sixty lines and one is longer, so both the whole log
    // and the cut one are checked.
    for (int total : {10, 200}) {
        fs::create_directories(shell::platform::log_file_path().parent_path());
        {
            // The stream lives in its own block so that it is closed, and its lines are written
            // out, before the command reads the file.
            std::ofstream log(shell::platform::log_file_path(), std::ios::trunc);
            for (int i = 1; i <= total; ++i)
                log << "line " << i << "\n";
        }
        auto a = call("diagnostics");
        ASSERT_TRUE(a.ok) << a.body;
        auto j = base::parse_json(a.body).value();
        std::vector<std::string> keys;
        for (auto it = j.begin(); it != j.end(); ++it)
            keys.push_back(it.key());
        EXPECT_EQ(keys,
                  (std::vector<std::string>{"bar", "dock", "gameMode", "hotkey", "light", "log",
                                            "look", "screen", "shape", "signalRgb", "tapOpens",
                                            "vyreshell", "wallpaperEngine", "widgets", "windows"}));
        const size_t kept = total < 60 ? total : 60;
        ASSERT_EQ(j["log"].size(), kept) << total;
        EXPECT_EQ(j["log"].front(), "line " + std::to_string(total - kept + 1));
        EXPECT_EQ(j["log"].back(), "line " + std::to_string(total));
        EXPECT_EQ(j["screen"], "1920x1080 @ 100%");
        EXPECT_EQ(j["vyreshell"], "0.3.20");
        EXPECT_EQ(j["windows"], "10.0.22631");
        EXPECT_EQ(j["bar"], "solid top");
    }
    // A missing log must give an empty list and leave the rest of the report working.
    fs::remove(shell::platform::log_file_path());
    EXPECT_EQ(call_json("diagnostics")["log"], Json::array());
}

TEST_F(Control, DiagnosticsShowsAMissingMonitorAsAnEmptyScreen) {
    hl::set_monitors(*app, {});
    // An empty string and not null: the key has to stay in the report even when there is no
    // monitor to describe.
    EXPECT_EQ(call_json("diagnostics")["screen"], "");
}

TEST_F(Control, FocusWindowMinimisesTheForegroundWindowThenActivatesIt) {
    // Declared before the lease, so it outlives the replaced function, which holds it by
    // reference.
    std::vector<int64_t> activated;
    auto n = default_control_neighbours();
    // Restores the window and brings it to the front itself, because the command leaves all of
    // that to this function. Without it the window would stay minimised after the second call.
    n.activate_window = [&](int64_t hwnd) -> base::Status {
        activated.push_back(hwnd);
        win::show_window(hwnd, win::k_sw_restore);
        win::sim::set_foreground(hwnd);
        return {};
    };
    // The lease is held to the end of the test so that the replaced function stays in use for
    // every call below.
    const base::Lease given = give_control_neighbours(n);
    auto pid = win::sim::start_process("C:\\Apps\\notes.exe");
    auto hwnd = win::sim::add_window({"Notes", "Notes", pid, true, {100, 100, 600, 500}});
    win::sim::set_foreground(hwnd);

    // The window is in front, so the command minimises it and must not ask for activation. The
    // second, identical call finds it minimised and takes the other path.
    EXPECT_EQ(call("focus_window", Json{{"hwnd", hwnd}}.dump(), "dock").body, "null");
    EXPECT_TRUE(win::is_iconic(hwnd));
    EXPECT_TRUE(activated.empty());

    EXPECT_EQ(call("focus_window", Json{{"hwnd", hwnd}}.dump(), "dock").body, "null");
    EXPECT_EQ(activated, std::vector<int64_t>{hwnd});
    EXPECT_FALSE(win::is_iconic(hwnd));
    EXPECT_EQ(win::get_foreground_window(), hwnd);

    // A handle that names no window only reaches the window manager, which finds nothing.
    EXPECT_EQ(call("focus_window", R"({"hwnd":987654})", "dock").body, "null");
    EXPECT_EQ(activated.back(), 987654);
}

TEST_F(Control, CloseWindowClosesOtherAppsWindowsAndNeverTheShells) {
    fw::WindowOptions o;
    o.label = "bar";
    auto bar = app->build_window(o);
    ASSERT_TRUE(bar.ok());
    base::drain_main_queue();
    const int64_t own = bar.value()->native_handle();
    ASSERT_NE(own, 0);
    auto pid = win::sim::start_process("C:\\Apps\\notes.exe");
    auto other = win::sim::add_window({"Notes", "Notes", pid, true, {100, 100, 600, 500}});

    // The shell's own window and the zero handle are both passed over quietly: the answer is null,
    // yet no message is posted.
    EXPECT_EQ(call("close_window", Json{{"hwnd", own}}.dump(), "dock").body, "null");
    EXPECT_EQ(call("close_window", R"({"hwnd":0})", "dock").body, "null");
    EXPECT_TRUE(win::sim::posted_messages().empty());
    // Runs whatever waits on the main queue, so a close that had been queued there instead of
    // posted would be noticed by the two checks that follow.
    base::drain_main_queue();
    EXPECT_TRUE(win::is_window(own));
    EXPECT_FALSE(bar.value()->is_destroyed());

    EXPECT_EQ(call("close_window", Json{{"hwnd", other}}.dump(), "dock").body, "null");
    auto posted = win::sim::posted_messages();
    ASSERT_EQ(posted.size(), 1u);
    // The other app is asked to close by a posted message, so it gets the chance to handle the
    // request itself.
    EXPECT_EQ(posted[0]["message"], win::k_wm_close);
    EXPECT_FALSE(win::is_window(other));

    // A handle must be a whole number. A fraction is refused with a text that names the argument,
    // and nothing is posted for a rounded handle.
    auto floating = call("close_window", R"({"hwnd":1.5})", "dock");
    EXPECT_FALSE(floating.ok);
    EXPECT_NE(floating.body.find("hwnd"), std::string::npos) << floating.body;
    EXPECT_EQ(win::sim::posted_messages().size(), 1u);
    // A window that is gone answers null as well.
    EXPECT_EQ(call("close_window", Json{{"hwnd", other}}.dump(), "dock").body, "null");
}

TEST_F(Control, KeyboardLayoutAnswersTheForegroundThreadsLanguage) {
    auto n = default_control_neighbours();
    // Names the same thread for every window, and the layouts below are set for that thread, so
    // the command has to go from the foreground window to its thread and then to the layout.
    n.window_thread = [](int64_t) -> base::Result<uint32_t> { return 4242u; };
    const base::Lease given = give_control_neighbours(n);
    auto pid = win::sim::start_process("C:\\Apps\\notes.exe");
    auto hwnd = win::sim::add_window({"Notes", "Notes", pid, true, {100, 100, 600, 500}});
    win::sim::set_foreground(hwnd);
    struct Case {
        win::Hkl layout;
        const char* expected;
    };
    // The low word of the layout picks the locale, and the part of its name before the first "-"
    // is answered in capitals: 0x04070407 gives 0x0407, "de-DE", and so "DE". The high word plays
    // no part, as 0xF0C00807 shows with 0x0807, "de-CH".
    const Case cases[] = {
        {0x04090409, "EN"}, {0x04070407, "DE"},
        {0xF0C00807, "DE"}, {0x00000007, "DE"},  // a neutral name without "-"
        {0x0000181A, "SR"}, {0x0000007F, ""},    // the invariant locale has no name
        {0x00001234, ""},                        // no locale at all
    };
    for (const auto& c : cases) {
        win::sim::set_keyboard_layout(c.layout, 4242);
        // The answer is a JSON string, so the expected text is dumped to get its quotes, and an
        // unknown language is "" rather than null.
        EXPECT_EQ(call("keyboard_layout", "{}", "bar").body, Json(c.expected).dump())
            << std::hex << c.layout;
    }
    win::sim::fail_call("GetKeyboardLayout", 0, 1);
    EXPECT_EQ(call("keyboard_layout", "{}", "bar").body, "\"\"");
}

// No thread lookup is supplied here, unlike in the test above. A foreground window alone isn't
// enough, and the command answers an empty string instead of an error.
TEST_F(Control, KeyboardLayoutIsEmptyWithoutTheOwnerThread) {
    auto pid = win::sim::start_process("C:\\Apps\\notes.exe");
    win::sim::set_foreground(win::sim::add_window({"Notes", "Notes", pid, true, {0, 0, 10, 10}}));
    EXPECT_EQ(call("keyboard_layout", "{}", "bar").body, "\"\"");
}

TEST_F(Control, WidgetsEditReportsTheModeAndSendsOnlyWhenSet) {
    fw::WindowOptions o;
    o.label = "widget-clock";
    ASSERT_TRUE(app->build_window(o).ok());
    base::drain_main_queue();
    // Drops the events sent while the window was being built, so that the count below starts from
    // zero.
    hl::clear_events(*app);
    struct Step {
        const char* args;
        const char* answer;
        bool sends;
    };
    // A missing "on" and a null one both only read the mode. Setting it sends the event even when
    // nothing changes, as the second true shows, so a widget that missed the first one still
    // catches up.
    const Step steps[] = {
        {"{}", "false", false},
        {R"({"on":true})", "true", true},
        {R"({"on":true})", "true", true},
        {R"({"on":null})", "true", false},
        {R"({"on":false})", "false", true},
    };
    // Events aren't cleared between the steps, so this is a running total. A step that only reads
    // must leave it as it was.
    size_t sent = 0;
    for (const auto& s : steps) {
        EXPECT_EQ(call("widgets_edit", s.args, "widget-clock").body, s.answer) << s.args;
        base::drain_main_queue();
        auto events = hl::events(*app);
        std::vector<hl::EmittedEvent> edits;
        // Other events may be sent as well, so only those with this name are counted.
        for (const auto& e : events) {
            if (e.name == "widgets://edit")
                edits.push_back(e);
        }
        if (s.sends) {
            ++sent;
            ASSERT_EQ(edits.size(), sent) << s.args;
            EXPECT_EQ(edits.back().payload_text, s.answer);
        } else {
            EXPECT_EQ(edits.size(), sent) << s.args;
        }
    }
    auto wrong = call("widgets_edit", R"({"on":"yes"})", "widget-clock");
    EXPECT_FALSE(wrong.ok);
}

TEST_F(Control, TheWindowsAccountPictureIsReadOnceAsADataAddress) {
    const fs::path picture = root.path() / "avatar-192.png";
    {
        std::ofstream out(picture, std::ios::binary);
        // The hex escape ends at "P", which is no hex digit, so the file holds the four bytes 89
        // 50 4E 47. In base64 they are "iVBORw==", the text expected below.
        out << "\x89PNG";
    }
    const std::string key =
        "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\AccountPicture\\Users\\" +
        win::sim::user_sid();
    // The first value names no file that can be read: the next one is taken.
    ASSERT_EQ(win::reg_set_value(win::RegRoot::local_machine, key, "Image192",
                                 win::RegValue::sz((root.path() / "gone.jpg").string())),
              win::k_error_success);
    ASSERT_EQ(win::reg_set_value(win::RegRoot::local_machine, key, "Image240",
                                 win::RegValue::sz(picture.string())),
              win::k_error_success);
    const auto before = win::sim::launches().size();
    EXPECT_EQ(call_json("control_state")["avatar"], "data:image/png;base64,iVBORw==");
    // Finding the picture takes one launch. The second snapshot must add none and still show the
    // picture after its file is gone, which proves that the kept copy is used.
    EXPECT_EQ(win::sim::launches().size(), before + 1);
    fs::remove(picture);
    EXPECT_EQ(call_json("control_state")["avatar"], "data:image/png;base64,iVBORw==");
    EXPECT_EQ(win::sim::launches().size(), before + 1);

    // A picture from the account owner goes before the kept Windows one and is passed on as the
    // address it is. The account name is trimmed, so "  Ada  " becomes "Ada".
    auto n = default_control_neighbours();
    n.account_picture = []() -> base::Result<std::string> { return std::string("https://a/p"); };
    n.account_name = []() -> base::Result<std::string> { return std::string("  Ada  "); };
    const base::Lease given = give_control_neighbours(n);
    auto j = call_json("control_state");
    EXPECT_EQ(j["avatar"], "https://a/p");
    EXPECT_EQ(j["user"], "Ada");
}

TEST_F(Control, EffectsStateAnswersTheStateTheChangeEventCarries) {
    auto a = call("effects_state");
    ASSERT_TRUE(a.ok) << a.body;
    // The bodies are compared as text, so key order and number format have to match too, and a
    // window can treat the answer and the event alike.
    EXPECT_EQ(a.body, build_effects_state(shell::settings::load_settings()));
}
