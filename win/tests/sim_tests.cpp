// The stand-in itself: its state across processes, machine descriptions, failures set for named
// calls and the command-line tool other languages set it up with.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/json.h"
#include "win/dialogs.h"
#include "win/error.h"
#include "win/monitors.h"
#include "win/power.h"
#include "win/processes.h"
#include "win/registry.h"
#include "win/shell.h"
#include "win/sim/sim.h"
#include "win/tests/sim_tool.h"
#include "win/version.h"
#include "win/windows.h"

namespace {

using base::Json;
namespace fs = std::filesystem;

// These tests check the simulated machine itself: its state is kept in files below a root, so
// other processes and the command-line tool see and change the same machine. State is set through
// win::sim calls or run_tool and then read through the ordinary win calls, or the other way round.
// A machine description is used only when a root is first filled, so it must be complete before
// the TestRoot is made. Failures set by name make later calls fail, either a given number of times
// or until they are cleared.
constexpr const char* k_personalize =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

using win::tests::run_tool;

// Changes a registry value, the version and a window, then starts again on the same root to show
// that all three survive.
TEST(Sim, StateOutlivesTheProcessAndIsNotSeededTwice) {
    win::sim::TestRoot root;
    ASSERT_EQ(win::reg_set_value(win::RegRoot::current_user, "Software\\Vyre", "Mode",
                                 win::RegValue::dword(3)),
              win::k_error_success);
    win::sim::set_version({6, 3, 9600, win::k_ver_nt_server});
    auto tray = win::find_window("Shell_TrayWnd");
    ASSERT_TRUE(tray);
    win::show_window(*tray, win::k_sw_hide);

    // A second start on the same root, even with another description, keeps what was done.
    Json other = win::sim::default_machine();
    // A build that differs from both changes made above, so a second seeding could not go
    // unnoticed.
    other["version"]["build"] = 10240;
    ASSERT_TRUE(win::sim::init_at(root.path(), other));
    auto v = win::windows_version_raw();
    EXPECT_EQ(v.major, 6u);
    EXPECT_EQ(v.build, 9600u);
    // Key and name are spelled in another case than when written and still find the value.
    EXPECT_EQ(win::reg_get_value(win::RegRoot::current_user, "software\\VYRE", "mode",
                                 win::k_rrf_rt_reg_dword)
                  ->number,
              3u);
    EXPECT_TRUE(win::sim::taskbar_hidden());

    // The tool runs as a separate process, so its answer can come only from the stored state.
    auto seen = base::parse_json(run_tool("get taskbar"));
    ASSERT_TRUE(seen) << "tool answered nothing";
    EXPECT_EQ((*seen)["hidden"], true);
    // The text is compared exactly: keys in alphabetical order, no spaces and one line break at
    // the end.
    EXPECT_EQ(run_tool("get version"),
              "{\"build\":9600,\"major\":6,\"minor\":3,\"product_type\":3}\n");
}

// Each process keeps the state it parsed; a write by another process, even many within one clock
// tick and of the same length, and a root made again at the same place must still be seen.
TEST(Sim, ParsedStateFollowsWritesOfOtherProcessesAndRecreatedRoots) {
    win::sim::TestRoot root;
    // Every x from 100 to 139 has three digits and y stays 7, so the stored text keeps its length.
    // A cache that compared only size and a coarse time stamp would miss some of these 40 writes.
    for (int32_t x = 100; x < 140; ++x) {
        ASSERT_TRUE(win::get_cursor_pos());  // parsed and kept here
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child writes once and leaves by _exit, so it does not run the destructor of its copy
        // of root.
        if (child == 0) {
            win::sim::set_cursor_pos({x, 7});
            ::_exit(0);
        }
        int status = 0;
        // The child must have ended before the read below, otherwise the old position would be a
        // correct answer.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        auto p = win::get_cursor_pos();
        ASSERT_TRUE(p);
        ASSERT_EQ(p->x, x);
    }
    // The tool is another program with a cache of its own.
    win::sim::set_cursor_pos({1, 2});
    (void)run_tool("get taskbar");
    auto tray = win::find_window("Shell_TrayWnd");
    ASSERT_TRUE(tray);
    // Besides checking the start, this makes the process parse and keep the visible state, which
    // the tool's change must then replace.
    ASSERT_TRUE(win::is_window_visible(*tray));
    (void)run_tool("hide-taskbar");
    EXPECT_FALSE(win::is_window_visible(*tray));

    // The same place, removed and seeded again: what the old root held is gone.
    ASSERT_EQ(win::get_cursor_pos()->x, 1);
    // Removes the files while this process still holds their parsed content, so an answer from the
    // old cache would give x as 1 again.
    fs::remove_all(root.path());
    ASSERT_TRUE(win::sim::init_at(root.path()));
    EXPECT_NE(win::get_cursor_pos()->x, 1);
}

// A faulty description makes init_at return an error text that points at the faulty part.
TEST(Sim, ABadMachineDescriptionIsRefusedWithItsReason) {
    // The folder has a fixed name, so whatever an earlier run left there is removed before the
    // first case.
    auto dir = fs::temp_directory_path() / "vyre-sim-bad-description";
    fs::remove_all(dir);
    struct Case {
        Json machine;
        // Only a part of the message, looked up with find, so the rest of the wording may change.
        std::string reason;
    };
    // Each row breaks one thing: the outer kind, a negative number, a rectangle with three
    // numbers, a process id, a registry root, a user name that is a path, and text where a boolean
    // belongs.
    std::vector<Case> cases = {
        {Json::array(), "not a JSON object"},
        {Json{{"version", {{"major", -1}}}}, "version.major"},
        {Json{{"monitors", {{{"rect", {0, 0, 1}}}}}}, "four numbers"},
        {Json{{"processes", {{{"pid", 12}, {"image", "C:\\x.exe"}}}}}, "5000000"},
        {Json{{"registry", {{"HKEY_NOWHERE\\x", Json::object()}}}}, "unknown registry root"},
        {Json{{"user", "../evil"}}, "plain name"},
        {Json{{"windows", {{{"class", "X"}, {"visible", "yes"}}}}}, "wrong kind"},
    };
    for (const auto& c : cases) {
        auto ok = win::sim::init_at(dir, c.machine);
        ASSERT_FALSE(ok) << c.machine.dump();
        EXPECT_NE(ok.error().find(c.reason), std::string::npos) << ok.error();
        // A refusal must write no machine file. All cases share one folder, and a root that
        // already has state keeps it, so a leftover would hide the next case's error.
        EXPECT_FALSE(fs::exists(dir / "sim" / "machine.json"));
    }
    fs::remove_all(dir);
}

// A failed call must report in the manner of the function it belongs to: an empty result with
// last_error(), an error code as the return value, or a plain 0.
TEST(Failures, NamedCallsFailTheWayWindowsFails) {
    win::sim::TestRoot root;
    // The count of 1 makes only the first call fail; the same call succeeds right after.
    win::sim::fail_call("OpenProcess", win::k_error_access_denied, 1);
    EXPECT_FALSE(win::open_process(win::current_pid(), win::k_process_query_limited_information));
    EXPECT_EQ(win::last_error(), win::k_error_access_denied);
    EXPECT_TRUE(win::open_process(win::current_pid(), win::k_process_query_limited_information));

    // With no count the failure stays, as the two reads show, until clear_failure takes it away.
    win::sim::fail_call("RegGetValueW", win::k_error_access_denied);
    EXPECT_FALSE(win::reg_get_value(win::RegRoot::current_user, k_personalize, "EnableTransparency",
                                    win::k_rrf_rt_reg_dword));
    EXPECT_FALSE(win::reg_get_value(win::RegRoot::current_user, k_personalize, "EnableTransparency",
                                    win::k_rrf_rt_reg_dword));
    win::sim::clear_failure("RegGetValueW");
    EXPECT_TRUE(win::reg_get_value(win::RegRoot::current_user, k_personalize, "EnableTransparency",
                                   win::k_rrf_rt_reg_dword));

    win::sim::fail_call("ShellExecuteW", win::k_se_err_accessdenied);
    // The code set for the failure comes back as the call's own result, which is where
    // shell_execute reports errors.
    EXPECT_EQ(win::shell_execute("open", "https://example.test/", {}, {}, win::k_sw_shownormal),
              win::k_se_err_accessdenied);
    win::sim::fail_call("DwmSetWindowAttribute", win::k_e_invalidarg);
    EXPECT_EQ(win::set_window_attribute(0x10010, 2, std::string(4, '\0')), win::k_e_invalidarg);
    win::sim::fail_call("ChangeDisplaySettingsExW", win::k_disp_change_failed);
    EXPECT_EQ(win::change_display_settings_reset(), win::k_disp_change_failed);
    win::sim::fail_call("EnumProcesses", win::k_error_access_denied);
    // The calls that return a value if they succeed come back empty here, so callers must test the
    // result before using it.
    EXPECT_FALSE(win::enum_processes(4096));
    win::sim::fail_call("GetSystemPowerStatus", win::k_error_access_denied);
    EXPECT_FALSE(win::get_system_power_status());
    win::sim::fail_call("SystemParametersInfoW", win::k_error_access_denied);
    EXPECT_FALSE(win::client_area_animation());
    win::sim::fail_call("MessageBoxW", win::k_error_access_denied);
    // 0 is none of the button ids, so a caller can tell a box that was not shown from an answer.
    EXPECT_EQ(win::message_box(0, "x", "y", 0), 0);
    win::sim::fail_call("GetCurrentPackageFullName", win::k_error_access_denied);
    // This function returns the error itself, where a caller might expect a length.
    EXPECT_EQ(win::current_package_full_name_length(), win::k_error_access_denied);

    // Set by the tool in another process, the failure still takes effect in this one.
    run_tool("fail SHAppBarMessage 5");
    win::AppBarData data;
    EXPECT_EQ(win::app_bar_message(win::k_abm_getstate, data), 0u);
}

TEST(Machine, MonitorsPowerAndVersionComeFromTheDescription) {
    Json machine = win::sim::default_machine();
    // Three monitors with one peculiarity each: the first lies left of the origin and reports no
    // DPI, the second is the primary one, and the third is listed but refuses to give its details.
    machine["monitors"] = Json::parse(R"([
        {"device_name": "\\\\.\\DISPLAY2", "rect": [-1280, 0, 0, 1024], "work": [-1280, 0, 0, 984],
         "dpi": 0, "primary": false},
        {"device_name": "\\\\.\\DISPLAY1", "rect": [0, 0, 2560, 1440], "work": [0, 0, 2560, 1392],
         "dpi": 144, "primary": true},
        {"device_name": "\\\\.\\DISPLAY3", "rect": [2560, 0, 3840, 720], "work": [2560, 0, 3840, 720],
         "dpi": 96, "primary": false, "info_fails": true}
    ])");
    machine["power"] = Json{{"ac_line_status", 0},
                            {"battery_flag", 1},
                            {"battery_life_percent", 77},
                            {"system_status_flag", 1}};
    machine["version"] = Json{{"major", 10}, {"minor", 0}, {"build", 19045}, {"product_type", 3}};
    // The description is handed over here, so changes to machine after this line would have no
    // effect.
    win::sim::TestRoot root(machine);

