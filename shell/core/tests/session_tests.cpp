/*
 * Checks the session record, which notes what the shell changed on the desktop, and the ways of
 * undoing those changes from it. The record is turned into JSON, read back strictly and replaced
 * as a whole on disk. Three paths then use it: the shell's own restore, the watchdog once its
 * shell process has ended, and the next start, which looks at the record left behind. The last two
 * first decide by the process id whether the record is theirs to act on. Tests that touch files or
 * windows create a TestRoot before anything else.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "base/file.h"
#include "base/threads.h"
#include "shell/session/shell.h"
#include "win/events.h"
#include "win/processes.h"
#include "win/session.h"
#include "win/sim/sim.h"
#include "win/windows.h"

namespace fs = std::filesystem;
using namespace shell::core;

// A missing boot id leaves its key out of the text, while empty lists and false flags are written
// in full.
TEST(Session, WritesTheCompactFormInDeclarationOrder) {
    Session s;
    s.pid = 4312;
    s.taskbar_hidden = true;
    s.prev_taskbar_state = 2;
    s.bordered_windows = {852234};
    EXPECT_EQ(session_json(s),
              "{\"pid\":4312,\"cleanExit\":false,\"taskbarHidden\":true,\"prevTaskbarState\":2,"
              "\"hiddenWindows\":[],\"borderedWindows\":[852234],\"liveWallpaper\":false,"
              "\"displayTemp\":false}");
    EXPECT_EQ(parse_session(session_json(s)), s);
    s.boot_id = "b-1";
    // 9007199254740993 is 2^53 + 1, which a double cannot hold. It would come back as
    // 9007199254740992 if handles passed through floating point on the way.
    s.hidden_windows = {-5, 9007199254740993};
    EXPECT_EQ(parse_session(session_json(s)), s);
}

// The bytes of a whole record as this version writes them, kept in a file so that a change of the
// writer shows up as a changed file.
TEST(Session, GoldenFileKeepsItsBytes) {
    auto golden = base::read_file(fs::path(CORE_TEST_DATA) / "session.json");
    ASSERT_TRUE(golden.ok()) << golden.error();
    Session s;
    s.pid = 4312;
    s.taskbar_hidden = true;
    s.prev_taskbar_state = 2;
    // The handles are out of order, one is negative and one is the largest 64-bit value, so
    // sorting, dropping the sign or narrowing would each change the bytes.
    s.hidden_windows = {132456, -5, INT64_MAX};
    s.bordered_windows = {852234};
    s.live_wallpaper = true;
    s.boot_id = "2f0c51e6-8d3b-4a57-9d0e-5c1b8b7e44a1";
    EXPECT_EQ(session_json(s), *golden);
    EXPECT_EQ(parse_session(*golden), s);
}

// Missing keys take their defaults and unknown keys are skipped, but a known key must have the
// right type and range and appear once. Null is accepted for the optional taskbar state and
// refused for a list. The limits are tested one step beyond: 4294967296 is 2^32, too large for a
// pid, and 9223372036854775808 is 2^63, too large for a handle. A byte order mark, text after the
// object and an array in its place are refused as well.
TEST(Session, ReadingIsStrict) {
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {
        {"{}", true},
        {" { \"pid\" : 7 , \"unknown\": [1, {\"x\": null}] } ", true},
        {"{\"prevTaskbarState\":null}", true},
        {"{\"hiddenWindows\":[-9223372036854775808,9223372036854775807]}", true},
        {"{\"pid\":1,\"pid\":2}", false},
        {"{\"hiddenWindows\":[1.5]}", false},
        {"{\"hiddenWindows\":[\"1\"]}", false},
        {"{\"hiddenWindows\":[9223372036854775808]}", false},
        {"{\"hiddenWindows\":null}", false},
        {"{\"pid\":4294967296}", false},
        {"{\"pid\":-1}", false},
        {"{\"pid\":1.0}", false},
        {"{\"prevTaskbarState\":4294967296}", false},
        {"{\"cleanExit\":1}", false},
        {"{\"bootId\":7}", false},
        {"{\"pid\":1} x", false},
        {"{\"pid\":1", false},
        {"[]", false},
        {"[7,false]", false},
        {"\xEF\xBB\xBF{}", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_session(c.text).has_value(), c.ok) << c.text;
    }
}

TEST(Session, UpdateCreatesTheRecordForThisProcessAndWritesAtomically) {
    win::sim::TestRoot root;
    // The current record is also kept in memory. Dropping it makes the update below start a new
    // one with this process's id, not carry on with one from an earlier test.
    forget_current_session();
    update_session([](Session& s) { s.live_wallpaper = true; });
    auto rec = load_session();
    ASSERT_TRUE(rec.has_value());
    EXPECT_EQ(rec->pid, win::current_pid());
    EXPECT_TRUE(rec->live_wallpaper);
    EXPECT_FALSE(rec->clean_exit);
    // Only the record is left in its folder: no temporary file of the write stays behind.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(session_path().parent_path()))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"session.json"});
}

// The shell and its watchdog are two processes writing session.json; a reader must only ever
// find a whole record, never an empty or cut one.
TEST(Session, TwoProcessesWritingTheRecordLeaveOnlyWholeRecords) {
    win::sim::TestRoot root;
    // At least 400 handles of 13 digits make each record more than 5 kB long, and the length grows
    // with k. A write made in place would thus give the reader a good chance of meeting a cut
    // record.
    auto record = [](uint32_t pid, int k) {
        Session s;
        s.pid = pid;
        s.boot_id = "boot";
        for (int i = 0; i < 400 + k; ++i)
            s.hidden_windows.push_back(int64_t{1} << 40 | i);
        return s;
    };
    // The first record is written before the fork, so a missing file in the loop below counts as a
    // fault and not as a slow start.
    ASSERT_TRUE(write_session_file(record(1, 0)));
    std::vector<pid_t> writers;
    for (uint32_t who : {1u, 2u}) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child leaves through _exit so that it does not run on into the rest of the test or
        // the parent's exit handlers. Code 3 reports a failed write, which the parent sees in the
        // wait status.
        if (pid == 0) {
            for (int k = 0; k < 120; ++k) {
                if (!write_session_file(record(who, k)))
                    ::_exit(3);
            }
            ::_exit(0);
        }
        writers.push_back(pid);
    }
    int reads = 0;
    int bad = 0;
    size_t running = writers.size();
    while (running > 0) {
        auto rec = load_session();
        ++reads;
        // A read counts as bad if no record could be parsed, if it has fewer handles than the
        // smallest record, or if it lacks the common boot id.
        bad += !rec || rec->hidden_windows.size() < 400 || rec->boot_id != "boot";
        running = 0;
        for (pid_t& w : writers) {
            int status = 0;
            // WNOHANG keeps the parent reading while the writers are at work. A finished writer is
            // set to 0 and skipped from then on, because waitpid with 0 would wait for any child
            // of the process group.
            if (w > 0 && ::waitpid(w, &status, WNOHANG) == w) {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
                w = 0;
            }
            running += w > 0;
        }
    }
    EXPECT_EQ(bad, 0) << "of " << reads << " reads";
}

TEST(Session, RestoreShellMarksACleanExit) {
    win::sim::TestRoot root;
    auto hidden = win::sim::add_window({"Notepad", "n", 5000001, false, {}});
    update_session([&](Session& s) {
        // 999999 is not a window this test added. Restoring has to get past such a handle and
        // still finish the rest.
        s.hidden_windows = {hidden, 999999};
        s.bordered_windows = {hidden};
        s.display_temp = true;
        s.live_wallpaper = true;
    });
    restore_shell();
    EXPECT_TRUE(win::is_window_visible(hidden));
    EXPECT_EQ(win::sim::display_resets(), 1);
    ASSERT_TRUE(win::sim::dwm_attribute(hidden, 34).has_value());
    auto rec = load_session();
    ASSERT_TRUE(rec);
    // After a restore the record must describe nothing left to undo: lists, taskbar state and
    // display flag are empty or false. The live wallpaper flag is the exception and keeps its
    // value.
    EXPECT_TRUE(rec->clean_exit);
    EXPECT_TRUE(rec->hidden_windows.empty());
    EXPECT_TRUE(rec->bordered_windows.empty());
    EXPECT_FALSE(rec->prev_taskbar_state.has_value());
    EXPECT_FALSE(rec->taskbar_hidden);
    EXPECT_FALSE(rec->display_temp);
    EXPECT_TRUE(rec->live_wallpaper);
}

// An empty record says that the taskbar was not hidden, yet restoring shows it all the same. The
// flag therefore cannot be relied on to keep a restore away from the taskbar.
TEST(Session, PlainRecordStillShowsTheTaskbar) {
    win::sim::TestRoot root;
    for (auto h : win::taskbar_windows())
        win::show_window(h, win::k_sw_hide);
    ASSERT_TRUE(win::sim::taskbar_hidden());
    restore_from_session(Session{});
    EXPECT_FALSE(win::sim::taskbar_hidden());
}

// The state found at the first hide goes both to a file of its own and into the session record,
// and stays there until a restore.
TEST(Taskbar, HidingKeepsTheFirstOriginalStateAndRestoreUsesIt) {
    win::sim::TestRoot root;
    uint32_t before = win::sim::app_bar_state();
    hide_windows_taskbar();
    EXPECT_EQ(win::sim::app_bar_state(), win::k_abs_autohide);
    // The default bottom edge brings the auto-hidden taskbar up, so its windows stay shown.
    EXPECT_FALSE(win::sim::taskbar_hidden());
    EXPECT_EQ(read_taskbar_original(), before);
    // By now the taskbar reports the auto-hide state that the first call set. Saving again would
    // replace the user's own state with that one.
    hide_windows_taskbar();
    EXPECT_EQ(read_taskbar_original(), before);
    EXPECT_EQ(current_session()->prev_taskbar_state, before);

    // The file wins over the argument: it says 3, the call passes 2, and the taskbar ends up at 3.
    // The restore also removes the file, so the next call has to use its argument 2, and the one
    // without an argument falls back to 0.
    base::write_file_atomic(taskbar_original_path(), "3");
    restore_windows_taskbar(2);
    EXPECT_EQ(win::sim::app_bar_state(), 3u);
    EXPECT_FALSE(win::sim::taskbar_hidden());
    EXPECT_FALSE(fs::exists(taskbar_original_path()));

    restore_windows_taskbar(2);
    EXPECT_EQ(win::sim::app_bar_state(), 2u);
    restore_windows_taskbar(std::nullopt);
    EXPECT_EQ(win::sim::app_bar_state(), 0u);
}

// The latest call sets the end, even when that is earlier. From 50000 a peek of 8 seconds ends at
// 58000; one second later a peek of 6 ends at 51000 + 6000 = 57000, not at the later of the two.
TEST(Taskbar, PeekShowsTheTaskbarUntilTheTimerClockPassesItsEnd) {
    win::sim::TestRoot root;
    base::ManualClock clock(50'000);
    for (auto h : win::taskbar_windows())
        win::show_window(h, win::k_sw_hide);
    peek_windows_taskbar(8);
    EXPECT_FALSE(win::sim::taskbar_hidden());
    EXPECT_EQ(taskbar_peek_until(), 58'000);
    clock.advance(1'000);
    peek_windows_taskbar(6);
    EXPECT_EQ(taskbar_peek_until(), 57'000);
}

namespace {

// Runs the watchdog for a live shell process and ends that process once the watchdog says it
// waits on it.
void watch_then_kill(uint32_t shell) {
    // The event is created before the thread starts, so the test already holds it when the
    // watchdog signals.
    auto ready = win::create_named_event(watchdog_ready_event(shell));
    ASSERT_TRUE(ready.has_value());
    std::thread dog([shell] { run_watchdog(std::to_string(shell)); });
    // Ending the process before this point could take the path for a shell that had already ended,
    // which has a test of its own below.
    EXPECT_TRUE(ready->wait(60000));
    win::sim::end_process(shell, 1);
    dog.join();
}

}  // namespace

TEST(Watchdog, RestoresOnlyTheRecordOfTheProcessItWaitedFor) {
    win::sim::TestRoot root;
    for (auto h : win::taskbar_windows())
        win::show_window(h, win::k_sw_hide);

    uint32_t shell = win::sim::start_process("C:\\Vyre\\vyreshell.exe");
    // The record carries another pid, as if a newer shell had replaced it while the watchdog was
    // still waiting for the old one. Restoring from it would undo the work of a shell that may be
    // running.
    Session newer;
    newer.pid = shell + 1;
    newer.taskbar_hidden = true;
    ASSERT_TRUE(write_session_file(newer));
    watch_then_kill(shell);
    EXPECT_TRUE(win::sim::taskbar_hidden());
    EXPECT_FALSE(load_session()->clean_exit);

    shell = win::sim::start_process("C:\\Vyre\\vyreshell.exe");
    Session mine = newer;
    mine.pid = shell;
    ASSERT_TRUE(write_session_file(mine));
    watch_then_kill(shell);
    EXPECT_FALSE(win::sim::taskbar_hidden());
    EXPECT_TRUE(load_session()->clean_exit);

    run_watchdog("x12");  // nothing to wait for
}

// With no process left to wait for, the watchdog restores at once, provided the record has the pid
// it was given. A process that exists but cannot be opened must not be taken for an ended one, so
// its record is left alone.
TEST(Watchdog, AShellThatEndedBeforeTheWatchdogCameIsRestoredAtOnce) {
    win::sim::TestRoot root;
    uint32_t ended = win::sim::start_process("C:\\Vyre\\vyreshell.exe");
    win::sim::end_process(ended, 1);
    uint32_t refused = win::sim::start_process("C:\\Vyre\\vyreshell.exe", 0, true);
    struct Case {
        uint32_t pid;
        uint32_t record_pid;
        bool restored;
    } cases[] = {
        {ended, ended, true},
        {ended, ended + 1, false},  // a newer shell's record
        {refused, refused, false},  // it runs, only not for us
    };
    for (const auto& c : cases) {
        for (auto h : win::taskbar_windows())
            win::show_window(h, win::k_sw_hide);
        Session rec;
        rec.pid = c.record_pid;
        rec.taskbar_hidden = true;
        rec.prev_taskbar_state = 1;
        rec.hidden_windows = {win::sim::add_window({"Notepad", "n", c.record_pid, false, {}})};
        rec.bordered_windows = {rec.hidden_windows[0]};
        rec.display_temp = true;
        ASSERT_TRUE(write_session_file(rec));
        run_watchdog(std::to_string(c.pid));
        EXPECT_EQ(!win::sim::taskbar_hidden(), c.restored) << c.pid;
        EXPECT_EQ(win::is_window_visible(rec.hidden_windows[0]), c.restored) << c.pid;
        // A restored record keeps nothing that a later restore would put back once more.
        Session want = rec;
        if (c.restored) {
            want.clean_exit = true;
            want.taskbar_hidden = false;
            want.prev_taskbar_state.reset();
            want.hidden_windows.clear();
            want.bordered_windows.clear();
            want.display_temp = false;
        }
        // The whole record is compared. Where nothing was restored it must equal what was written,
        // which shows that the watchdog did not even mark it as a clean exit.
        EXPECT_EQ(load_session(), want) << c.pid;
    }
}

// The record is left alone only while its pid belongs to a running shell. The file name is matched
// without regard to case, as VyreShell.exe shows. A pid now used by notepad, one that has ended
// and the default 0 all lead to a restore.
TEST(Startup, PreviousRecordOfARunningShellIsLeftAlone) {
    win::sim::TestRoot root;
    uint32_t alive = win::sim::start_process("C:\\Vyre\\VyreShell.exe");
    uint32_t other = win::sim::start_process("C:\\Windows\\notepad.exe");
    uint32_t ended = win::sim::start_process("C:\\Vyre\\vyreshell.exe");
    win::sim::end_process(ended, 0);
    struct Case {
        uint32_t pid;
        bool restored;
    } cases[] = {{alive, false}, {other, true}, {ended, true}, {0, true}};
    for (const auto& c : cases) {
        for (auto h : win::taskbar_windows())
            win::show_window(h, win::k_sw_hide);
        Session rec;
        rec.pid = c.pid;
        ASSERT_TRUE(write_session_file(rec));
        restore_previous_session();
        EXPECT_EQ(!win::sim::taskbar_hidden(), c.restored) << c.pid;
    }
}

// Only a record from a known other boot loses its window lists: one without a boot id (an older
// version wrote it) and one read when the current boot id is unknown still show their windows.
TEST(Startup, WindowListsAreSkippedOnlyForAKnownOtherBoot) {
    struct Case {
        std::optional<std::string> recorded;
        std::optional<std::string> current;  // nullopt: the current boot id cannot be read
        bool shown;
    } cases[] = {
        {"boot-a", "boot-a", true},         {"boot-a", "boot-b", false},
        {std::nullopt, "boot-b", true},     {"boot-a", std::nullopt, true},
        {std::nullopt, std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.recorded.value_or("(none)") + " / " + c.current.value_or("(unknown)"));
        // Each case gets its own root, so the record, window and boot id of one case cannot reach
        // the next.
        win::sim::TestRoot root;
        win::sim::set_boot_id(c.current);
        ASSERT_EQ(win::boot_session_id(), c.current);
        auto w = win::sim::add_window({"Notepad", "n", 5000001, false, {}});
        Session rec;
        rec.hidden_windows = {w};
        rec.boot_id = c.recorded;
        ASSERT_TRUE(write_session_file(rec));
        restore_previous_session();
        EXPECT_EQ(win::is_window_visible(w), c.shown);
    }
}
