/*
 * Tests the loop that switches the display while a listed game runs and switches back afterwards.
 * The loop runs on its own thread with the default operations except for sleep and stop, which the
 * fixture replaces. Every wait it asks for is put in a queue and ends only when the test moves the
 * manual clock, so test and loop advance in turn, one poll at a time. Between polls the tests
 * start or end simulated processes, then check the display mode, the on-screen message, the
 * notifications and the session file.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "base/file.h"
#include "base/threads.h"
#include "shell/devices/display.h"
#include "shell/devices/games.h"
#include "shell/session/shell.h"
#include "shell/settings/store.h"
#include "shell/surface/notifications.h"
#include "shell/surface/osd.h"
#include "tests/support/shell_app.h"
#include "win/display_settings.h"
#include "win/sim/sim.h"

namespace {

using shell::settings::GameProfile;
using win::sim::SimDisplayMode;

// The loop is called directly, so the app needs no command owners.
base::Status no_owners() {
    return {};
}

// No refresh rate is set, which is why a refusal reads "@ 0 Hz" and a successful switch takes the
// 60 Hz of the monitor's list.
GameProfile profile(const std::string& name, const std::string& exe, uint32_t w, uint32_t h,
                    bool foreground_only = false) {
    GameProfile p;
    p.name = name;
    p.exe = exe;
    p.width = w;
    p.height = h;
    p.foregroundOnly = foreground_only;
    return p;
}

// Runs the loop on its own thread; each of its waits is a timer on the manual clock, so the test
// sees every wait it asks for and ends it by moving the clock.
struct Games : shell::app::testing::ShellApp<&no_owners> {
    base::ManualClock clock;
    // Guards sleeps and loop_done, which both threads use. The stop flag is atomic instead,
    // because the loop reads it without the lock.
    std::mutex lock;
    std::condition_variable cv;
    std::deque<int64_t> sleeps;
    std::atomic<bool> stopping{false};
    std::thread loop;

    void SetUp() override {
        ShellApp::SetUp();
        shell::surface::notes_clear();
        win::sim::SimDisplayOutput o;
        o.primary = true;
        o.current = {1920, 1080, 60};
        o.saved = o.current;
        o.modes = {{1920, 1080, 60}, {1440, 1080, 60}, {1280, 960, 60}};
        win::sim::set_display_outputs({o});
    }
    void TearDown() override {
        if (loop.joinable()) {
            // The flag is set before the clock moves, so the loop finds it when it wakes. The
            // clock advances again each round because the loop may be between two waits, and by
            // the idle interval, the longer of the two. The main queue is pumped as well, since
            // the loop may be waiting for work there. This gives up after about ten seconds.
            stopping = true;
            for (int i = 0; i < 2000; ++i) {
                clock.advance(shell::devices::k_game_idle_poll_ms);
                base::drain_main_queue();
                std::lock_guard g(lock);
                if (loop_done) {
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            ASSERT_TRUE(loop_done) << "the watch loop did not end";
            // The thread uses the app by reference, so it has to end before the base class tears
            // the app down.
            loop.join();
        }
        ShellApp::TearDown();
    }
    bool loop_done = false;

    void start() {
        auto ops = shell::devices::default_game_watch_ops();
        ops.sleep = [this](int64_t ms) {
            // Shared with the timer's callback, so the promise lives until whichever of the two is
            // finished last.
            auto woken = std::make_shared<std::promise<void>>();
            // The timer is set before the wait is made public. The other way round, the test could
            // move the clock before the timer existed, and the loop would sleep on.
            base::run_after(ms, [woken] { woken->set_value(); });
            {
                std::lock_guard g(lock);
                sleeps.push_back(ms);
            }
            cv.notify_all();
            woken->get_future().wait();
        };
        ops.stop = [this] { return stopping.load(); };
        fw::App* a = app.get();
        // The operations are copied into the thread, because the local variable is gone once start
        // returns.
        loop = std::thread([this, a, ops] {
            shell::devices::game_watch_loop(*a, ops);
            std::lock_guard g(lock);
            loop_done = true;
        });
    }
    // The next wait the loop asks for, pumping the main thread meanwhile; -1 after ten seconds.
    int64_t next_sleep() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            base::drain_main_queue();
            std::unique_lock g(lock);
            if (!sleeps.empty()) {
                const int64_t ms = sleeps.front();
                sleeps.pop_front();
                return ms;
            }
            // The short limit sends the loop round to pump the main queue even when no wait has
            // been announced.
            cv.wait_for(g, std::chrono::milliseconds(5));
        }
        return -1;
    }
    // Ends the wait the loop is in and waits for the next: one whole poll.
    int64_t poll(int64_t expected = shell::devices::k_game_poll_ms) {
        // The amount must cover the wait the loop is in. With less, it stays asleep and next_sleep
        // returns -1 after ten seconds.
        clock.advance(expected);
        return next_sleep();
    }
    void set_games(std::vector<GameProfile> games) {
        ASSERT_TRUE(shell::settings::settings_store()
                        .update([&](shell::settings::Settings& s) {
                            s.games = games;
                            return true;
                        })
                        .ok());
    }
    uint32_t run(const std::string& exe) { return win::sim::start_process("C:\\Games\\" + exe); }
    void bring_forward(uint32_t pid) {
        win::sim::WindowSpec w;
        w.class_name = "GameWindow";
        w.title = "game";
        w.pid = pid;
        w.rect = {0, 0, 1920, 1080};
        win::sim::set_foreground(win::sim::add_window(w));
    }
    SimDisplayMode current() { return win::sim::display_outputs()[0].current; }
    bool display_temp_on_disk() {
        auto text = base::read_file(shell::core::session_path());
        // Looks for the exact text, so it depends on the session file being written without a
        // space after the colon.
        return text && text->find("\"displayTemp\":true") != std::string::npos;
    }
};

TEST_F(Games, SwitchesWhileTheGameRunsAndReturnsAfter) {
    // The profile's "CS2.EXE" must match the process "cs2.exe": case does not count.
    set_games({profile("Counter-Strike 2", "CS2.EXE", 1280, 960)});
    start();
    ASSERT_EQ(next_sleep(), shell::devices::k_game_poll_ms);
    const uint32_t pid = run("cs2.exe");
    ASSERT_EQ(poll(), shell::devices::k_game_poll_ms);
    EXPECT_EQ(current(), (SimDisplayMode{1280, 960, 60}));
    EXPECT_EQ(shell::surface::osd_last(),
              std::string(R"({"kind":"display","text":"Counter-Strike 2 · 1280×960"})"));
    EXPECT_TRUE(display_temp_on_disk());

    // Still running: nothing is set again.
    const size_t changes = win::sim::display_change_log().size();
    ASSERT_EQ(poll(), shell::devices::k_game_poll_ms);
    // A second poll with the game still running must find the mode already set, so the change log
    // does not grow.
    EXPECT_EQ(win::sim::display_change_log().size(), changes);

    win::sim::end_process(pid, 0);
    ASSERT_EQ(poll(), shell::devices::k_game_poll_ms);
    EXPECT_EQ(current(), (SimDisplayMode{1920, 1080, 60}));
    EXPECT_EQ(shell::surface::osd_last(),
              std::string(R"({"kind":"display","text":"Desktop · 1920×1080"})"));
    // The mark has to be cleared both on disk and in the current session, or the desktop would
    // still count as temporarily switched.
    EXPECT_FALSE(display_temp_on_disk());
    EXPECT_TRUE(shell::core::current_session().has_value());
    EXPECT_FALSE(shell::core::current_session()->display_temp);
}

TEST_F(Games, IdlesAtFiveSecondsWithoutAUsableProfile) {
    GameProfile off = profile("Off", "off.exe", 1280, 960);
    off.enabled = false;
    // Each profile is unusable for a different reason: switched off, width 0, or no program. Two
    // of the programs do run, so only the profiles can keep the loop idle.
    set_games({off, profile("No width", "nw.exe", 0, 960), profile("No exe", "", 1280, 960)});
    run("off.exe");
    run("nw.exe");
    start();
    ASSERT_EQ(next_sleep(), shell::devices::k_game_idle_poll_ms);
    ASSERT_EQ(poll(shell::devices::k_game_idle_poll_ms), shell::devices::k_game_idle_poll_ms);
    EXPECT_TRUE(win::sim::display_change_log().empty());
    // A usable profile reaches the loop through the saved settings at its next poll.
    set_games({profile("Other", "other.exe", 1280, 960)});
    // The poll ends an idle wait, but the next wait is already the short one: settings are read
    // anew on every round.
    EXPECT_EQ(poll(shell::devices::k_game_idle_poll_ms), shell::devices::k_game_poll_ms);
}

TEST_F(Games, ForegroundOnlyFollowsTheFrontWindow) {
    set_games({profile("Game", "game.exe", 1440, 1080, true)});
    const uint32_t pid = run("game.exe");
    start();
    ASSERT_EQ(next_sleep(), shell::devices::k_game_poll_ms);
    ASSERT_EQ(poll(), shell::devices::k_game_poll_ms);
    EXPECT_EQ(current(), (SimDisplayMode{1920, 1080, 60}));  // running, but not in front
    bring_forward(pid);
    ASSERT_EQ(poll(), shell::devices::k_game_poll_ms);
    EXPECT_EQ(current(), (SimDisplayMode{1440, 1080, 60}));
    // The game is still running behind the other window, yet the desktop mode returns: with this
    // option only the front window counts.
    bring_forward(run("notepad.exe"));
    ASSERT_EQ(poll(), shell::devices::k_game_poll_ms);
    EXPECT_EQ(current(), (SimDisplayMode{1920, 1080, 60}));
}

TEST_F(Games, TheFirstListedWinsAndARefusalNotifiesOncePerStart) {
    // Both programs run, but only the first match in the list is tried. Its mode is not on the
    // monitor, and the second profile must not step in while the first still matches.
    set_games({profile("Wide", "wide.exe", 1366, 768), profile("Square", "square.exe", 1280, 960)});
    run("square.exe");
    uint32_t wide = run("wide.exe");
    start();
    ASSERT_EQ(next_sleep(), shell::devices::k_game_poll_ms);
    ASSERT_EQ(poll(), shell::devices::k_game_poll_ms);
    // One more poll with the same game running: a loop that forgot the refusal would add a second
    // notification here.
    ASSERT_EQ(poll(), shell::devices::k_game_poll_ms);
    auto notes = shell::surface::notes_list();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].title, "Wide");
    EXPECT_EQ(notes[0].body,
              "Could not switch the display: Windows refused 1366×768 @ 0 Hz (code -2)");
    EXPECT_EQ(current(), (SimDisplayMode{1920, 1080, 60}));

    // The first one ends: the second now matches and switches straight to its mode.
    win::sim::end_process(wide, 0);
    ASSERT_EQ(poll(), shell::devices::k_game_poll_ms);
    EXPECT_EQ(current(), (SimDisplayMode{1280, 960, 60}));
    // A fresh start of the same program clears the remembered refusal, so the switch is tried
    // again and a second notification follows.
    wide = run("wide.exe");
    ASSERT_EQ(poll(), shell::devices::k_game_poll_ms);
    EXPECT_EQ(shell::surface::notes_list().size(), 2u);
}

}  // namespace