    auto monitors = win::enum_display_monitors();
    ASSERT_TRUE(monitors);
    ASSERT_EQ(monitors->size(), 3u);
    // Monitors are listed in the order of the description, not with the primary one first.
    auto first = win::get_monitor_info((*monitors)[0]);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->device_name, "\\\\.\\DISPLAY2");
    EXPECT_FALSE(first->primary);
    // A DPI of 0 is passed on as it is; callers have to choose their own fallback.
    EXPECT_EQ(win::get_dpi_for_monitor((*monitors)[0]), 0u);
    EXPECT_EQ(win::get_dpi_for_monitor((*monitors)[1]), 144u);
    // The handle is valid and was listed, yet the query fails, as the description asks with
    // info_fails.
    EXPECT_FALSE(win::get_monitor_info((*monitors)[2]));
    // The point (0, 0) is on the second monitor, because the first one's right edge at 0 is no
    // longer part of it.
    EXPECT_EQ(win::monitor_from_point(0, 0, false), (*monitors)[1]);
    // No monitor covers x = -5000. With true the answer is the primary monitor, although the first
    // one lies nearer; with false there is none.
    EXPECT_EQ(win::monitor_from_point(-5000, 0, true), (*monitors)[1]);
    EXPECT_FALSE(win::monitor_from_point(-5000, 0, false));
    // The screen width is that of the primary monitor, while the virtual screen starts at the
    // leftmost edge of them all.
    EXPECT_EQ(win::get_system_metric(win::k_sm_cxscreen), 2560);
    EXPECT_EQ(win::get_system_metric(win::k_sm_xvirtualscreen), -1280);
    // The monitor whose details cannot be read is counted too.
    EXPECT_EQ(win::get_system_metric(win::k_sm_cmonitors), 3);

    auto power = win::get_system_power_status();
    ASSERT_TRUE(power);
    EXPECT_EQ(power->battery_life_percent, 77);
    EXPECT_EQ(power->system_status_flag, 1);
    auto v = win::windows_version_raw();
    EXPECT_EQ(v.build, 19045u);
    EXPECT_EQ(v.product_type, win::k_ver_nt_server);

    // A screen source takes the place of the described monitors for as long as it is set. This one
    // has a single screen at 120 DPI.
    win::set_screen_source([] {
        return std::vector<win::ScreenInfo>{
            {{"\\\\.\\DISPLAY9", {0, 0, 800, 600}, {0, 0, 800, 560}, true}, 120}};
    });
    EXPECT_EQ(win::enum_display_monitors()->size(), 1u);
    EXPECT_EQ(win::get_dpi_for_monitor((*win::enum_display_monitors())[0]), 120u);
    // An empty source brings the described monitors back. It must be reset, since it was not set
    // through this test's root.
    win::set_screen_source({});
    EXPECT_EQ(win::enum_display_monitors()->size(), 3u);
}

