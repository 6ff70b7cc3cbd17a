/*
 * Runs the Windows-style calls for the registry, windows, processes, the shell, dialogs and
 * monitors against a simulated machine whose state is kept in files below a root folder. A test
 * usually opens a TestRoot, acts through win:: calls and reads the effect back through win::sim
 * queries, through /proc or through the command-line tool that run_tool starts. Since several
 * processes can share one root, some tests fork or start programs to check that writes cross the
 * process boundary. Where a failing call leaves its reason in last_error(), the code is read
 * straight after that call. Real programs are started as "sleep 30", so one left over by a test
 * that stops early ends by itself.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "base/file.h"
#include "base/json.h"
#include "base/utf.h"
#include "win/dialogs.h"
#include "win/error.h"
#include "win/monitors.h"
#include "win/power.h"
#include "win/processes.h"
#include "win/programs.h"
#include "win/registry.h"
#include "win/shell.h"
#include "win/sim/sim.h"
#include "win/tests/sim_tool.h"
#include "win/version.h"
#include "win/windows.h"

namespace {

using base::Json;
namespace fs = std::filesystem;

// Read below the current user's root. No test writes EnableTransparency, so the seeded machine has
// to hold it as a DWORD.
constexpr const char* k_personalize =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
// Read below the local machine's root, where the seeded machine lists its installed programs.
constexpr const char* k_uninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

using win::tests::run_tool;

// Changes the registry, the version and a window, then starts again on the same root and checks
// that each change is still there, both in this process and in the tool's.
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
    // A build that differs from the 9600 set above, so that a second seeding would show up in the
    // version check.
    other["version"]["build"] = 10240;
    ASSERT_TRUE(win::sim::init_at(root.path(), other));
    auto v = win::windows_version_raw();
    EXPECT_EQ(v.major, 6u);
    EXPECT_EQ(v.build, 9600u);
    // Key and value name are spelled in another case than they were written with; lookups must
    // ignore case.
    EXPECT_EQ(win::reg_get_value(win::RegRoot::current_user, "software\\VYRE", "mode",
                                 win::k_rrf_rt_reg_dword)
                  ->number,
              3u);
    EXPECT_TRUE(win::sim::taskbar_hidden());

    // The tool runs as a process of its own, so its answer can come only from the state kept below
    // the root.
    auto seen = base::parse_json(run_tool("get taskbar"));
    ASSERT_TRUE(seen) << "tool answered nothing";
    EXPECT_EQ((*seen)["hidden"], true);
    // Compared as exact text: compact JSON with the names in alphabetical order and one newline at
    // the end. Callers that match the output as a string depend on this form.
    EXPECT_EQ(run_tool("get version"),
              "{\"build\":9600,\"major\":6,\"minor\":3,\"product_type\":3}\n");
}

// Each process keeps the state it parsed; a write by another process, even many within one clock
// tick and of the same length, and a root made again at the same place must still be seen.
TEST(Sim, ParsedStateFollowsWritesOfOtherProcessesAndRecreatedRoots) {
    win::sim::TestRoot root;
    // The values 100 to 139 all have three digits, so each write leaves the state the same length,
    // and forty quick rounds make equal file times likely. A cache that compares only size and
    // time would miss some of them.
    for (int32_t x = 100; x < 140; ++x) {
        // Fills this process's cache before the fork. Without this read the later one could parse
        // the file afresh and prove nothing.
        ASSERT_TRUE(win::get_cursor_pos());  // parsed and kept here
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child leaves through _exit, so it runs neither the destructor of its copy of
            // root nor the test runner's exit code.
            win::sim::set_cursor_pos({x, 7});
            ::_exit(0);
        }
        int status = 0;
        // Waiting for the child makes sure that its write is finished before the parent reads.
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
    // Besides checking the start state, this puts the visible taskbar into the cache that the
    // tool's write must outdate.
    ASSERT_TRUE(win::is_window_visible(*tray));
    (void)run_tool("hide-taskbar");
    EXPECT_FALSE(win::is_window_visible(*tray));

    // The same place, removed and seeded again: what the old root held is gone.
    ASSERT_EQ(win::get_cursor_pos()->x, 1);
    // Takes the state file away below a process that still holds its parsed content. The new root
    // has a cursor position of its own, which must replace the cached 1.
    fs::remove_all(root.path());
    ASSERT_TRUE(win::sim::init_at(root.path()));
    EXPECT_NE(win::get_cursor_pos()->x, 1);
}

// Each description breaks one rule, and init_at must answer with an error text that names the rule
// and must write no state.
TEST(Sim, ABadMachineDescriptionIsRefusedWithItsReason) {
    // The folder has a fixed name, so it is cleared first: a machine left there by an interrupted
    // run would be kept by init_at instead of being seeded from the description.
    auto dir = fs::temp_directory_path() / "vyre-sim-bad-description";
    fs::remove_all(dir);
    // The reason is a fragment that the error text has to contain, not the whole message.
    struct Case {
        Json machine;
        std::string reason;
    };
    // In order: an array at the top, a negative version number, a rectangle of three numbers, a
    // process id of 12, a root name that does not exist, a user name with path parts, and a string
    // where a boolean belongs.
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
        // A refused description leaves no state file behind; otherwise the next case would find a
        // machine already there and its own description would not be looked at.
        EXPECT_FALSE(fs::exists(dir / "sim" / "machine.json"));
    }
    fs::remove_all(dir);
}

// Reads values of several types with matching and non-matching type flags and size limits, and
// checks the error code of each refusal.
TEST(Registry, TypedReadsFollowTheRestrictionFlags) {
    win::sim::TestRoot root;
    auto cu = win::RegRoot::current_user;
    // The accented letter takes two bytes in UTF-8 but one UTF-16 unit, so the text is six bytes
    // long here and five units for the size limits below.
    win::reg_set_value(cu, "Software\\T", "Text", win::RegValue::sz("héllo"));
    win::reg_set_value(cu, "Software\\T", "Path", win::RegValue::expand_sz("%LOCALAPPDATA%\\x"));
    // 2^40 does not fit in 32 bits, so a read that cut it down to a DWORD would change the number.
    win::reg_set_value(cu, "Software\\T", "Big", win::RegValue::qword(1ull << 40));
    // The empty name stands for the key's default value.
    win::reg_set_value(cu, "Software\\T", "", win::RegValue::sz("default"));
    auto local = *win::get_env("LOCALAPPDATA");

    // One read: where to look, which types are accepted, how many bytes the caller has room for,
    // and the expected outcome.
    struct Case {
        const char* subkey;
        const char* name;
        uint32_t flags;
        uint32_t max_bytes;
        uint32_t error;  // 0: the read succeeds
    };
    // Two groups need care. "Text" needs (5 + 1) * 2 = 12 bytes, so a limit of 12 passes and 11
    // gives more_data. "Path" is stored as expand_sz, which is expanded on reading and then counts
    // as sz; asking for the expand_sz type works only together with noexpand.
    const Case cases[] = {
        {"Software\\T", "Text", win::k_rrf_rt_reg_sz, UINT32_MAX, 0},
        {"SOFTWARE\\t", "TEXT", win::k_rrf_rt_reg_sz, UINT32_MAX, 0},
        {"Software\\T", "Text", win::k_rrf_rt_reg_dword, UINT32_MAX, win::k_error_unsupported_type},
        {"Software\\T", "Text", win::k_rrf_rt_reg_sz, 12, 0},  // 5 units and the NUL
        {"Software\\T", "Text", win::k_rrf_rt_reg_sz, 11, win::k_error_more_data},
        {k_personalize, "EnableTransparency", win::k_rrf_rt_reg_dword, UINT32_MAX, 0},
        {k_personalize, "EnableTransparency", win::k_rrf_rt_reg_sz, UINT32_MAX,
         win::k_error_unsupported_type},
        {k_personalize, "Missing", win::k_rrf_rt_any, UINT32_MAX, win::k_error_file_not_found},
        {"Software\\Nowhere", "x", win::k_rrf_rt_any, UINT32_MAX, win::k_error_file_not_found},
        {"Software\\T", "Big", win::k_rrf_rt_reg_dword, UINT32_MAX, win::k_error_unsupported_type},
        {"Software\\T", "Big", win::k_rrf_rt_reg_qword, UINT32_MAX, 0},
        {"Software\\T", "Path", win::k_rrf_rt_reg_sz, UINT32_MAX, 0},
        {"Software\\T", "Path", win::k_rrf_rt_reg_expand_sz, UINT32_MAX,
         win::k_error_unsupported_type},
        {"Software\\T", "Path", win::k_rrf_rt_reg_expand_sz | win::k_rrf_noexpand, UINT32_MAX, 0},
        {"Software\\T", "", win::k_rrf_rt_reg_sz, UINT32_MAX, 0},
    };
    for (const auto& c : cases) {
        auto v = win::reg_get_value(cu, c.subkey, c.name, c.flags, c.max_bytes);
        EXPECT_EQ(v.has_value(), c.error == 0) << c.subkey << " " << c.name;
        // last_error() is looked at only after a failed read, since it says nothing about one that
        // succeeded.
        if (!v) {
            EXPECT_EQ(win::last_error(), c.error) << c.subkey << " " << c.name;
        }
    }
    // The same stored value read in two ways: expanded with the machine's own LOCALAPPDATA, and
    // then raw with the percent signs still in it.
    EXPECT_EQ(win::reg_get_value(cu, "Software\\T", "Path", win::k_rrf_rt_reg_sz)->text,
              local + "\\x");
    EXPECT_EQ(win::reg_get_value(cu, "Software\\T", "Path",
                                 win::k_rrf_rt_reg_expand_sz | win::k_rrf_noexpand)
                  ->text,
              "%LOCALAPPDATA%\\x");
    // With any type allowed, the caller gets the number at its full 64-bit width.
    EXPECT_EQ(win::reg_get_value(cu, "Software\\T", "Big", win::k_rrf_rt_any)->number, 1ull << 40);
    EXPECT_EQ(win::reg_get_value(cu, "Software\\T", "", win::k_rrf_rt_reg_sz)->text, "default");
}

// Windows keeps a string as UTF-16 units: a lone surrogate, NULs inside and long strings are all
// values a program may meet, and the stand-in's state file must carry them unchanged.
TEST(Registry, StringsKeepEveryUtf16UnitThroughTheStateFile) {
    win::sim::TestRoot root;
    const auto cu = win::RegRoot::current_user;
    const std::string key = "Software\\Units";
    // The exact byte need lets one value be read twice, once with just enough room and once with
    // one byte too few.
    struct Case {
        const char* name;
        win::RegValue value;
        uint32_t bytes;  // what RegGetValueW needs: two per unit, and the NUL
    };
    // Half a surrogate pair is not valid UTF-8, so the units are carried in WTF-8, which can
    // encode a surrogate on its own.
    const std::string lone_high = base::utf16_to_wtf8(std::u16string{u'C', u':', char16_t(0xD801)});
    const std::string lone_low = base::utf16_to_wtf8(std::u16string{char16_t(0xDC37), u'x'});
    const std::string long_text(1500, 'a');
    // The sizes are (units + 1) * 2: "C:" and a surrogate are 3 units, giving 8; the four units
    // with NULs give 10; 1500 letters give 3002; the pair is one character of two units, giving 6.
    // The list adds up its strings, each with a NUL, and a closing NUL: 6 + 12 + 2 = 20.
    const Case cases[] = {
        {"LoneHigh", win::RegValue::sz(lone_high), 8},
        {"LoneLow", win::RegValue::expand_sz(lone_low), 6},
        {"Nuls", win::RegValue::sz(std::string("a\0b\0", 4)), 10},
        {"Long", win::RegValue::sz(long_text), 3002},
        {"Pair", win::RegValue::sz("\xf0\x9f\x98\x80"), 6},
        {"Multi", win::RegValue::multi_sz({lone_low, "plain"}), 6 + 12 + 2},
    };
    // Written by another process, so the values come back through the state file.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child reports a failed write by its exit code, as an expectation that failed in here
        // would not reach the parent's test result.
        for (const auto& c : cases) {
            if (win::reg_set_value(cu, key, c.name, c.value) != win::k_error_success) {
                ::_exit(1);
            }
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Anything but 0 means that the child could not write one of the values, so the reads below
    // would fail for the wrong reason.
    ASSERT_EQ(WEXITSTATUS(status), 0);
    for (const auto& c : cases) {
        // Without noexpand the expand_sz value would come back as an expanded sz and would not
        // equal what was written.
        const uint32_t flags = win::k_rrf_rt_any | win::k_rrf_noexpand;
        auto v = win::reg_get_value(cu, key, c.name, flags, c.bytes);
        ASSERT_TRUE(v) << c.name;
        EXPECT_EQ(*v, c.value) << c.name;
        // One byte less than needed has to fail as a whole; a shortened string must not be handed
        // out.
        EXPECT_FALSE(win::reg_get_value(cu, key, c.name, flags, c.bytes - 1)) << c.name;
        EXPECT_EQ(win::last_error(), win::k_error_more_data) << c.name;
    }
    auto listed = win::reg_enum_values(cu, key);
    ASSERT_TRUE(listed);
    // The count shows that each name was listed once, the one whose text contains NULs included.
    ASSERT_EQ(listed->size(), std::size(cases));
}

// Walks through listing, adding, renaming by another spelling and deleting below the uninstall
// key, in an order where each step relies on what the one before left there.
TEST(Registry, KeysAreCreatedDeletedAndListedLikeWindows) {
    win::sim::TestRoot root;
    auto lm = win::RegRoot::local_machine;
    auto apps = win::reg_enum_subkeys(lm, k_uninstall);
    ASSERT_TRUE(apps);
    EXPECT_EQ(*apps, (std::vector<std::string>{"KestrelCode", "LumenPaint", "OrbitMusic"}));
    win::reg_create_key(lm, std::string(k_uninstall) + "\\kite");
    // Names are sorted without regard to case, which puts "kite" between KestrelCode and
    // LumenPaint. In plain byte order the lower-case name would come last.
    EXPECT_EQ((*win::reg_enum_subkeys(lm, k_uninstall))[1], "kite");

    // Writing through another spelling of a name keeps the first spelling.
    win::reg_set_value(lm, std::string(k_uninstall) + "\\LUMENPAINT", "displayname",
                       win::RegValue::sz("Lumen Paint 4"));
    auto values = win::reg_enum_values(lm, std::string(k_uninstall) + "\\LumenPaint");
    ASSERT_TRUE(values);
    // Searched by its new text, because the spelling of the name is what the next check is about.
    auto name = std::find_if(values->begin(), values->end(),
                             [](const auto& v) { return v.second.text == "Lumen Paint 4"; });
    ASSERT_NE(name, values->end());
    EXPECT_EQ(name->first, "DisplayName");

    // The key still has subkeys. A plain delete is refused then, while reg_delete_tree below
    // removes the key with all it holds.
    EXPECT_EQ(win::reg_delete_key(lm, k_uninstall), win::k_error_access_denied);
    EXPECT_EQ(win::reg_delete_key(lm, std::string(k_uninstall) + "\\OrbitMusic"),
              win::k_error_success);
    // Deleting the same key again tells that it is gone instead of succeeding quietly.
    EXPECT_EQ(win::reg_delete_key(lm, std::string(k_uninstall) + "\\OrbitMusic"),
              win::k_error_file_not_found);
    EXPECT_EQ(win::reg_delete_value(lm, k_uninstall, "nothing"), win::k_error_file_not_found);
    EXPECT_EQ(win::reg_delete_tree(lm, k_uninstall), win::k_error_success);
    // Listing a missing key is an error and not an empty list, so callers can tell the two apart.
    EXPECT_FALSE(win::reg_enum_subkeys(lm, k_uninstall));
    EXPECT_EQ(win::last_error(), win::k_error_file_not_found);
}

// Visibility and app bar state belong to the machine and not to the caller: what one call sets,
// the simulation's queries and another process must report.
TEST(Taskbar, HidingShowingAndAppBarStateAreShared) {
    win::sim::TestRoot root;
    auto secondary = win::sim::add_window({"Shell_SecondaryTrayWnd", "", 5000200, true, {}});
    auto bars = win::taskbar_windows();
    // Stops here if a bar is missing, since the two entries are indexed from now on.
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_EQ(bars[0], secondary);  // the newest window is on top of the enumeration
    EXPECT_EQ(win::find_window("Shell_TrayWnd"), bars[1]);
    EXPECT_FALSE(win::sim::taskbar_hidden());

    // The message reads and writes its data through this one structure; lparam matters only for
    // setstate, where it carries the new state.
    win::AppBarData data;
    data.hwnd = bars[1];
    EXPECT_EQ(win::app_bar_message(win::k_abm_getstate, data), win::k_abs_alwaysontop);
    data.lparam = win::k_abs_autohide;
    EXPECT_EQ(win::app_bar_message(win::k_abm_setstate, data), 1u);
    EXPECT_EQ(win::sim::app_bar_state(), win::k_abs_autohide);

    // The result is the earlier visibility and not success: true for the first hide, false for the
    // second, which finds the window hidden already.
    EXPECT_TRUE(win::show_window(bars[0], win::k_sw_hide));
    EXPECT_FALSE(win::show_window(bars[0], win::k_sw_hide));
    EXPECT_TRUE(win::sim::taskbar_hidden());
    EXPECT_FALSE(win::is_window_visible(bars[0]));
    // showna makes the bar visible again, and with both bars visible the taskbar no longer counts
    // as hidden.
    win::show_window(bars[0], win::k_sw_showna);
    EXPECT_FALSE(win::sim::taskbar_hidden());

    // The command-line tool acts on the same table.
    run_tool("hide-taskbar");
    // One tool call hides the main taskbar and the second monitor's bar together.
    EXPECT_FALSE(win::is_window_visible(bars[0]));
    EXPECT_FALSE(win::is_window_visible(bars[1]));
}

// Follows a 40-row bar through its life: refused before it registers, placed above the taskbar,
// moved to the screen's edge once the taskbar hides itself, and removed.
TEST(Taskbar, AppBarsTakeTheirEdgeFromTheWorkArea) {
    win::sim::TestRoot root;
    auto monitor = win::monitor_from_point(0, 0, true);
    ASSERT_TRUE(monitor);
    // The starting point for the sums below: the screen has 1080 rows and the taskbar takes the
    // last 48.
    EXPECT_EQ(win::get_monitor_info(*monitor)->work, (win::Rect{0, 0, 1920, 1032}));

    win::AppBarData bar;
    bar.hwnd = 0x77770;  // a window of a real program, unknown to the window table
    bar.edge = win::k_abe_bottom;
    bar.rc = {0, 1080 - 40, 1920, 1080};
    EXPECT_EQ(win::app_bar_message(win::k_abm_setpos, bar), 0u);  // not registered yet
    // Registering comes first; querypos and setpos are answered only for a bar that k_abm_new has
    // made known.
    ASSERT_EQ(win::app_bar_message(win::k_abm_new, bar), 1u);
    ASSERT_EQ(win::app_bar_message(win::k_abm_querypos, bar), 1u);
    // querypos moves only the side that lies on the claimed edge, here bottom = 1032, and leaves
    // top = 1040. The caller then has to set top = 1032 - 40 = 992 itself, as the next line does.
    EXPECT_EQ(bar.rc, (win::Rect{0, 1040, 1920, 1032}));  // pushed above the taskbar
    bar.rc = {0, 992, 1920, 1032};
    ASSERT_EQ(win::app_bar_message(win::k_abm_setpos, bar), 1u);
    // The work area now ends where the bar begins, so the taskbar and the bar take 48 + 40 = 88
    // rows together.
    EXPECT_EQ(win::get_monitor_info(*monitor)->work, (win::Rect{0, 0, 1920, 992}));

    // setstate works here without a window handle, since the state is that of the one taskbar.
    win::AppBarData tray;
    tray.lparam = win::k_abs_autohide;
    win::app_bar_message(win::k_abm_setstate, tray);
    // With the taskbar's rows free, the bar asks for the last 40 rows of the screen and gets them
    // without being pushed up.
    bar.rc = {0, 1040, 1920, 1080};
    win::app_bar_message(win::k_abm_setpos, bar);
    EXPECT_EQ(win::get_monitor_info(*monitor)->work, (win::Rect{0, 0, 1920, 1040}));

    win::app_bar_message(win::k_abm_remove, bar);
    // Neither the removed bar nor the auto-hidden taskbar takes any room, so the work area is the
    // whole screen.
    EXPECT_EQ(win::get_monitor_info(*monitor)->work, (win::Rect{0, 0, 1920, 1080}));
}

// Plants failures by the name of the Windows function and checks that each wrapper reports them in
// the form its own callers look for.
TEST(Failures, NamedCallsFailTheWayWindowsFails) {
    win::sim::TestRoot root;
    // The last argument is the number of calls that fail: the first open is refused, the second
    // one works.
    win::sim::fail_call("OpenProcess", win::k_error_access_denied, 1);
    EXPECT_FALSE(win::open_process(win::current_pid(), win::k_process_query_limited_information));
    EXPECT_EQ(win::last_error(), win::k_error_access_denied);
    EXPECT_TRUE(win::open_process(win::current_pid(), win::k_process_query_limited_information));

    // Without a count the failure lasts until clear_failure is called, hence the two failing reads
    // in a row.
    win::sim::fail_call("RegGetValueW", win::k_error_access_denied);
    EXPECT_FALSE(win::reg_get_value(win::RegRoot::current_user, k_personalize, "EnableTransparency",
                                    win::k_rrf_rt_reg_dword));
    EXPECT_FALSE(win::reg_get_value(win::RegRoot::current_user, k_personalize, "EnableTransparency",
                                    win::k_rrf_rt_reg_dword));
    win::sim::clear_failure("RegGetValueW");
    EXPECT_TRUE(win::reg_get_value(win::RegRoot::current_user, k_personalize, "EnableTransparency",
                                   win::k_rrf_rt_reg_dword));

    // shell_execute returns its error as the result itself and does not use last_error() for it
    // here.
    win::sim::fail_call("ShellExecuteW", win::k_se_err_accessdenied);
    EXPECT_EQ(win::shell_execute("open", "https://example.test/", {}, {}, win::k_sw_shownormal),
              win::k_se_err_accessdenied);
    // The attribute and display calls hand the planted code straight back, each in its own family
    // of codes.
    win::sim::fail_call("DwmSetWindowAttribute", win::k_e_invalidarg);
    EXPECT_EQ(win::set_window_attribute(0x10010, 2, std::string(4, '\0')), win::k_e_invalidarg);
    win::sim::fail_call("ChangeDisplaySettingsExW", win::k_disp_change_failed);
    EXPECT_EQ(win::change_display_settings_reset(), win::k_disp_change_failed);
    // These wrappers have no room for a code in their result, so a failure shows as an empty or
    // false answer.
    win::sim::fail_call("EnumProcesses", win::k_error_access_denied);
    EXPECT_FALSE(win::enum_processes(4096));
    win::sim::fail_call("GetSystemPowerStatus", win::k_error_access_denied);
    EXPECT_FALSE(win::get_system_power_status());
    win::sim::fail_call("SystemParametersInfoW", win::k_error_access_denied);
    EXPECT_FALSE(win::client_area_animation());
    win::sim::fail_call("MessageBoxW", win::k_error_access_denied);
    // 0 is none of the button ids, so the caller can tell that no box was shown.
    EXPECT_EQ(win::message_box(0, "x", "y", 0), 0);
    win::sim::fail_call("GetCurrentPackageFullName", win::k_error_access_denied);
    // The length query returns a status code, so the planted error appears as its result.
    EXPECT_EQ(win::current_package_full_name_length(), win::k_error_access_denied);

    // Planted by another process, which shows that failures are part of the shared state. The app
    // bar message has only a number to answer with, and 0 means that it failed.
    run_tool("fail SHAppBarMessage 5");
    win::AppBarData data;
    EXPECT_EQ(win::app_bar_message(win::k_abm_getstate, data), 0u);
}

// Looks at the test's own, real process through the Windows calls: its path, the size limits, the
// rights of a handle and the package query.
TEST(Processes, OwnProcessAppearsInWindowsForm) {
    win::sim::TestRoot root;
    auto exe = win::current_exe_path();
    ASSERT_TRUE(exe);
    auto native = *win::current_exe_native_path();
    EXPECT_EQ(
        *exe, "Z:" + [&] {
            std::string s = native;
            std::replace(s.begin(), s.end(), '/', '\\');
            return s;
        }());
    auto self = win::open_process(win::current_pid(), win::k_process_query_limited_information);
    ASSERT_TRUE(self);
    EXPECT_EQ(win::query_full_image_name(*self, 1024), exe);
    auto units = static_cast<uint32_t>(exe->size());  // ASCII path: one unit per byte
    // The size has to include the terminating NUL: room for exactly the path's units is one too
    // few, and one more is enough.
    EXPECT_FALSE(win::query_full_image_name(*self, units));
    EXPECT_EQ(win::last_error(), win::k_error_insufficient_buffer);
    EXPECT_TRUE(win::query_full_image_name(*self, units + 1));
    EXPECT_EQ(win::get_exit_code(*self), win::k_still_active);

    // A handle allows only what was asked for when it was opened. This one may be waited on, but
    // asking it for the image name is refused.
    auto no_query = win::open_process(win::current_pid(), win::k_synchronize);
    ASSERT_TRUE(no_query);
    EXPECT_FALSE(win::query_full_image_name(*no_query, 1024));
    EXPECT_EQ(win::last_error(), win::k_error_access_denied);
    // Id 0 cannot be opened, and the error is a bad parameter rather than a missing right.
    EXPECT_FALSE(win::open_process(0, win::k_process_query_limited_information));
    EXPECT_EQ(win::last_error(), win::k_error_invalid_parameter);

    EXPECT_EQ(win::current_package_full_name_length(), win::k_appmodel_error_no_package);
    win::sim::set_package("Vyre.Shell_1.0.0.0_x64__abc");
    // The query passes no buffer, so "insufficient buffer" is the answer that means a package is
    // there; code that tests for a package has to look for it and not for success.
    EXPECT_EQ(win::current_package_full_name_length(), win::k_error_insufficient_buffer);
}

// Processes that exist only in the machine's state are listed, opened and ended like real ones,
// and they stand in the same snapshot as this test's own process.
TEST(Processes, EmulatedWindowsProcessesStartAndEnd) {
    win::sim::TestRoot root;
    auto snapshot = win::process_snapshot();
    ASSERT_TRUE(snapshot);
    auto explorer = std::find_if(snapshot->begin(), snapshot->end(),
                                 [](const auto& e) { return e.exe_name == "explorer.exe"; });
    ASSERT_NE(explorer, snapshot->end());
    // 4194304 is the highest limit Linux allows for process ids, so the emulated ids above it
    // cannot meet a real one.
    EXPECT_GT(explorer->pid, 4194304u);
    auto mine = std::find_if(snapshot->begin(), snapshot->end(),
                             [](const auto& e) { return e.pid == win::current_pid(); });
    ASSERT_NE(mine, snapshot->end());
    // For a real process the snapshot gives the true parent as the kernel knows it.
    EXPECT_EQ(mine->parent_pid, static_cast<uint32_t>(::getppid()));

    auto p = win::open_process(explorer->pid, win::k_process_query_limited_information);
    ASSERT_TRUE(p);
    EXPECT_EQ(win::query_full_image_name(*p, 512), "C:\\Windows\\explorer.exe");
    EXPECT_EQ(win::get_exit_code(*p), win::k_still_active);
    // The handle was opened before the end and goes on answering afterwards, now with the exit
    // code 1, while opening the same id anew fails.
    win::sim::end_process(explorer->pid, 1);
    EXPECT_EQ(win::get_exit_code(*p), 1u);
    EXPECT_FALSE(win::open_process(explorer->pid, win::k_process_query_limited_information));

    auto started = win::sim::start_process("C:\\Windows\\System32\\notepad.exe", 5000200);
    auto ids = win::enum_processes(4096);
    ASSERT_TRUE(ids);
    EXPECT_NE(std::find(ids->begin(), ids->end(), started), ids->end());
    // The argument limits how many ids are returned; a longer list is cut without an error.
    EXPECT_EQ(win::enum_processes(3)->size(), 3u);

    // Found in the snapshot taken at the start: a process can be listed and still refuse to be
    // opened.
    auto winlogon = std::find_if(snapshot->begin(), snapshot->end(),
                                 [](const auto& e) { return e.exe_name == "winlogon.exe"; });
    ASSERT_NE(winlogon, snapshot->end());
    EXPECT_FALSE(win::open_process(winlogon->pid, win::k_process_query_limited_information));
    EXPECT_EQ(win::last_error(), win::k_error_access_denied);
}

// Starts a real program under a Windows path, then follows it through its handle, the snapshot and
// the launch records until it is ended.
TEST(Processes, OurProgramsReallyStartAndShowTheirExeName) {
    win::sim::TestRoot root;
    auto bin = root.path() / "bin";
    fs::create_directories(bin);
    // A copy of sleep under our program's name gives a harmless process that stays alive long
    // enough to be looked at.
    fs::copy_file("/bin/sleep", bin / "vyreshell");
    // The root folder is drive C, so bin/vyreshell becomes C:\bin\vyreshell. The file has no .exe
    // on disk; the start below has to find it all the same.
    std::string windows_exe = win::sim::windows_path(bin / "vyreshell") + ".exe";
    EXPECT_EQ(windows_exe.rfind("C:\\bin\\vyreshell.exe", 0), 0u);

    // This failure hits only starts that ask to break away from the job. It is not cleared, yet
    // the second start, without that flag, succeeds.
    win::sim::fail_call("CreateProcessW.breakaway", win::k_error_access_denied);
    auto refused = win::create_process(windows_exe, {"30"},
                                       win::k_create_breakaway_from_job | win::k_create_no_window);
    ASSERT_FALSE(refused);
    EXPECT_EQ(win::last_error(), win::k_error_access_denied);
    auto pid = win::create_process(windows_exe, {"30"}, win::k_create_no_window);
    ASSERT_TRUE(pid) << pid.error();

    // Both rights are needed: one to ask for the name and the exit code, the other to wait for the
    // end.
    auto p = win::open_process(*pid, win::k_process_query_limited_information | win::k_synchronize);
    ASSERT_TRUE(p);
    EXPECT_EQ(win::query_full_image_name(*p, 1024), windows_exe);
    auto snapshot = win::process_snapshot();
    auto entry = std::find_if(snapshot->begin(), snapshot->end(),
                              [&](const auto& e) { return e.pid == *pid; });
    ASSERT_NE(entry, snapshot->end());
    // The snapshot shows the file name with .exe, as the path given to create_process had it,
    // although the file on disk has none.
    EXPECT_EQ(entry->exe_name, "vyreshell.exe");
    EXPECT_EQ(entry->parent_pid, win::current_pid());

    ::kill(static_cast<pid_t>(*pid), SIGTERM);
    // The exit code can be trusted to have changed only after this wait; the signal alone does not
    // mean that the process is gone.
    EXPECT_TRUE(win::wait_for_exit(*p));
    EXPECT_NE(win::get_exit_code(*p), std::optional<uint32_t>(win::k_still_active));

    auto launches = win::sim::launches();
    // The refused start is recorded as well, with its error, so the list holds both attempts in
    // the order they were made.
    ASSERT_EQ(launches.size(), 2u);
    EXPECT_EQ(launches[0]["error"], win::k_error_access_denied);
    EXPECT_EQ(launches[1]["args"], Json::array({"30"}));
    EXPECT_EQ(launches[1]["flags"], win::k_create_no_window);

    // A path that leads to no file fails before anything is started, and the reason is in
    // last_error().
    EXPECT_FALSE(win::create_process("C:\\Windows\\nothing.exe", {}, 0));
    EXPECT_EQ(win::last_error(), win::k_error_file_not_found);
}

// One of our programs started with no root in its environment runs on the machine of the unset
// root, so a test root, or any other, neither lists it nor sees it running.
TEST(Processes, OurProgramStartedWithoutARootBelongsToTheUnsetRoot) {
    win::sim::TestRoot root;
    auto bin = root.path() / "bin";
    fs::create_directories(bin);
    fs::copy_file("/bin/sleep", bin / "vyreshell");
    const std::string program = (bin / "vyreshell").string();
    // Forked by hand and not through create_process, because the child must lose the root variable
    // before its new image starts.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::unsetenv("VYRE_SIM_ROOT");
        ::execl(program.c_str(), "vyreshell", "30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Asked once the child runs its own image rather than this test's.
    for (int i = 0; i < 500; ++i) {
        // The error code overload keeps the loop going while the link cannot be read. The wait is
        // bounded by 500 rounds of 10 ms, about 5 seconds.
        std::error_code ec;
        if (fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec).filename() ==
            "vyreshell") {
            break;
        }
        ::usleep(10'000);
    }
    // The limit is set high on purpose: enum_processes cuts its list, and a short one could leave
    // the id out for that reason alone.
    auto ids = win::enum_processes(1 << 16);
    ASSERT_TRUE(ids);
    EXPECT_EQ(std::count(ids->begin(), ids->end(), static_cast<uint32_t>(pid)), 0);
    // The filter names the very image that is running, so the process would be in the output if
    // the machine counted it as its own.
    auto listed = win::run_program("tasklist", {"/FI", "IMAGENAME eq vyreshell.exe", "/NH"}, 0);
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->out.find(std::to_string(pid)), std::string::npos) << listed->out;
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

// What each descriptor of a process refers to ("/tmp/x", "socket:[123]").
std::vector<std::string> descriptor_targets(uint32_t pid) {
    // Reads the links below /proc/<pid>/fd. If the folder cannot be opened, as when the process is
    // gone, the list stays empty.
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        // A descriptor may be closed between listing and reading. It then adds an empty text,
        // which matches nothing, rather than throwing.
        std::error_code link_ec;
        out.push_back(fs::read_symlink(e.path(), link_ec).string());
    }
    return out;
}

// A line of /proc/<pid>/status ("SigBlk", "SigIgn"), its value alone.
std::string status_field(uint32_t pid, const std::string& key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        // The colon is part of the match, so a name that merely begins with the key is not taken
        // for it.
        if (line.rfind(key + ":", 0) == 0) {
            // For "SigBlk:" the search starts at 6 + 1 = 7, just after the colon, and skips the
            // tab before the value.
            return line.substr(line.find_first_not_of(" \t", key.size() + 1));
        }
    }
    // No such process or no such line. The caller compares with a row of zeros, so an empty text
    // makes its check fail.
    return "";
}

// The pid of the first launch record that has one, waiting (bounded) for a start on another
// thread to write it.
uint32_t launched_pid() {
    // At most 3000 rounds of 10 ms, about 30 seconds, before giving up.
    for (int i = 0; i < 3000; ++i) {
        for (const auto& l : win::sim::launches()) {
            // A record may lack a pid, as a launch that started nothing can, so such records are
            // passed over.
            if (l.contains("pid")) {
                return l["pid"].get<uint32_t>();
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // 0 is the id of no started program; the caller treats it as a failed start.
    return 0;
}

// As a Windows process inherits no handle unless asked, a program started through the stand-in
// holds none of its starter's descriptors (here a file and a listening socket opened without
// close-on-exec, as a library might), and it blocks and ignores no signal because the thread
// that started it did.
TEST(Processes, AStartedProgramHoldsOnlyTheStandardStreamsAndBlocksNoSignal) {
    // The process id in the name keeps test runs that go on at the same time from sharing the
    // file.
    const auto file_path = fs::temp_directory_path() / ("vyre-held-" + std::to_string(::getpid()));
    const int file = ::open(file_path.c_str(), O_RDWR | O_CREAT, 0600);
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(file, 0);
    ASSERT_GE(listener, 0);
    // The port stays 0, so the system picks a free one and the test cannot clash with a service
    // that is running.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    // An ignored signal stays ignored across exec, so unless the start resets it the new program
    // would inherit this. The old handler is kept to be put back at the end.
    auto* previous_pipe = ::signal(SIGPIPE, SIG_IGN);
    // The link texts serve as fingerprints. A socket's text holds its inode number, so it matches
    // this very socket and not just any other.
    const std::vector<std::string> planted = {
        fs::read_symlink("/proc/self/fd/" + std::to_string(file)),
        fs::read_symlink("/proc/self/fd/" + std::to_string(listener))};

    struct Case {
        const char* how;
        // Starts "sleep 30" and answers its pid; the starts that keep a handle keep it in held.
        std::function<uint32_t(std::optional<win::RunningProgram>& held, std::thread& waiter)>
            start;
    };
    // The four ways to start a program. They learn the pid differently: from the result, from the
    // handle, or from the launch record where the call does not give it.
    const std::vector<Case> cases = {
        {"CreateProcessW",
         [](auto&, auto&) { return win::create_process("/bin/sleep", {"30"}, 0).value(); }},
        {"ShellExecuteW of our own program",
         [](auto&, auto&) {
             // This is the root that the loop below makes for the case, as the function runs only
             // after that.
             auto bin = win::sim::root() / "bin";
             fs::create_directories(bin);
             fs::copy_file("/bin/sleep", bin / "vyrebrowser");
             // Results above 32 mean success for this call.
             EXPECT_GT(win::shell_execute("open", win::sim::windows_path(bin / "vyrebrowser"), "30",
                                          std::nullopt, win::k_sw_shownormal),
                       32);
             return launched_pid();
         }},
        {"a started program",
         [](auto& held, auto&) {
             // The handle goes to the caller, which needs it to end the program later.
             held.emplace(win::start_program("/bin/sleep", {"30"}, 0).value());
             return held->pid();
         }},
        {"a program whose output is read",
         [](auto&, auto& waiter) {
             // run_program returns only when the program has ended, so it runs on a thread of its
             // own while the test inspects the process.
             waiter = std::thread([] { (void)win::run_program("/bin/sleep", {"30"}, 0); });
             return launched_pid();
         }},
    };
    for (const auto& c : cases) {
        // A fresh root for each case keeps the launch list empty at the start; launched_pid would
        // otherwise find the program of the case before.
        win::sim::TestRoot root;
        std::optional<win::RunningProgram> held;
        std::thread waiter;
        uint32_t pid = 0;
        // Started from a thread that blocks every signal, as the pools' threads do.
        std::thread([&] {
            // The signal mask is inherited through fork and exec, so this blocks everything in the
            // starting thread only and leaves the test's own thread as it was.
            sigset_t all;
            sigfillset(&all);
            ::pthread_sigmask(SIG_BLOCK, &all, nullptr);
            pid = c.start(held, waiter);
        }).join();
        ASSERT_NE(pid, 0u) << c.how;
        // Read after the program runs its own image, whose loader may have a file of its own open.
        for (const auto& target : descriptor_targets(pid)) {
            // Only the planted descriptors are looked for. Others, such as the standard streams,
            // are allowed.
            EXPECT_EQ(std::count(planted.begin(), planted.end(), target), 0)
                << c.how << " holds " << target;
        }
        // The mask is printed as 16 hex digits, one bit for each of 64 signals; all zeros means
        // that none is blocked.
        EXPECT_EQ(status_field(pid, "SigBlk"), "0000000000000000") << c.how;
        EXPECT_EQ(status_field(pid, "SigIgn"), "0000000000000000") << c.how;
        // The handle from start_program can end the program directly. The other cases open the
        // process by its id, with the rights to end it and to wait.
        if (held) {
            EXPECT_TRUE(held->terminate(1)) << c.how;
        } else {
            auto p = win::open_process(pid, win::k_process_terminate | win::k_synchronize);
            ASSERT_TRUE(p) << c.how;
            EXPECT_TRUE(win::terminate_process(*p, 1)) << c.how;
            EXPECT_TRUE(win::wait_for_exit(*p)) << c.how;
        }
        if (waiter.joinable()) {
            // Comes after the program was ended, because only then does run_program return.
            // Joining first would wait out the 30 seconds.
            waiter.join();
        }
    }
    ::signal(SIGPIPE, previous_pipe);
    ::close(file);
    ::close(listener);
    fs::remove(file_path);
}

// The stand-in ends what runs on its machine: what its programs started and what those started
// in turn. A process of the computer it runs on (here one this test forks itself) is refused as
// Windows refuses a process it may not open for ending, by TerminateProcess and taskkill alike.
TEST(Processes, OnlyWhatTheMachineStartedIsEnded) {
    win::sim::TestRoot root;
    // Forked straight from the test, so the machine has no record of this process and none of its
    // programs is the parent.
    const pid_t host = ::fork();
    ASSERT_GE(host, 0);
    if (host == 0) {
        ::execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // The host process's parent is this test, started by no one of the machine.
    auto hp = win::open_process(static_cast<uint32_t>(host), win::k_process_terminate);
    // Opening succeeds even with the right to terminate; the refusal comes only when the handle is
    // used to end the process.
    ASSERT_TRUE(hp);
    EXPECT_FALSE(win::terminate_process(*hp, 1));
    EXPECT_EQ(win::last_error(), win::k_error_access_denied);
    // taskkill reports the refusal through its exit code. The result itself is there, since the
    // tool did run.
    auto refused = win::run_program("taskkill", {"/PID", std::to_string(host), "/F"}, 0);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->exit_code, 1u) << refused->out;
    EXPECT_EQ(::kill(host, 0), 0) << "the host process was ended";

    // A started program's own child is the machine's too. The shell stays, as a sleep, so that its
    // child keeps its parent while it is ended.
    const auto child_pid_file = root.path() / "child.pid";
    // The shell starts a sleep in the background, writes that child's id to the file and then
    // turns into a sleep itself. exec keeps the process id, so the child's parent stays the
    // process the machine started.
    auto started = win::create_process(
        "/bin/sh", {"-c", "sleep 30 & echo $! > '" + child_pid_file.string() + "'; exec sleep 30"},
        0);
    ASSERT_TRUE(started) << started.error();
    uint32_t grandchild = 0;
    for (int i = 0; i < 3000 && grandchild == 0; ++i) {
        auto text = base::read_file(child_pid_file);
        // The closing newline shows that the id was written in full; without this check a
        // half-written number could be parsed.
        if (text && text->ends_with("\n")) {
            grandchild = static_cast<uint32_t>(std::stoul(*text));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ASSERT_NE(grandchild, 0u);
    // The grandchild goes first. If its parent ended before it, it would be handed to another
    // parent and could no longer be traced back to the machine.
    for (uint32_t pid : {grandchild, *started}) {
        auto p = win::open_process(pid, win::k_process_terminate | win::k_synchronize);
        ASSERT_TRUE(p) << pid;
        EXPECT_TRUE(win::terminate_process(*p, 1)) << pid;
        EXPECT_TRUE(win::wait_for_exit(*p)) << pid;
    }

    ::kill(host, SIGKILL);
    // Collects the killed child so that it does not stay behind as a dead entry in the process
    // table.
    int status = 0;
    ::waitpid(host, &status, 0);
}

// Our programs' web views run in the web engine's helper processes; Windows shows a web view's
// processes under the web view's own image name, and so does the stand-in, everywhere.
TEST(Processes, TheWebEnginesHelpersCarryTheWebViewsImageName) {
    win::sim::TestRoot root;
    auto bin = root.path() / "engine";
    fs::create_directories(bin);
    fs::copy_file("/bin/sleep", bin / "QtWebEngineProcess");
    // The handle is kept because the name, the listing and the ending below all go through the
    // same process.
    auto proc = win::create_process_with_handle((bin / "QtWebEngineProcess").string(), {"30"}, 0);
    ASSERT_TRUE(proc) << proc.error();
    auto snapshot = win::process_snapshot();
    ASSERT_TRUE(snapshot);
    auto entry = std::find_if(snapshot->begin(), snapshot->end(),
                              [&](const auto& e) { return e.pid == proc->pid(); });
    ASSERT_NE(entry, snapshot->end());
    EXPECT_EQ(entry->exe_name, "msedgewebview2.exe");
    // Only the file name is replaced. The folder is still the one the helper was really started
    // from.
    EXPECT_EQ(win::query_full_image_name(*proc, 1024),
              win::sim::windows_path(bin) + "\\msedgewebview2.exe");
    auto listed = win::run_program(
        "tasklist", {"/FI", "PID eq " + std::to_string(proc->pid()), "/NH", "/FO", "CSV"}, 0);
    ASSERT_TRUE(listed);
    // Each CSV field is quoted and the image name comes first, so the line has to begin with the
    // name in quotes.
    EXPECT_EQ(listed->out.rfind("\"msedgewebview2.exe\"", 0), 0u) << listed->out;
    EXPECT_TRUE(win::terminate_process(*proc, 1));
}

// Opens targets of several kinds through the shell and checks the result of each and the record it
// leaves.
TEST(Shell, LaunchesAreRecordedAndUnknownTargetsAreNotFound) {
    win::sim::TestRoot root;
    auto docs = *win::known_folder(win::KnownFolder::documents);
    struct Case {
        std::string file;
        std::optional<std::string> params;
        bool ok;
    };
    // Programs known by name, a web address, a settings page and a folder can be opened. The two
    // programs that do not exist fail, one with a full path and one with a bare name.
    const std::vector<Case> cases = {
        {"explorer.exe", "\"C:\\Users\\vyre\\Documents\"", true},
        {"explorer.exe", "/select,\"" + docs.string() + "\"", true},
        {"https://example.test/page", std::nullopt, true},
        {"ms-settings:display", std::nullopt, true},
        {win::sim::windows_path(docs), std::nullopt, true},
        {"notepad.exe", std::nullopt, true},
        {"C:\\Program Files\\Nothing\\nothing.exe", std::nullopt, false},
        {"nothing-at-all.exe", std::nullopt, false},
    };
    for (const auto& c : cases) {
        auto r = win::shell_execute("open", c.file, c.params, std::nullopt, win::k_sw_shownormal);
        // The number is not a handle to use but a status: above 32 is success, and lower values
        // are the error.
        EXPECT_EQ(r > 32, c.ok) << c.file;
        if (!c.ok) {
            EXPECT_EQ(r, win::k_se_err_filenotfound) << c.file;
        }
    }
    auto launches = win::sim::launches();
    // Failed launches are recorded too, so there is one record for each of the eight cases, in the
    // same order.
    ASSERT_EQ(launches.size(), cases.size());
    EXPECT_EQ(launches[1]["file"], "explorer.exe");
    // The parameters are kept as one string with their quotes, just as they were passed.
    EXPECT_EQ(launches[1]["params"], "/select,\"" + docs.string() + "\"");
    EXPECT_EQ(launches[1]["show"], win::k_sw_shownormal);
}

// Uses a shell as the started program so that it can report, from the inside, the folder and the
// arguments it was given.
TEST(Shell, OurOwnProgramsAreStartedWithTheirParametersAndFolder) {
    win::sim::TestRoot root;
    auto bin = root.path() / "bin";
    auto work = root.path() / "work dir";
    fs::create_directories(bin);
    fs::create_directories(work);
    fs::copy_file("/bin/sh", bin / "vyresetup");
    auto exe = win::sim::windows_path(bin / "vyresetup") + ".exe";
    // The parameters are split by the Windows quoting rules: \" inside quotes is a literal quote,
    // and backslashes that do not stand before a quote stay as they are, so both in a\\b survive.
    // The shell takes the argument after its script as $0.
    auto r = win::shell_execute("open", exe,
                                "-c \"pwd > out.txt; printf %s \\\"$0\\\" >> out.txt\" a\\\\b",
                                win::sim::windows_path(work), win::k_sw_shownormal);
    ASSERT_GT(r, 32);
    auto launches = win::sim::launches();
    // One call leaves two records: the start itself as CreateProcessW and after it the shell call,
    // which holds the pid.
    ASSERT_EQ(launches.size(), 2u);
    EXPECT_EQ(launches[0]["api"], "CreateProcessW");
    EXPECT_EQ(launches[0]["args"],
              Json::array({"-c", "pwd > out.txt; printf %s \"$0\" >> out.txt", "a\\\\b"}));
    auto pid = launches[1]["pid"].get<uint32_t>();
    // The script is short and may have ended already. If it can no longer be opened, there is
    // nothing to wait for.
    if (auto p = win::open_process(pid, win::k_synchronize)) {
        win::wait_for_exit(*p);
    }
    // pwd ends its line with a newline and printf %s adds none, so the file holds the work folder,
    // a newline and the argument.
    EXPECT_EQ(base::read_file(work / "out.txt").value(), work.string() + "\na\\\\b");

    // The program exists but the working folder does not, which gives the path error and not the
    // one for a missing file.
    EXPECT_EQ(win::shell_execute("open", exe, std::nullopt, "C:\\nowhere", win::k_sw_shownormal),
              win::k_se_err_pnf);
    // The verb is unknown, so the answer is "no association" although the file itself could be
    // started.
    EXPECT_EQ(win::shell_execute("frobnicate", exe, std::nullopt, std::nullopt, 1),
              win::k_se_err_noassoc);
}

// Known folders, environment variables and the path conversion have to agree on the same places,
// and those must exist on disk.
TEST(Shell, KnownFoldersAndEnvironmentAreRealFoldersBelowTheRoot) {
    win::sim::TestRoot root;
    auto profile = root.path() / "Users" / "vyre";
    // env is null for the folders that no environment variable names.
    struct Case {
        win::KnownFolder folder;
        fs::path path;
        const char* env;
    };
    const Case cases[] = {
        {win::KnownFolder::local_app_data, profile / "AppData/Local", "LOCALAPPDATA"},
        {win::KnownFolder::roaming_app_data, profile / "AppData/Roaming", "APPDATA"},
        {win::KnownFolder::profile, profile, "USERPROFILE"},
        {win::KnownFolder::temp, profile / "AppData/Local/Temp", "TEMP"},
        {win::KnownFolder::desktop, profile / "Desktop", nullptr},
        {win::KnownFolder::documents, profile / "Documents", nullptr},
        {win::KnownFolder::downloads, profile / "Downloads", nullptr},
        {win::KnownFolder::programs,
         profile / "AppData/Roaming/Microsoft/Windows/Start Menu/Programs", nullptr},
    };
    for (const auto& c : cases) {
        auto path = win::known_folder(c.folder);
        ASSERT_TRUE(path);
        EXPECT_EQ(*path, c.path);
        EXPECT_TRUE(fs::is_directory(*path)) << *path;
        if (c.env) {
            EXPECT_EQ(win::get_env(c.env), c.path.string());
        }
    }
    // Variable names are looked up without regard to case, as on Windows.
    EXPECT_EQ(win::get_env("localAppData"), (profile / "AppData/Local").string());
    EXPECT_EQ(win::get_env("USERNAME"), "vyre");
    EXPECT_EQ(win::temp_path(), profile / "AppData/Local/Temp");
    EXPECT_FALSE(win::get_env("VYRE_SURELY_NOT_SET"));
    // Converting to a Windows path and back must give the same path again.
    EXPECT_EQ(win::sim::native_path(win::sim::windows_path(profile / "Desktop")),
              profile / "Desktop");
    win::sim::fail_call("SHGetKnownFolderPath", 0x80004005);
    // A planted failure turns into an empty result, even for a folder that exists.
    EXPECT_FALSE(win::known_folder(win::KnownFolder::desktop));
}

// Needs no machine, since the comparison depends on the two names alone.
TEST(Shell, NamesCompareTheWindowsWay) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    // Letters are compared one for one, so ß does not equal SS. Both σ and the final ς have Σ as
    // their capital, so the Greek pair matches in upper case, where a comparison of lower-case
    // forms would fail.
    const Case cases[] = {
        {"Explorer.EXE", "explorer.exe", true}, {"Ärger.txt", "äRGER.TXT", true},
        {"straße", "STRASSE", false},           {"a", "ab", false},
        {"ΣΊΣΥΦΟΣ", "σίσυφος", true},           {"", "", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(win::names_equal_ci(c.a, c.b), c.equal) << c.a << " / " << c.b;
    }
}

// No one is there to click, so each box is answered at once with its default button: OK, then Yes,
// then No when the second button is made the default.
TEST(Dialogs, MessageBoxesAreRecordedAndAnswered) {
    win::sim::TestRoot root;
    EXPECT_EQ(win::message_box(0, "Line one.\n\nLine two.", "Vyreshell", win::k_mb_iconerror),
              win::k_idok);
    EXPECT_EQ(win::message_box(0, "Sure?", "Vyreshell", win::k_mb_yesno), win::k_idyes);
    EXPECT_EQ(win::message_box(0, "Sure?", "Vyreshell", win::k_mb_yesno | win::k_mb_defbutton2),
              win::k_idno);
    auto boxes = win::sim::message_boxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0]["text"], "Line one.\n\nLine two.");
    EXPECT_EQ(boxes[0]["caption"], "Vyreshell");
    EXPECT_EQ(boxes[0]["flags"], win::k_mb_iconerror);
}

// Describes a machine with three monitors, a battery and a server version, and checks that each
// call reports just that.
TEST(Machine, MonitorsPowerAndVersionComeFromTheDescription) {
    Json machine = win::sim::default_machine();
    // The cases are chosen to be awkward: the primary monitor is not the first, one lies left of
    // the origin, one has a dpi of 0 and one refuses to give its information.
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
    // The machine is seeded here, so the description has to be complete before this line.
    win::sim::TestRoot root(machine);

    auto monitors = win::enum_display_monitors();
    ASSERT_TRUE(monitors);
    ASSERT_EQ(monitors->size(), 3u);
    auto first = win::get_monitor_info((*monitors)[0]);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->device_name, "\\\\.\\DISPLAY2");
    EXPECT_FALSE(first->primary);
    // A dpi of 0 is passed on as it is, so callers have to be ready to replace it.
    EXPECT_EQ(win::get_dpi_for_monitor((*monitors)[0]), 0u);
    EXPECT_EQ(win::get_dpi_for_monitor((*monitors)[1]), 144u);
    EXPECT_FALSE(win::get_monitor_info((*monitors)[2]));
    // The right edge of a rectangle does not belong to it: x = 0 lies outside DISPLAY2, which ends
    // at 0, and inside DISPLAY1, which begins there.
    EXPECT_EQ(win::monitor_from_point(0, 0, false), (*monitors)[1]);
    // A point outside every monitor gives the primary one and not the nearest, which would be
    // DISPLAY2 at -1280.
    EXPECT_EQ(win::monitor_from_point(-5000, 0, true), (*monitors)[1]);
    EXPECT_FALSE(win::monitor_from_point(-5000, 0, false));
    EXPECT_EQ(win::get_system_metric(win::k_sm_cxscreen), 2560);
    // The virtual screen starts at the leftmost edge of all monitors, which can be negative.
    EXPECT_EQ(win::get_system_metric(win::k_sm_xvirtualscreen), -1280);
    // The monitor whose information cannot be read still counts.
    EXPECT_EQ(win::get_system_metric(win::k_sm_cmonitors), 3);

    auto power = win::get_system_power_status();
    ASSERT_TRUE(power);
    EXPECT_EQ(power->battery_life_percent, 77);
    EXPECT_EQ(power->system_status_flag, 1);
    auto v = win::windows_version_raw();
    EXPECT_EQ(v.build, 19045u);
    EXPECT_EQ(v.product_type, win::k_ver_nt_server);

    // While a source is set it replaces the described monitors altogether. Setting an empty one
    // brings the description back, as the last check shows.
    win::set_screen_source([] {
        return std::vector<win::ScreenInfo>{
            {{"\\\\.\\DISPLAY9", {0, 0, 800, 600}, {0, 0, 800, 560}, true}, 120}};
    });
    EXPECT_EQ(win::enum_display_monitors()->size(), 1u);
    EXPECT_EQ(win::get_dpi_for_monitor((*win::enum_display_monitors())[0]), 120u);
    win::set_screen_source({});
    EXPECT_EQ(win::enum_display_monitors()->size(), 3u);
}

// Drives the tool as a script would, by command text, exit code and printed output, and checks the
// effects from this process.
TEST(Tool, SetsFactsAndShowsEffectsForOtherLanguages) {
    win::sim::TestRoot root;
    // The command goes through a shell, so echo prints the exit code; "0" alone also shows that
    // the tool itself wrote nothing.
    EXPECT_EQ(run_tool("set-version 6 3 9600 workstation; echo $?"), "0\n");
    EXPECT_EQ(win::windows_version_raw().build, 9600u);
    // A number that cannot be parsed and an unknown command both end with code 2. The error text
    // is sent away so that only the code is compared.
    EXPECT_EQ(run_tool("set-version 6 3 nine workstation 2>/dev/null; echo $?"), "2\n");
    EXPECT_EQ(run_tool("frobnicate 2>/dev/null; echo $?"), "2\n");

    // The single quotes keep the shell from treating the backslash as an escape.
    run_tool("reg-set 'HKCU\\Software\\Vyre' Count REG_DWORD 7");
    EXPECT_EQ(win::reg_get_value(win::RegRoot::current_user, "Software\\Vyre", "Count",
                                 win::k_rrf_rt_reg_dword)
                  ->number,
              7u);
    // Root names work in the short and the long form, and the value name again matches in any
    // case.
    EXPECT_EQ(run_tool("reg-get 'HKEY_CURRENT_USER\\Software\\Vyre' count"),
              "{\"data\":7,\"type\":\"REG_DWORD\"}\n");

    win::message_box(0, "Shown", "Vyreshell", win::k_mb_iconerror);
    // With one box recorded, the output is a single JSON object that can be parsed as a whole.
    auto box = base::parse_json(run_tool("message-boxes"));
    ASSERT_TRUE(box);
    EXPECT_EQ((*box)["text"], "Shown");

    // The tool prints the id of the new process, which is how a script gets hold of it.
    auto pid = std::stoul(run_tool("start-process 'C:\\Windows\\System32\\cmd.exe' 5000200"));
    auto p =
        win::open_process(static_cast<uint32_t>(pid), win::k_process_query_limited_information);
    ASSERT_TRUE(p);
    run_tool("end-process " + std::to_string(pid) + " 3");
    // The handle was opened while the process ran, so it still gives the exit code after the end.
    EXPECT_EQ(win::get_exit_code(*p), 3u);

    // The new window's handle is printed as a number and is valid in this process too, since the
    // window table is shared.
    auto hwnd = std::stoll(run_tool("add-window Chrome_WidgetWin_1 'A page' 0 hidden"));
    EXPECT_TRUE(win::is_window(hwnd));
    EXPECT_FALSE(win::is_window_visible(hwnd));
}

// Goes from recorded attributes to the life of windows: foreground, maximized and minimized state,
// closing and removal.
TEST(Windows, DwmAttributesAndDisplayResetsAreRecorded) {
    win::sim::TestRoot root;
    // Four bytes with three NULs among them; without the explicit length the string would hold
    // just the first.
    std::string dark("\x01\x00\x00\x00", 4);
    EXPECT_EQ(win::set_window_attribute(0x12340, 20, dark), win::k_s_ok);
    EXPECT_EQ(win::sim::dwm_attribute(0x12340, 20), dark);
    // Handle 0 is refused, while 0x12340 is accepted although this test never added such a window.
    EXPECT_EQ(win::set_window_attribute(0, 20, dark), win::k_e_handle);
    EXPECT_EQ(win::change_display_settings_reset(), win::k_disp_change_successful);
    EXPECT_EQ(win::sim::display_resets(), 1);

    auto notepad = win::find_window("Notepad");
    ASSERT_TRUE(notepad);
    EXPECT_EQ(win::get_window_text(*notepad), "notes.txt - Notepad");
    // The size includes the NUL, so a limit of 4 cuts the name to three letters without an error.
    EXPECT_EQ(win::get_class_name(*notepad, 4), "Not");
    EXPECT_EQ(win::get_foreground_window(), *notepad);

    auto game = win::sim::add_window({"GameWnd", "Game", 0, true, {0, 0, 1920, 1080}});
    EXPECT_TRUE(win::set_foreground_window(game));
    EXPECT_EQ(win::get_foreground_window(), game);
    EXPECT_FALSE(win::is_zoomed(game));
    // Maximized, then minimized: the window counts as iconic only, but it remembers the earlier
    // state, so the restore makes it maximized again and not normal.
    win::show_window(game, win::k_sw_showmaximized);
    win::show_window(game, win::k_sw_minimize);
    EXPECT_TRUE(win::is_iconic(game));
    EXPECT_FALSE(win::is_zoomed(game));
    win::show_window(game, win::k_sw_restore);
    EXPECT_TRUE(win::is_zoomed(game));
    win::show_window(game, win::k_sw_minimize);

    // A closed foreground window hands the foreground to the next window that can take it.
    EXPECT_TRUE(win::post_message(game, win::k_wm_close, 0, 0));
    EXPECT_FALSE(win::is_window(game));
    EXPECT_EQ(win::get_foreground_window(), *notepad);
    auto tray = *win::find_window("Shell_TrayWnd");
    // Posting succeeds because the window exists; unlike the game, the taskbar does not go away on
    // a close message.
    EXPECT_TRUE(win::post_message(tray, win::k_wm_close, 0, 0));
    EXPECT_TRUE(win::is_window(tray));
    // The two accepted posts are recorded. The one after this goes to the game's old handle and
    // fails, as that window is gone.
    EXPECT_EQ(win::sim::posted_messages().size(), 2u);
    EXPECT_FALSE(win::post_message(game, win::k_wm_close, 0, 0));

    win::sim::remove_window(*notepad);
    EXPECT_FALSE(win::is_window(*notepad));
    EXPECT_NE(win::get_foreground_window(), *notepad);
    // The handle value is still held here but names no window any more, so the call gives no text
    // and sets the invalid-handle error.
    EXPECT_FALSE(win::get_class_name(*notepad, 64));
    EXPECT_EQ(win::last_error(), win::k_error_invalid_window_handle);
}

}  // namespace
