/*
 * Tests the list of running programs, ending them by name and recognising games. Simulated
 * processes get a chosen size, owner, session or elevation, and the tests compare what
 * apps_running, app_end and running_games make of them. Listing and ending follow the same limits:
 * other sessions and protected names are out of reach. One test also forks a real process, to show
 * that programs of the host computer are neither listed nor ended.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "base/json.h"
#include "shell/apps/running.h"
#include "shell/apps/tests/apps_fixture.h"
#include "win/processes.h"
#include "win/sim/programs.h"
#include "win/sim/sim.h"

namespace shell::apps {

// GoogleTest finds this through the argument's namespace, so it has to stand outside the anonymous
// one; failed comparisons then print readable entries.
void PrintTo(const RunningApp& a, std::ostream* os);
void PrintTo(const RunningApp& a, std::ostream* os) {
    *os << a.name << " x" << a.count << " " << a.memory << " " << a.path;
}

namespace {

using testing::AppsApp;

// Far above any real process of this machine, so the emulated ones lead the list.
constexpr uint64_t k_big = uint64_t{1} << 40;

struct Running : AppsApp {
    // The size is set after the start, and the returned pid lets a test change owner, session or
    // elevation before it lists or ends anything.
    uint32_t start(const std::string& image, uint64_t memory) {
        uint32_t pid = win::sim::start_process(image);
        win::sim::set_process_memory(pid, memory);
        return pid;
    }
    // A process that can no longer be opened counts as ended, just like one that has an exit code.
    static bool running(uint32_t pid) {
        auto p = win::open_process(pid, win::k_process_query_limited_information);
        return p && win::get_exit_code(*p) == win::k_still_active;
    }
    // The entries of the listing whose name is one of names, in listing order.
    static std::vector<RunningApp> listed(const std::vector<std::string>& names) {
        std::vector<RunningApp> out;
        for (auto& a : apps_running()) {
            // The comparison is case-sensitive on purpose: a test can see which spelling was kept
            // for a merged entry.
            if (std::find(names.begin(), names.end(), a.name) != names.end()) {
                out.push_back(a);
            }
        }
        return out;
    }
};

TEST_F(Running, NamesDifferingInCaseMergeUnderTheFirstMet) {
    uint32_t first = start("C:\\Apps\\Code\\Code.exe", 3 * k_big);
    start("C:\\Apps\\Code\\cODE.EXE", 2 * k_big);
    start("C:\\Apps\\Paint\\Paint.exe", 4 * k_big);
    // One process that can't be opened still counts, with no memory.
    win::sim::start_process("C:\\Apps\\Code\\code.exe", 0, true);
    // The expected path is read from the first process, because a merged entry keeps the path of
    // the first one met.
    auto first_path = win::query_full_image_name(
        *win::open_process(first, win::k_process_query_limited_information), 1024);
    // The three Code processes add up to 3 + 2 + 0 = 5 units, which puts them before Paint with 4.
    // All spellings are asked for, so an entry left unmerged would show up here.
    EXPECT_EQ(listed({"Code.exe", "cODE.EXE", "code.exe", "Paint.exe"}),
              (std::vector<RunningApp>{{"Code.exe", 3, 5 * k_big, *first_path},
                                       {"Paint.exe", 1, 4 * k_big, "C:\\Apps\\Paint\\Paint.exe"}}));
}

TEST_F(Running, OtherSessionsProtectedNamesAndEmptyTotalsAreNotListed) {
    uint32_t other = start("C:\\Apps\\Theirs.exe", k_big);
    // Puts the process in session 2, away from the shell's own.
    win::sim::set_process_owner(other, "VYRE-PC\\other", 2);
    uint32_t unknown = start("C:\\Apps\\Unknown.exe", k_big);
    // A session that can't be read doesn't match the shell's, so the process is treated as someone
    // else's.
    win::sim::set_process_session_query_fails(unknown, true);
    for (const char* image :
         {"C:\\Windows\\Explorer.EXE", "C:\\Windows\\System32\\svchost.exe",
          "C:\\Program Files\\Vyreshell\\VyreShell.exe", "C:\\Edge\\msedgewebview2.exe",
          "Secure System", "MemCompression", "C:\\Program Files\\Vyreshell\\VyreWatchdog.exe",
          "C:\\Program Files\\Vyrebrowser\\vyrebrowser.exe",
          "C:\\Users\\u\\Downloads\\vyresetup.exe",
          "C:\\Program Files\\Vyreshell\\apps\\Vyrebrowser-setup.exe"}) {
        // All of these are large enough to lead the list, so if one is absent it was held back by
        // its name and not by its size.
        start(image, k_big);
    }
    start("C:\\Apps\\Idle.exe", 0);  // "idle" is protected, "idle.exe" is not, but it has no memory
    start("C:\\Apps\\Mine.exe", k_big);
    std::vector<std::string> names;
    for (auto& a : apps_running()) {
        names.push_back(a.name);
    }
    // Shows that the list was really filled; without this the absences below would prove nothing.
    EXPECT_NE(std::find(names.begin(), names.end(), "Mine.exe"), names.end());
    for (const char* hidden :
         {"Theirs.exe", "Unknown.exe", "Explorer.EXE", "svchost.exe", "VyreShell.exe",
          "msedgewebview2.exe", "Secure System", "MemCompression", "Idle.exe", "VyreWatchdog.exe",
          "vyrebrowser.exe", "vyresetup.exe", "Vyrebrowser-setup.exe"}) {
        EXPECT_EQ(std::find(names.begin(), names.end(), hidden), names.end()) << hidden;
    }
}

TEST_F(Running, FailedSessionQueriesMatchEachOther) {
    uint32_t pid = start("C:\\Apps\\Mine.exe", k_big);
    win::sim::set_process_session_query_fails(pid, true);
    // Only the process's query fails here, while the shell's own succeeds, so the two differ and
    // the process is hidden.
    EXPECT_TRUE(listed({"Mine.exe"}).empty());
    // With the shell's own query failing too, both answers are the same failure.
    win::sim::fail_call("ProcessIdToSessionId", 5);
    EXPECT_EQ(listed({"Mine.exe"}).size(), 1u);
    // Ending uses the same session comparison as listing, so the process can be ended as well.
    EXPECT_TRUE(app_end("mine.exe").ok());
}

TEST_F(Running, OnlyTheFortyLargestAreListedLargestFirstTiesInNameOrder) {
    for (int i = 0; i < 45; ++i) {
        // Sizes come in pairs: app00 and app01 get 1 unit, app42 and app43 get 22, and app44 is
        // alone with 23. The leading zero makes name order equal number order.
        start("C:\\Apps\\app" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".exe",
              k_big * static_cast<uint64_t>(1 + i / 2));
    }
    auto apps = apps_running();
    ASSERT_EQ(apps.size(), 40u);
    std::vector<std::string> expected = {"app44.exe"};
    // Yields 39 names after app44, 40 in all. At i = 43 and 42 it adds app42 and app43; the last
    // step, i = 5, adds app04, so the limit cuts its equal, app05.
    for (int i = 43; i >= 5; --i) {
        // Each pair of equal sizes keeps name order: app42 before app43.
        int j = i % 2 == 1 ? i - 1 : i + 1;
        expected.push_back("app" + std::string(j < 10 ? "0" : "") + std::to_string(j) + ".exe");
    }
    std::vector<std::string> names;
    for (auto& a : apps) {
        names.push_back(a.name);
    }
    EXPECT_EQ(names, expected);
}

TEST_F(Running, EndingCountsWhatEndedAndNamesWhatCouldNot) {
    uint32_t a = start("C:\\Apps\\Game.exe", k_big);
    uint32_t b = start("C:\\Apps\\GAME.exe", k_big);
    uint32_t elevated = start("C:\\Apps\\game.exe", k_big);
    win::sim::set_process_elevated(elevated, true);
    uint32_t theirs = start("C:\\Apps\\game.exe", k_big);
    win::sim::set_process_owner(theirs, "VYRE-PC\\other", 2);
    uint32_t admin_only = start("C:\\Apps\\Admin.exe", k_big);
    win::sim::set_process_elevated(admin_only, true);

    // Matches all four game processes regardless of case but can end two. The elevated one and the
    // one in the other session survive, and the call still succeeds, because at least one ended.
    auto ended = app_end("gAmE.exe");
    ASSERT_TRUE(ended.ok()) << ended.error();
    EXPECT_EQ(*ended, 2u);
    EXPECT_FALSE(running(a));
    EXPECT_FALSE(running(b));
    EXPECT_TRUE(running(elevated));
    EXPECT_TRUE(running(theirs));

    // An error appears only when nothing ended. The name is repeated as typed, markup included,
    // and has to be complete: "game" doesn't reach game.exe. Protected names get a text of their
    // own, whether or not such a process exists.
    struct Case {
        std::string name;
        std::string error;
    } cases[] = {
        {"Admin.exe", "Couldn't end Admin.exe (it may be running as administrator)."},
        {"game", "Couldn't end game (it may be running as administrator)."},
        {"<b>none</b>.exe", "Couldn't end <b>none</b>.exe (it may be running as administrator)."},
        {"EXPLORER.exe", "Windows and security processes can't be ended from here."},
        {"System", "Windows and security processes can't be ended from here."},
    };
    for (const auto& c : cases) {
        auto r = app_end(c.name);
        ASSERT_FALSE(r.ok()) << c.name;
        EXPECT_EQ(r.error(), c.error);
    }
    EXPECT_TRUE(running(admin_only));
    EXPECT_TRUE(running(elevated));
}

TEST_F(Running, ProtectedNamesAreLeftRunning) {
    // A name is refused whatever its case, and the check that the process still runs shows that
    // the refusal came before any ending.
    uint32_t explorer = start("C:\\Windows\\explorer.exe", k_big);
    EXPECT_FALSE(app_end("Explorer.Exe").ok());
    EXPECT_TRUE(running(explorer));
    // Without its watchdog a later crash of the shell would leave nothing to restore the desktop.
    uint32_t watchdog = start("C:\\Program Files\\Vyreshell\\vyrewatchdog.exe", k_big);
    EXPECT_EQ(app_end("VyreWatchdog.exe").error(),
              "Windows and security processes can't be ended from here.");
    EXPECT_TRUE(running(watchdog));
}

// End task ends what the machine started, never a process of the computer the stand-in runs on
// that carries the same name (here one this test forks itself, as a terminal would).
TEST_F(Running, EndingLeavesTheHostsProcessesAlone) {
    // A renamed copy of sleep gives the host's process and the simulated machine's process the
    // same image name.
    const auto program = root.path() / "bin" / "hostapp";
    std::filesystem::create_directories(program.parent_path());
    std::filesystem::copy_file("/bin/sleep", program);
    const pid_t host = ::fork();
    ASSERT_GE(host, 0);
    // The child must turn into the program or leave through _exit; returning from here would run
    // the rest of the test a second time.
    if (host == 0) {
        ::execl(program.c_str(), "hostapp", "30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Once it runs its own image, the host process carries the name too.
    const auto image = [&] {
        std::error_code ec;
        return std::filesystem::read_symlink("/proc/" + std::to_string(host) + "/exe", ec)
            .filename()
            .string();
    };
    // Until exec has happened, the link in /proc still points to the test program, so the name
    // check would come too early. The wait is limited to 3000 steps of 10 ms, about 30 seconds.
    for (int i = 0; i < 3000 && image() != "hostapp"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Compares only the start of the name, so an entry with something added behind hostapp would
    // be counted too.
    const auto listed = [] {
        const auto apps = apps_running();
        return std::count_if(apps.begin(), apps.end(),
                             [](const auto& a) { return a.name.starts_with("hostapp"); });
    };
    EXPECT_EQ(listed(), 0) << "the host's process is listed";
    auto alone = app_end("hostapp");
    ASSERT_FALSE(alone.ok());
    EXPECT_EQ(alone.error(), "Couldn't end hostapp (it may be running as administrator).");

    // The same file, now started through the emulated machine, which makes it one that may be
    // listed and ended.
    auto started = win::create_process(program.string(), {"30"}, 0);
    ASSERT_TRUE(started) << started.error();
    // Held before the end, as a waiter on Windows would: an ended process with no handle open
    // is gone at once.
    auto p = win::open_process(*started, win::k_synchronize);
    ASSERT_TRUE(p);
    EXPECT_EQ(listed(), 1);
    auto ended = app_end("HostApp");
    ASSERT_TRUE(ended.ok()) << ended.error();
    EXPECT_EQ(*ended, 1u);
    EXPECT_TRUE(win::wait_for_exit(*p));
    // Signal 0 delivers nothing and only asks whether the process can still be signalled.
    EXPECT_EQ(::kill(host, 0), 0) << "the host's process was ended";

    ::kill(host, SIGKILL);
    // Collecting the exit status keeps the killed child from remaining as a zombie.
    int status = 0;
    ::waitpid(host, &status, 0);
}

TEST_F(Running, CommandsAnswerTheListAndTheTexts) {
    start("C:\\Apps\\<i>Odd</i> \"x\".exe", 7 * k_big);
    auto list = call("apps_running");
    ASSERT_TRUE(list.ok) << list.body;
    auto json = base::Json::parse(list.body);
    ASSERT_FALSE(json.empty());
    // Seven units are 7 x 1,099,511,627,776 = 7,696,581,394,432 bytes, written as a plain number.
    // Markup and quotes in the name come through unchanged apart from JSON escaping.
    EXPECT_EQ(json[0].dump(),
              "{\"count\":1,\"memory\":7696581394432,\"name\":\"<i>Odd</i> "
              "\\\"x\\\".exe\",\"path\":\"C:\\\\Apps\\\\<i>Odd</i> \\\"x\\\".exe\"}");
    // The parsed copy puts its keys in alphabetical order, so the order actually sent, name first,
    // is checked on the raw text.
    EXPECT_EQ(list.body.substr(0, list.body.find(',')), "[{\"name\":\"<i>Odd</i> \\\"x\\\".exe\"");
    auto ended = call("app_end", R"({"name":"<i>odd</i> \"X\".exe"})");
    EXPECT_TRUE(ended.ok);
    EXPECT_EQ(ended.body, "1");
    auto none = call("app_end", R"({"name":"nothing.exe"})");
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.body, "Couldn't end nothing.exe (it may be running as administrator).");
}

TEST_F(Running, WithoutASnapshotNothingIsListedOrEnded) {
    start("C:\\Apps\\Mine.exe", k_big);
    // Without a snapshot no process can be found, and ending reports the same text as for a name
    // that isn't running.
    win::sim::fail_call("CreateToolhelp32Snapshot", 5);
    EXPECT_TRUE(apps_running().empty());
    auto r = app_end("Mine.exe");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Couldn't end Mine.exe (it may be running as administrator).");
}

TEST_F(Running, GamesAreTheNamesWithTheirMarks) {
    // These names are in lower case already. A near miss is not enough: java.exe, a bare win64.exe
    // and cs2.exe with something after it are no games.
    struct Case {
        const char* name;
        bool game;
    } cases[] = {
        {"javaw.exe", true},
        {"cs2.exe", true},
        {"r5apex.exe", true},
        {"valorant.exe", true},
        {"fortniteclient-win64-shipping.exe", true},
        {"rocketleague-win64.exe", true},
        {"epicgameslauncher.exe", true},
        {"java.exe", false},
        {"eldenring.exe", false},
        {"win64.exe", false},
        {"cs2.exe.bak", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_game_exe(c.name), c.game) << c.name;
    }
    start("C:\\Games\\Javaw.EXE", k_big);
    start("C:\\Games\\MyGame-Win64-Shipping.exe", k_big);
    start("C:\\Games\\mygame-win64-shipping.exe", k_big);
    start("C:\\Games\\EldenRing.exe", k_big);
    auto games = running_games();
    // The two spellings of MyGame give one entry, and names come back in lower case. EldenRing
    // runs too but carries no mark.
    EXPECT_EQ(games, (std::vector<std::string>{"javaw.exe", "mygame-win64-shipping.exe"}));
}

}  // namespace
}  // namespace shell::apps