TEST(Tool, SetsFactsAndShowsEffectsForOtherLanguages) {
    win::sim::TestRoot root;
    // The arguments go through a shell, so echo can print the exit code. The exact match also
    // shows that the tool prints nothing when it succeeds.
    EXPECT_EQ(run_tool("set-version 6 3 9600 workstation; echo $?"), "0\n");
    EXPECT_EQ(win::windows_version_raw().build, 9600u);
    // A word where a number belongs and an unknown command both end with exit code 2. The message
    // goes to the error stream, which is dropped here.
    EXPECT_EQ(run_tool("set-version 6 3 nine workstation 2>/dev/null; echo $?"), "2\n");
    EXPECT_EQ(run_tool("frobnicate 2>/dev/null; echo $?"), "2\n");

    // The single quotes keep the shell from treating the backslashes as escapes.
    run_tool("reg-set 'HKCU\\Software\\Vyre' Count REG_DWORD 7");
    EXPECT_EQ(win::reg_get_value(win::RegRoot::current_user, "Software\\Vyre", "Count",
                                 win::k_rrf_rt_reg_dword)
                  ->number,
              7u);
    // The root may be written short or in full, and the value's name in another case.
    EXPECT_EQ(run_tool("reg-get 'HKEY_CURRENT_USER\\Software\\Vyre' count"),
              "{\"data\":7,\"type\":\"REG_DWORD\"}\n");

    win::message_box(0, "Shown", "Vyreshell", win::k_mb_iconerror);
    auto box = base::parse_json(run_tool("message-boxes"));
    ASSERT_TRUE(box);
    EXPECT_EQ((*box)["text"], "Shown");

    // The tool prints the new process's id, which the next calls need.
    auto pid = std::stoul(run_tool("start-process 'C:\\Windows\\System32\\cmd.exe' 5000200"));
    // Opened while the process still runs, because the exit code is read through this handle after
    // the process has ended.
    auto p =
        win::open_process(static_cast<uint32_t>(pid), win::k_process_query_limited_information);
    ASSERT_TRUE(p);
    run_tool("end-process " + std::to_string(pid) + " 3");
    EXPECT_EQ(win::get_exit_code(*p), 3u);

    auto hwnd = std::stoll(run_tool("add-window Chrome_WidgetWin_1 'A page' 0 hidden"));
    // Hidden is not gone: the handle is valid although the window is not visible.
    EXPECT_TRUE(win::is_window(hwnd));
    EXPECT_FALSE(win::is_window_visible(hwnd));
}

}  // namespace
