/*
 * These tests drive the shell's log, command line, version, window, data folder, power, crash and
 * process helpers and compare the answers with fixed values. Tests that touch machine state first
 * create a `win::sim::TestRoot`, then set up the simulated Windows (monitors, version, registry,
 * power, processes) and call the real helper. The order matters, because the helpers read whatever
 * state is set at the time of the call. Results come back as return values or through files such
 * as the log and the session record. Tests of pure text or number functions need no root.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/file.h"
#include "shell/core/lifecycle.h"
#include "shell/core/windows.h"
#include "shell/platform/platform.h"
#include "shell/services/system_facts.h"
#include "shell/session/shell.h"
#include "shell/settings/data_dir.h"
#include "shell/surface/window_look.h"
#include "win/power.h"
#include "win/registry.h"
#include "win/shell.h"
#include "win/sim/sim.h"

namespace fs = std::filesystem;
using namespace shell::core;
using namespace shell::surface;

TEST(Log, CleansKindAndMessage) {
    // The space, the slash and the two-byte UTF-8 letter are dropped, not replaced. The escape
    // `\xA9` ends before the `x` because `x` is no hex digit, so that letter survives as text.
    EXPECT_EQ(shell::platform::clean_log_kind("two words/\xCE\xA9x"), "twowordsx");
    // A kind is cut to 40 characters.
    EXPECT_EQ(shell::platform::clean_log_kind(std::string(60, 'k')), std::string(40, 'k'));
    EXPECT_EQ(shell::platform::clean_log_kind("bar:error_1-x"), "bar:error_1-x");
    // CR and LF are replaced one by one, so a CRLF leaves two marks with two spaces between them.
    EXPECT_EQ(shell::platform::clean_log_message("a\r\nb"), "a \xE2\x8F\x8E  \xE2\x8F\x8E b");
    // Cut after the breaks are replaced, by scalar values.
    std::string long_msg = "\n" + std::string(2999, 'x');
    auto cleaned = shell::platform::clean_log_message(long_msg);
    // The break grows to 3 scalar values and 2045 x's follow, which makes 2048 scalar values in
    // 2050 bytes. Cutting before the replacement would have left 2047 x's and 2052 bytes.
    EXPECT_EQ(cleaned.size(), 3 + 2045 + 2u);  // " ⏎ " is 5 bytes, 3 scalar values
    // Time zero prints as the Unix epoch in UTC, and an empty kind still keeps its brackets.
    EXPECT_EQ(shell::platform::format_log_line(0, "", "m"), "1970-01-01 00:00:00Z [] m\n");
}

TEST(Log, RotatesOnlyAboveTheLimit) {
    win::sim::TestRoot root;
    // The stream below opens a file but creates no folders, so the log folder has to exist first.
    fs::create_directories(shell::platform::logs_dir());
    auto log = shell::platform::log_file_path();
    auto old = shell::platform::logs_dir() / "vyreshell.old.log";

    // The temporary stream closes at the end of this statement, so all 524288 bytes are in the
    // file before the logger looks at its size.
    std::ofstream(log, std::ios::binary) << std::string(524288, 'x');
    // The size is judged before the line is added: a file of exactly 524288 bytes is not above the
    // limit, so this line is appended and pushes it over.
    shell::platform::write_log("t", "kept");
    EXPECT_FALSE(fs::exists(old));
    EXPECT_GT(fs::file_size(log), 524288u);

    // Now the file is above the limit, so it is moved aside and this line begins a new log.
    shell::platform::write_log("t", "fresh");
    ASSERT_TRUE(fs::exists(old));
    auto text = *base::read_file(log);
    EXPECT_NE(text.find("[t] fresh\n"), std::string::npos);
    EXPECT_EQ(text.find("kept"), std::string::npos);
}

TEST(Log, PageLinesCarryTheWindowLabel) {
    win::sim::TestRoot root;
    shell::platform::log_page("bar", "error", "boom\nline");
    auto text = *base::read_file(shell::platform::log_file_path());
    // The label and the level are joined by a colon to form the kind, and the message goes through
    // the same line break replacement as other log text.
    EXPECT_NE(text.find(" [bar:error] boom \xE2\x8F\x8E line\n"), std::string::npos) << text;
}

TEST(Cli, ActionNamesAreExactAndNumbersOptional) {
    EXPECT_EQ(find_cli_action("workspace")->code, 6u);
    EXPECT_TRUE(find_cli_action("workspace")->takes_number);
    EXPECT_EQ(find_cli_action("quit")->code, 15u);
    // Matching is case-sensitive, and an unknown or empty name gives no action.
    EXPECT_FALSE(find_cli_action("Launcher").has_value());
    EXPECT_FALSE(find_cli_action("").has_value());
}

// One leading plus is accepted, but a sign without digits, a minus or trailing text is refused.
// 4294967295 is the largest uint32_t; one more gives no value where wrapping would give 0.
TEST(Cli, DecimalParsing) {
    struct Case {
        const char* text;
        std::optional<uint32_t> value;
    } cases[] = {{"42", 42},
                 {"+7", 7},
                 {"", std::nullopt},
                 {"+", std::nullopt},
                 {"-", std::nullopt},
                 {"-1", std::nullopt},
                 {"12x", std::nullopt},
                 {"4294967295", 4294967295u},
                 {"4294967296", std::nullopt}};
    for (const auto& c : cases) {
        EXPECT_EQ(parse_u32(c.text), c.value) << c.text;
    }
}

TEST(Version, GateAcceptsOnlyDesktopWindows10And11) {
    struct Case {
        win::WindowsVersionRaw v;
        // Null means the version is accepted; otherwise this is the text expected after the common
        // first paragraph.
        const char* message;
    } cases[] = {
        {{10, 0, 10240, 1}, nullptr},
        {{10, 0, 22631, 1}, nullptr},
        {{10, 0, 10239, 1}, "Detected: NT 10.0 build 10239."},
        {{10, 1, 19045, 1}, "Detected: NT 10.1 build 19045."},
        {{6, 3, 9600, 1}, "Detected: NT 6.3 build 9600."},
        {{10, 0, 20348, 3}, "Detected: NT 10.0 build 20348 (server)."},
    };
    for (const auto& c : cases) {
        win::sim::TestRoot root;
        win::sim::set_version(c.v);
        auto msg = unsupported_windows_message();
        if (!c.message) {
            EXPECT_FALSE(msg.has_value()) << c.v.build;
            // An accepted version yields no message, so there is nothing to dereference below.
            continue;
        }
        ASSERT_TRUE(msg.has_value());
        EXPECT_EQ(*msg, std::string("Vyreshell runs only on Windows 10 and Windows 11 (desktop "
                                    "editions).\n\n") +
                            c.message);
    }
}

TEST(Crash, PanicTextCarriesLocationAndTextPayload) {
    EXPECT_EQ(panic_text("src/a.cpp", 12, 5, std::string_view("boom")),
              "panicked at src/a.cpp:12:5:\nboom");
    // Without a payload, both the closing colon and the line break are left out.
    EXPECT_EQ(panic_text("src/a.cpp", 12, 5, std::nullopt), "panicked at src/a.cpp:12:5");
}

namespace {

// Builds a monitor whose top edge is at 0 and whose work area ends 48 pixels above the bottom. The
// device name depends only on `primary`, so two secondary monitors built here would share a name.
win::sim::SimMonitor monitor(int w, int h, uint32_t dpi, bool primary, int x = 0) {
    win::sim::SimMonitor m;
    m.info.device_name = primary ? "\\\\.\\DISPLAY1" : "\\\\.\\DISPLAY2";
    m.info.monitor = {x, 0, x + w, h};
    m.info.work = {x, 0, x + w, h - 48};
    m.info.primary = primary;
    m.dpi = dpi;
    return m;
}

}  // namespace

TEST(WindowHelpers, FitWindowSizeCapsToThePrimaryMonitor) {
    win::sim::TestRoot root;
    // 144 dpi is a scale of 1.5, so the monitor measures about 853 by 480 logical units. The caps
    // are 0.94 of the width, about 802, and 432 for the height, which is 0.9 of 480.
    win::sim::set_monitors({monitor(1280, 720, 144, true)});
    auto f = shell::services::fit_window_size(1120, 740, 860, 560);
    EXPECT_NEAR(f.width, 1280 / 1.5 * 0.94, 1e-9);
    // The requested minimum of 860 is wider than the cap, so it comes down with the size;
    // otherwise the minimum would exceed the window.
    EXPECT_NEAR(f.min_width, 1280 / 1.5 * 0.94, 1e-9);
    EXPECT_NEAR(f.height, 432, 1e-9);
    EXPECT_NEAR(f.min_height, 432, 1e-9);

    win::sim::set_monitors({monitor(1920, 1080, 96, true)});
    f = shell::services::fit_window_size(1120, 740, 860, 560);
    EXPECT_EQ(f.width, 1120);
    EXPECT_EQ(f.height, 740);
    EXPECT_EQ(f.min_width, 860);
    EXPECT_EQ(f.min_height, 560);
}

TEST(WindowHelpers, MonitorsPutThePrimaryFirstAndNearestPicksTheClosest) {
    win::sim::TestRoot root;
    // The secondary monitor is listed first on purpose, so the primary can only come out first if
    // the list is reordered.
    win::sim::set_monitors({monitor(1280, 1024, 96, false, -1280), monitor(1920, 1080, 120, true)});
    auto ms = shell::services::list_monitors();
    ASSERT_EQ(ms.size(), 2u);
    EXPECT_TRUE(ms[0].primary);
    EXPECT_DOUBLE_EQ(ms[0].scale, 1.25);
    EXPECT_EQ(ms[1].x, -1280);
    // This point lies on no monitor; the one starting at -1280 is closest.
    EXPECT_EQ(shell::services::nearest_monitor(ms, -5000, 10)->x, -1280);
    EXPECT_EQ(shell::services::nearest_monitor(ms, 100, 100)->x, 0);
    EXPECT_FALSE(shell::services::nearest_monitor({}, 0, 0).has_value());
}

TEST(WindowHelpers, SurfaceStylesFollowTheBuild) {
    struct Case {
        const char* style;
        uint32_t build;
        bool transparency;
        const char* result;
    } cases[] = {
        {"mica", 22000, true, "mica"},      {"mica", 19045, true, "glass"},
        {"mica", 17134, true, "solid"},     {"glass", 17763, true, "glass"},
        {"liquid", 17134, true, "frosted"}, {"liquid", 19045, true, "liquid"},
        {"clear", 10240, true, "clear"},    {"weird", 22631, true, "solid"},
        {"mica", 22631, false, "solid"},
    };
    for (const auto& c : cases) {
        // The function takes transparency before the build, the reverse of the table's columns.
        // With transparency off, mica becomes solid even on a build that supports it, and an
        // unknown style becomes solid too.
        EXPECT_EQ(effective_surface_style_for_build(c.style, c.transparency, c.build), c.result)
            << c.style << " " << c.build;
    }
}

TEST(DataFolder, FollowsLocalAppDataAndFallsBackToTheTemporaryFolder) {
    win::sim::TestRoot root;
    auto local = root.path() / "elsewhere";
    ::setenv("LOCALAPPDATA", local.c_str(), 1);
    // This call also creates the folder, which the next check relies on.
    EXPECT_EQ(shell::settings::data_dir(), local / "Vyreshell");
    EXPECT_TRUE(fs::is_directory(local / "Vyreshell"));

    ::unsetenv("LOCALAPPDATA");
    auto temp = win::temp_path();
    ASSERT_TRUE(temp.has_value());
    EXPECT_EQ(shell::settings::data_dir(), *temp / "Vyreshell");

    // A file in the way: the path is still answered, and nothing is reported.
    std::ofstream(local / "blocked") << "x";
    ::setenv("LOCALAPPDATA", (local / "blocked").c_str(), 1);
    EXPECT_EQ(shell::settings::data_dir(), local / "blocked" / "Vyreshell");
}

TEST(SystemFacts, TransparencyFollowsTheSwitchBatterySaverAndLightMode) {
    win::sim::TestRoot root;
    const char* key = "Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
    // With the value absent, transparency counts as on.
    win::reg_delete_value(win::RegRoot::current_user, key, "EnableTransparency");
    EXPECT_TRUE(shell::services::transparency_enabled());
    win::reg_set_value(win::RegRoot::current_user, key, "EnableTransparency",
                       win::RegValue::dword(0));
    EXPECT_FALSE(shell::services::transparency_enabled());
    win::reg_set_value(win::RegRoot::current_user, key, "EnableTransparency",
                       win::RegValue::dword(1));
    EXPECT_TRUE(shell::services::transparency_enabled());
    win::PowerStatus saver;
    // A flag of 1 means battery saver is on. The registry switch is still 1 here, so the saver
    // alone turns transparency off.
    saver.system_status_flag = 1;
    win::sim::set_power_status(saver);
    EXPECT_TRUE(shell::services::battery_saver_on());
    EXPECT_FALSE(shell::services::transparency_enabled());
    // When the power query fails, battery saver counts as off.
    win::sim::fail_call("GetSystemPowerStatus", 31);
    EXPECT_FALSE(shell::services::battery_saver_on());
}

TEST(CrashHook, LogsTheCrashAndRestoresBeforeTheProcessEnds) {
    win::sim::TestRoot root;
    auto log = shell::platform::log_file_path();
    // The statement runs in a child process, so its memory is lost to the test. Only what it wrote
    // to disk, the log and the session record, can be checked afterwards.
    EXPECT_DEATH(
        {
            update_session([](Session& s) { s.display_temp = true; });
            fatal("boom");
        },
        "");
    auto text = base::read_file(log);
    ASSERT_TRUE(text.ok());
    EXPECT_NE(text->find("[crash] panicked at "), std::string::npos) << *text;
    // The line break between location and payload in the panic text shows up in the log as the
    // replacement mark.
    EXPECT_NE(text->find(": \xE2\x8F\x8E boom"), std::string::npos) << *text;
    auto rec = load_session();
    ASSERT_TRUE(rec.has_value());
    EXPECT_TRUE(rec->clean_exit);
    // The child set this flag just before the crash, so finding it cleared shows that the restore
    // ran and was saved.
    EXPECT_FALSE(rec->display_temp);
}

TEST(ProcessHelpers, NamesRegistryStringsAndShellOpen) {
    win::sim::TestRoot root;
    uint32_t pid = win::sim::start_process("C:\\Windows\\EXPLORER.EXE");
    // The folder is stripped and the name lowercased, so callers can compare names directly.
    EXPECT_EQ(shell::platform::process_exe_name(pid), "explorer.exe");
    EXPECT_FALSE(shell::platform::process_exe_name(4000000000u).has_value());
    EXPECT_TRUE(shell::platform::running_exe_names().count("explorer.exe"));

    const char* key = "Software\\Vyre\\Test";
    // The platform's registry readers take the root as a plain integer, while the `win` functions
    // take the enum.
    auto hkcu = static_cast<uintptr_t>(win::RegRoot::current_user);
    win::reg_set_value(win::RegRoot::current_user, key, "Text", win::RegValue::sz("hello"));
    win::reg_set_value(win::RegRoot::current_user, key, "Number", win::RegValue::dword(7));
    EXPECT_EQ(shell::platform::reg_get_string(hkcu, key, "Text"), "hello");
    // A value of the other type reads as missing; it is not converted.
    EXPECT_FALSE(shell::platform::reg_get_string(hkcu, key, "Number").has_value());
    EXPECT_FALSE(shell::platform::reg_get_string(hkcu, key, "Missing").has_value());
    EXPECT_EQ(shell::platform::reg_get_dword(hkcu, key, "Number"), 7u);
    EXPECT_FALSE(shell::platform::reg_get_dword(hkcu, key, "Text").has_value());

    EXPECT_FALSE(shell::platform::shell_open("C:\\nowhere\\missing.exe", std::nullopt));
}
