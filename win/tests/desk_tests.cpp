// The pointer, touch, keyboard layouts, notification state, DDC/CI monitors, the playback device,
// power requests and Windows' whoami and shutdown programs of the stand-in.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/json.h"
#include "win/audio.h"
#include "win/display.h"
#include "win/error.h"
#include "win/input.h"
#include "win/monitors.h"
#include "win/power.h"
#include "win/processes.h"
#include "win/programs.h"
#include "win/session.h"
#include "win/sim/programs.h"
#include "win/sim/sim.h"
#include "win/tests/sim_tool.h"
#include "win/windows.h"

namespace {

using base::Json;

using win::tests::run_tool;

// Splits the tool's output at line feeds and keeps the pieces that parse as JSON. A piece that
// does not parse is dropped without an error, so callers compare the number of entries with the
// number of requests they made.
std::vector<Json> tool_lines(const std::string& args) {
    std::vector<Json> out;
    auto text = run_tool(args);
    size_t at = 0;
    while (at < text.size()) {
        // On a last line without a line feed, end is npos and the length end - at is larger than
        // what is left; substr cuts it to the rest of the text. For "{}\n{}" the first piece is
        // substr(0, 2) and the second runs from 3 to the end.
        auto end = text.find('\n', at);
        if (auto j = base::parse_json(text.substr(at, end - at))) {
            out.push_back(*j);
        }
        // The npos case needs its own branch: npos + 1 wraps to 0, and the loop would start again
        // at the first line.
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return out;
}

TEST(Input, PointerTouchAndNotificationStateReadAsSet) {
    win::sim::TestRoot root;
    // Until told otherwise the pointer rests at the primary monitor's centre, nothing is touched
    // and the user takes notifications.
    EXPECT_EQ(win::get_cursor_pos(), (win::Point{960, 540}));
    EXPECT_EQ(win::get_system_metric(win::k_sm_maximumtouches), 0);
    EXPECT_EQ(win::query_user_notification_state(), win::k_quns_accepts_notifications);

    struct Case {
        win::Point cursor;
        int touches;
        uint32_t state;
    };
    // The points cover a negative x, left of the primary monitor, and 1919, 1079, the last pixel
    // of a 1920 by 1080 monitor whose centre is 960, 540. The last two cases differ only in the
    // state, which shows that it changes on its own.
    const Case cases[] = {
        {{0, 0}, 10, win::k_quns_running_d3d_full_screen},
        {{-1280, 300}, 1, win::k_quns_presentation_mode},
        {{1919, 1079}, 0, win::k_quns_busy},
        {{5, 1001}, 2, win::k_quns_quiet_time},
        {{700, 20}, 0, win::k_quns_not_present},
        {{700, 20}, 0, win::k_quns_app},
    };
    for (const auto& c : cases) {
        win::sim::set_cursor_pos(c.cursor);
        win::sim::set_touch_points(c.touches);
        win::sim::set_notification_state(c.state);
        EXPECT_EQ(win::get_cursor_pos(), c.cursor);
        EXPECT_EQ(win::get_system_metric(win::k_sm_maximumtouches), c.touches);
        EXPECT_EQ(win::query_user_notification_state(), c.state);
        auto seen = base::parse_json(run_tool("get input"));
        ASSERT_TRUE(seen);
        EXPECT_EQ((*seen)["cursor"], Json::array({c.cursor.x, c.cursor.y}));
        EXPECT_EQ((*seen)["touch_points"], c.touches);
        EXPECT_EQ((*seen)["notification_state"], c.state);
    }

    // Set by another program of the machine.
    run_tool("set-cursor 12 -40");
    run_tool("set-touch-points 5");
    // The tool takes the state as its number; a name such as "busy" is refused, as the Tool test
    // below checks.
    run_tool("set-notification-state 4");
    EXPECT_EQ(win::get_cursor_pos(), (win::Point{12, -40}));
    EXPECT_EQ(win::get_system_metric(win::k_sm_maximumtouches), 5);
    EXPECT_EQ(win::query_user_notification_state(), win::k_quns_presentation_mode);
}

TEST(Input, KeyboardLayoutsGiveTheirLocaleNames) {
    win::sim::TestRoot root;
    struct Case {
        // The name has three outcomes that must stay apart: text, an empty text (the call
        // succeeded and the name is empty) and nullopt (the call failed).
        win::Hkl layout;
        std::optional<std::string> name;
    };
    const Case cases[] = {
        {0x04090409, "en-US"},      {0x08070807, "de-CH"},
        {0xF0020407, "de-DE"},  // a layout variant: only the low word names the language
        {0x181A181A, "sr-Latn-BA"}, {0x00070007, "de"},  // a neutral locale: no region, no "-"
        {0x007F007F, ""},                                // the invariant locale's name is empty
        {0x12341234, std::nullopt},
    };
    for (const auto& c : cases) {
        win::sim::set_keyboard_layout(c.layout);
        // Thread 4242 has no layout of its own yet, so it answers with the general one set just
        // before.
        auto layout = win::get_keyboard_layout(4242);
        EXPECT_EQ(layout, c.layout);
        // The mask keeps the language half of the layout: 0xF0020407 & 0xFFFF is 0x0407, which
        // gives "de-DE" just as 0x04070407 would.
        EXPECT_EQ(win::lcid_to_locale_name(static_cast<uint32_t>(layout & 0xFFFF)), c.name)
            << std::hex << c.layout;
        // The last error is compared only after a failure; a successful call promises nothing
        // about it.
        if (!c.name) {
            EXPECT_EQ(win::last_error(), win::k_error_invalid_parameter);
        }
    }

    // A thread with its own layout keeps it; the calling thread is thread 0.
    win::sim::set_keyboard_layout(0x04090409);
    win::sim::set_keyboard_layout(0x04110411, 4242);
    // The setter needs the real thread id, while the getter below asks with 0. The two meet only
    // if 0 is turned into the id of the calling thread.
    win::sim::set_keyboard_layout(0x040C040C, static_cast<uint32_t>(::gettid()));
    EXPECT_EQ(win::get_keyboard_layout(4242), 0x04110411u);
    // 4243 was never given a layout, so it still follows the general one, even though 4242 and the
    // calling thread now differ from it. The tool then gives it its own.
    EXPECT_EQ(win::get_keyboard_layout(4243), 0x04090409u);
    EXPECT_EQ(win::get_keyboard_layout(0), 0x040C040Cu);
    run_tool("set-keyboard-layout 0x04070407 4243");
    EXPECT_EQ(win::get_keyboard_layout(4243), 0x04070407u);
}

TEST(Displays, PhysicalMonitorsAnswerBrightnessUnlessSilent) {
    win::sim::TestRoot root;
    auto monitors = win::enum_display_monitors();
    ASSERT_TRUE(monitors && !monitors->empty());
    const auto primary = (*monitors)[0];

    // Opens the monitor's handles, reads each and gives them all back, so a call leaves no handle
    // open; the loop over the cases relies on that for its count of 0. The checks inside are
    // EXPECT, since ASSERT returns without a value and cannot stand in a lambda that returns one.
    auto brightness = [&]() {
        std::vector<std::optional<std::vector<uint32_t>>> out;
        auto physical = win::get_physical_monitors(primary);
        EXPECT_TRUE(physical);
        // After a failed call value_or gives an empty list, so the loop is skipped instead of
        // reading an empty optional.
        for (const auto& m : physical.value_or(std::vector<win::PhysicalMonitor>{})) {
            auto b = win::get_monitor_brightness(m.handle);
            if (b) {
                out.push_back(std::vector<uint32_t>{b->minimum, b->current, b->maximum});
            } else {
                EXPECT_EQ(win::last_error(), win::k_error_graphics_i2c_error_transmitting_data);
                // A silent monitor keeps its place in the result as nullopt, so the order of the
                // readings can be compared with the order of the monitors.
                out.push_back(std::nullopt);
            }
        }
        if (physical) {
            win::destroy_physical_monitors(*physical);
        }
        return out;
    };
    using Reading = std::optional<std::vector<uint32_t>>;
    EXPECT_EQ(brightness(), (std::vector<Reading>{std::vector<uint32_t>{0, 80, 100}}));

    struct Case {
        std::vector<win::sim::SimPhysicalMonitor> set;
        std::vector<Reading> read;
    };
    win::sim::SimPhysicalMonitor silent;
    silent.silent = true;
    // The numbers are minimum, current and maximum, in that order: this monitor reads as 10, 35,
    // 90.
    win::sim::SimPhysicalMonitor dim{"LG ULTRAGEAR", 10, 35, 90, false};
    win::sim::SimPhysicalMonitor flat{"Panel", 50, 50, 50, false};
    // A silent monitor stands both before and after one that answers, so a failed read must not
    // stop or shift the others. The empty set must still be a successful call with no handles,
    // because the lambda expects the list itself to be there.
    const Case cases[] = {
        {{silent, dim}, {std::nullopt, std::vector<uint32_t>{10, 35, 90}}},
        {{dim, silent}, {std::vector<uint32_t>{10, 35, 90}, std::nullopt}},
        {{flat}, {std::vector<uint32_t>{50, 50, 50}}},
        {{silent}, {std::nullopt}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        win::sim::set_physical_monitors(0, c.set);
        EXPECT_EQ(brightness(), c.read);
        EXPECT_EQ(win::sim::open_physical_monitors(), 0u);
    }

    // Handles stay open until given back, and a handle given back answers nothing.
    win::sim::set_physical_monitors(0, {dim, flat});
    auto physical = win::get_physical_monitors(primary);
    // The lines below index into the list, so the test has to end here if the call failed or the
    // size is wrong.
    ASSERT_TRUE(physical);
    ASSERT_EQ(physical->size(), 2u);
    EXPECT_EQ((*physical)[0].description, "LG ULTRAGEAR");
    EXPECT_EQ(win::sim::open_physical_monitors(), 2u);
    win::destroy_physical_monitors(*physical);
    EXPECT_EQ(win::sim::open_physical_monitors(), 0u);
    EXPECT_FALSE(win::get_monitor_brightness((*physical)[0].handle));
    EXPECT_EQ(win::last_error(), win::k_error_invalid_handle);
    EXPECT_FALSE(win::get_physical_monitors(0x5555));
    EXPECT_EQ(win::last_error(), win::k_error_invalid_handle);

    // One argument per physical monitor: "silent", or minimum,current,maximum. From 0,20,40 the
    // current value is 20, which is how the tool's JSON shows it below.
    run_tool("set-ddc 0 silent 0,20,40");
    EXPECT_EQ(brightness(), (std::vector<Reading>{std::nullopt, std::vector<uint32_t>{0, 20, 40}}));
    EXPECT_EQ(run_tool("get ddc"),
              "[[{\"description\":\"Generic PnP Monitor\",\"silent\":true},"
              "{\"current\":20,\"description\":\"Generic PnP Monitor\",\"maximum\":40,"
              "\"minimum\":0}]]\n");
}

TEST(Audio, PlaybackMuteFollowsTheDefaultDevice) {
    win::sim::TestRoot root;
    auto speakers = win::default_audio_endpoint();
    ASSERT_TRUE(speakers);
    // The answer is an optional, and an empty one is not equal to false. The comparison thus
    // proves both that the call answered and that the device is not muted.
    EXPECT_EQ(win::get_mute(*speakers), false);

    // The last round leaves the device muted, so that the tool's "set-mute off" below has
    // something to change.
    for (bool mute : {true, false, true}) {
        EXPECT_EQ(win::set_mute(*speakers, mute), 0);
        EXPECT_EQ(win::get_mute(*speakers), mute);
        EXPECT_EQ(win::sim::playback_muted(), mute);
        EXPECT_EQ((*base::parse_json(run_tool("get audio")))["muted"], mute);
    }
    run_tool("set-mute off");
    EXPECT_EQ(win::get_mute(*speakers), false);

    // Another default device is another endpoint: the old control answers nothing.
    win::sim::set_playback_device("Headset");
    EXPECT_FALSE(win::get_mute(*speakers));
    // The setter reports an HRESULT, 0 for success, so the lost endpoint shows up here as a code,
    // while the getter above just gives no value.
    EXPECT_EQ(win::set_mute(*speakers, true), win::k_e_notfound);
    auto headset = win::default_audio_endpoint();
    ASSERT_TRUE(headset);
    EXPECT_NE(headset->id, speakers->id);
    EXPECT_EQ(win::get_mute(*headset), false);

    win::sim::set_playback_device(std::nullopt);
    EXPECT_FALSE(win::default_audio_endpoint());
    EXPECT_FALSE(win::sim::playback_muted());
    // Without a device the tool prints null for the mute state and not false, which would read as
    // a device that is not muted.
    EXPECT_EQ(run_tool("get audio"), "{\"muted\":null,\"playback\":null}\n");
    run_tool("set-playback Speakers");
    // The endpoint id belongs to the device: when Speakers is the default again, it has the id
    // that the first control was opened with.
    EXPECT_EQ(win::default_audio_endpoint()->id, speakers->id);
}

TEST(Power, ExecutionStatesLocksAndSuspendsAreRecorded) {
    win::sim::TestRoot root;
    const uint32_t awake =
        win::k_es_continuous | win::k_es_system_required | win::k_es_display_required;
    // Each answer is the thread's state before the call; a call without the continuous flag
    // leaves that state as it was.
    struct Step {
        uint32_t flags;
        uint32_t previous;
    };
    // Traced: the thread starts with the continuous flag alone, and the first call returns that
    // and stores awake. The second lacks the continuous flag, so it returns awake and stores
    // nothing. The third therefore still returns awake and clears the requests, and the fourth
    // returns the plain continuous flag.
    const Step steps[] = {
        {awake, win::k_es_continuous},
        {win::k_es_display_required, awake},
        {win::k_es_continuous, awake},
        {win::k_es_continuous, win::k_es_continuous},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(win::set_thread_execution_state(s.flags), s.previous) << s.flags;
    }
    // Another thread starts from its own state.
    std::thread([&] {
        EXPECT_EQ(win::set_thread_execution_state(awake), win::k_es_continuous);
    }).join();
    // The thread was joined first, so its request is in the list by now. Requests stand in call
    // order: 0 to 3 are the steps above, the one without the continuous flag included, and 4 is
    // the other thread's.
    auto requests = win::sim::execution_state_requests();
    ASSERT_EQ(requests.size(), 5u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(requests[i]["flags"], steps[i].flags);
        EXPECT_EQ(requests[i]["pid"], ::getpid());
    }
    EXPECT_NE(requests[4]["thread"], requests[0]["thread"]);
    EXPECT_EQ(tool_lines("execution-states").size(), 5u);

    EXPECT_TRUE(win::lock_workstation());
    EXPECT_TRUE(win::lock_workstation());
    // Locks are counted and not kept as a yes or no: locking twice in a row gives 2.
    EXPECT_EQ(win::sim::workstation_locks(), 2u);
    EXPECT_EQ(run_tool("locks"), "2\n");

    EXPECT_TRUE(win::set_suspend_state(false, false, false));
    EXPECT_TRUE(win::set_suspend_state(true, true, true));
    auto suspends = win::sim::suspend_requests();
    ASSERT_EQ(suspends.size(), 2u);
    EXPECT_EQ(suspends[0],
              (Json{{"hibernate", false}, {"force", false}, {"wake_events_disabled", false}}));
    EXPECT_EQ(suspends[1]["hibernate"], true);
    // The tool's lines must equal the records read in this process, field by field and in the same
    // order.
    EXPECT_EQ(tool_lines("suspends"), suspends);
}

TEST(Programs, WhoamiAnswersInItsOwnForms) {
    win::sim::TestRoot root;
    const std::string sid = win::sim::user_sid();
    // The user column is 12 wide, the length of "vyre-pc\\vyre" with its one backslash, and the
    // second column is as wide as the SID. The header follows from that: "User Name" and four
    // spaces fill 12 plus the gap of one, and "SID" is padded with the SID's length minus 3.
    const std::string table_rule = std::string(12, '=') + " " + std::string(sid.size(), '=');
    const std::string title = "\r\nUSER INFORMATION\r\n----------------\r\n\r\n";
    struct Case {
        std::vector<std::string> args;
        uint32_t exit_code;
        std::string out;
    };
    // Switches work with / or - and in either case. /nh removes the header from CSV, and both
    // title and header from the table. It is refused with the list form, which has no header row,
    // and without /user; an unknown format or switch is refused too.
    const Case cases[] = {
        {{}, 0, "vyre-pc\\vyre\r\n"},
        {{"/user", "/fo", "csv", "/nh"}, 0, "\"vyre-pc\\vyre\",\"" + sid + "\"\r\n"},
        {{"/USER", "-FO", "CSV"},
         0,
         "\"User Name\",\"SID\"\r\n\"vyre-pc\\vyre\",\"" + sid + "\"\r\n"},
        {{"/user"},
         0,
         title + "User Name    " + std::string("SID") + std::string(sid.size() - 3, ' ') + "\r\n" +
             table_rule + "\r\nvyre-pc\\vyre " + sid + "\r\n"},
        {{"/user", "/nh"}, 0, "vyre-pc\\vyre " + sid + "\r\n"},
        {{"/user", "/fo", "list"},
         0,
         title + "User Name: vyre-pc\\vyre\r\nSID:       " + sid + "\r\n"},
        {{"/user", "/fo", "list", "/nh"}, 1, ""},
        {{"/user", "/fo", "xml"}, 1, ""},
        {{"/nh"}, 1, ""},
        {{"/bogus"}, 1, ""},
    };
    for (const auto& c : cases) {
        auto r = win::run_program("whoami", c.args, win::k_create_no_window);
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(r->exit_code, c.exit_code) << c.args.size();
        EXPECT_EQ(r->out, c.out);
        // Standard error is empty exactly when the exit code is 0: a refused call must say
        // something there, while its standard output stays empty.
        EXPECT_EQ(r->err.empty(), c.exit_code == 0) << r->err;
    }

    // What a reader of the CSV form takes: the second field, white space and quotes trimmed.
    auto csv = win::run_program("C:\\Windows\\System32\\whoami.exe", {"/user", "/fo", "csv", "/nh"},
                                win::k_create_no_window);
    ASSERT_TRUE(csv);
    // The output is the quoted name, a comma, the quoted SID and a line end. Taking what follows
    // the comma leaves the opening quote, the SID, the closing quote and the line end; the erase
    // cuts the tail, and substr(1) below drops the opening quote.
    auto field = csv->out.substr(csv->out.find(',') + 1);
    field.erase(field.find_last_not_of("\r\n\" ") + 1);
    EXPECT_EQ(field.substr(1), sid);
}

TEST(Programs, ShutdownRecordsTheRequestsItAccepts) {
    win::sim::TestRoot root;
    struct Case {
        std::vector<std::string> args;
        uint32_t exit_code;
    };
    // Accepted requests name exactly one action. Exit code 87 stands for two actions, no action,
    // an unknown switch, and a time-out that is not a number, is too large or comes with an action
    // that takes none.
    const Case cases[] = {
        {{"/r", "/t", "0"}, 0},
        {{"/l"}, 0},
        {{"/s", "/t", "0"}, 0},
        {{"-S", "/F", "/T", "30", "/c", "Bye"}, 0},
        {{"/l", "/t", "0"}, 87},  // signing out takes no time-out
        {{"/h", "/t", "5"}, 87},
        {{"/s", "/r"}, 87},
        {{"/s", "/t", "soon"}, 87},
        {{"/s", "/t", "315360001"}, 87},
        {{"/t", "0"}, 87},
        {{}, 87},
        {{"/x"}, 87},
    };
    std::vector<std::vector<std::string>> accepted;
    for (const auto& c : cases) {
        // Started and not waited for, as a power action starts it; it has ended by the time
        // anyone looks.
        auto p = win::start_program("shutdown.exe", c.args, win::k_create_no_window);
        ASSERT_TRUE(p) << p.error();
        EXPECT_TRUE(p->wait(std::chrono::milliseconds(0)));
        auto code = p->exit_code();
        ASSERT_TRUE(code) << code.error();
        EXPECT_EQ(*code, c.exit_code) << c.args.size();
        if (c.exit_code == 0) {
            accepted.push_back(c.args);
        }
    }
    EXPECT_EQ(win::sim::shutdown_requests(), accepted);
    auto lines = tool_lines("shutdowns");
    ASSERT_EQ(lines.size(), accepted.size());
    EXPECT_EQ(lines[1], Json::array({"/l"}));
    auto launches = win::sim::launches();
    ASSERT_FALSE(launches.empty());
    EXPECT_EQ(launches[0]["exe"], "shutdown.exe");
    EXPECT_EQ(launches[0]["flags"], win::k_create_no_window);

    // The output of the ended process is what run_program captures.
    auto waited = win::run_program("shutdown", {"/s", "/r"}, 0);
    ASSERT_TRUE(waited);
    EXPECT_EQ(waited->exit_code, 87u);
    EXPECT_NE(waited->err.find("Usage: shutdown"), std::string::npos);
}

TEST(Tool, RefusesBadFactsAndKeepsWhatWasSet) {
    win::sim::TestRoot root;
    // Facts set before the bad commands, so that a command which changes something before it
    // notices its bad argument would show up in the checks after the loop.
    win::sim::set_cursor_pos({3, 4});
    win::sim::set_physical_monitors(0, {win::sim::SimPhysicalMonitor{}});
    // The arguments are non-numbers, missing values, negative numbers, a number beyond 32 bits and
    // incomplete or partly unreadable brightness triples. Several have a good first value and a
    // bad later one.
    const char* bad[] = {
        "set-cursor a 4",         "set-cursor 1",           "set-cursor 99999999999 0",
        "set-touch-points -1",    "set-touch-points two",   "set-notification-state busy",
        "set-keyboard-layout en", "set-keyboard-layout -5", "set-keyboard-layout 1 thread",
        "set-ddc 0 1,2",          "set-ddc 0 1,2,x",        "set-ddc zero silent",
        "set-mute maybe",         "set-playback",
    };
    for (const char* args : bad) {
        // The shell prints the exit status after the tool ends. With the error text thrown away,
        // exactly "2" and a line feed also means that the tool wrote nothing to standard output.
        EXPECT_EQ(run_tool(std::string(args) + " 2>/dev/null; echo $?"), "2\n") << args;
    }
    EXPECT_EQ(win::get_cursor_pos(), (win::Point{3, 4}));
    EXPECT_EQ(win::get_system_metric(win::k_sm_maximumtouches), 0);
    EXPECT_EQ(win::get_keyboard_layout(0), 0x04090409u);
    auto physical = win::get_physical_monitors((*win::enum_display_monitors())[0]);
    ASSERT_TRUE(physical);
    EXPECT_EQ(physical->size(), 1u);
    win::destroy_physical_monitors(*physical);
}

TEST(Failures, TheDeskCallsFailTheWayWindowsFails) {
    win::sim::TestRoot root;
    // GetSystemMetrics reports failure as 0, which is also the default number of touch points.
    // With 5 set, a 0 can only come from the failure.
    win::sim::set_touch_points(5);
    auto speakers = *win::default_audio_endpoint();
    auto primary = (*win::enum_display_monitors())[0];
    // Opened before any failure is set, since the brightness case needs a handle that works. The
    // cases hold references to it, so it is given back only after the loop.
    auto physical = *win::get_physical_monitors(primary);

    constexpr uint32_t k_denied = win::k_error_access_denied;
    struct Case {
        const char* call;
        int64_t code;
        std::function<bool()> failed;  // runs the call once; true when it failed
        bool sets_last_error;
    };
    // default_audio_endpoint appears three times because it goes through three Windows calls, and
    // a failure of any one must make it fail. The program names after "CreateProcessW:" are in
    // capitals and otherwise as the caller gave them, with or without the extension.
    const Case cases[] = {
        {"GetCursorPos", k_denied, [] { return !win::get_cursor_pos(); }, true},
        {"SHQueryUserNotificationState", win::k_e_invalidarg,
         [] { return !win::query_user_notification_state(); }, false},
        {"GetSystemMetrics", 0,
         [] { return win::get_system_metric(win::k_sm_maximumtouches) == 0; }, false},
        {"GetKeyboardLayout", 0, [] { return win::get_keyboard_layout(0) == 0; }, false},
        {"LCIDToLocaleName", win::k_error_invalid_parameter,
         [] { return !win::lcid_to_locale_name(0x0409); }, true},
        {"GetPhysicalMonitorsFromHMONITOR", k_denied,
         [&] { return !win::get_physical_monitors(primary); }, true},
        {"GetMonitorBrightness", win::k_error_graphics_i2c_error_transmitting_data,
         [&] { return !win::get_monitor_brightness(physical[0].handle); }, true},
        {"CoCreateInstance(MMDeviceEnumerator)", 0, [] { return !win::default_audio_endpoint(); },
         false},
        {"GetDefaultAudioEndpoint", win::k_e_notfound,
         [] { return !win::default_audio_endpoint(); }, false},
        {"IMMDevice::Activate", 0, [] { return !win::default_audio_endpoint(); }, false},
        {"IAudioEndpointVolume::GetMute", 0, [&] { return !win::get_mute(speakers); }, false},
        {"IAudioEndpointVolume::SetMute", win::k_e_invalidarg,
         [&] {
             // The failed call must also leave the device unmuted. On the second run set_mute
             // succeeds, so the first half is false and the case reports no failure.
             return win::set_mute(speakers, true) == win::k_e_invalidarg &&
                    win::sim::playback_muted() == false;
         },
         false},
        {"SetThreadExecutionState", 0,
         [] { return win::set_thread_execution_state(win::k_es_continuous) == 0; }, false},
        {"LockWorkStation", k_denied, [] { return !win::lock_workstation(); }, true},
        {"SetSuspendState", k_denied, [] { return !win::set_suspend_state(false, false, false); },
         true},
        {"CreateProcessW:WHOAMI", win::k_error_file_not_found,
         [] { return !win::run_program("whoami", {}, win::k_create_no_window); }, true},
        {"CreateProcessW:SHUTDOWN.EXE", k_denied,
         [] { return !win::start_program("shutdown.exe", {"/l"}, win::k_create_no_window); }, true},
    };
    for (const auto& c : cases) {
        // The last argument limits the failure to one call, so the first run below fails and the
        // second goes through.
        win::sim::fail_call(c.call, c.code, 1);
        EXPECT_TRUE(c.failed()) << c.call;
        if (c.sets_last_error) {
            // Read right after the failed run, because the second run makes more calls that could
            // change the last error.
            EXPECT_EQ(win::last_error(), static_cast<uint32_t>(c.code)) << c.call;
        }
        // This run really takes effect: it leaves the one record that each count after the loop
        // expects.
        EXPECT_FALSE(c.failed()) << c.call << " still fails after one failure";
    }
    // A failed call asked nothing of Windows.
    EXPECT_EQ(win::sim::execution_state_requests().size(), 1u);
    EXPECT_EQ(win::sim::workstation_locks(), 1u);
    EXPECT_EQ(win::sim::suspend_requests().size(), 1u);
    EXPECT_EQ(win::sim::shutdown_requests().size(), 1u);
    win::destroy_physical_monitors(physical);

    // Set by another program, until cleared.
    run_tool("fail GetCursorPos 5");
    // Without a count the failure does not wear off, so the call is made twice before it is
    // cleared.
    EXPECT_FALSE(win::get_cursor_pos());
    EXPECT_FALSE(win::get_cursor_pos());
    run_tool("clear-failure GetCursorPos");
    EXPECT_TRUE(win::get_cursor_pos());
}

}  // namespace
