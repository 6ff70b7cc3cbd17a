/*
 * Checks the shell's start sequence and the gate in front of it without real windows or threads.
 * One fake builds a table of operations that log each call to a single ordered list, and each test
 * runs the code under test against that table and compares the list. Thread bodies run inline and
 * delayed work waits on a manual clock, so the recorded order is the same on each run. The gate
 * questions come first, then the start body, then the closing of the login window. Two tests use
 * the simulated Windows layer and the real settings store instead of the faked settings.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/threads.h"
#include "base/unbuilt.h"
#include "shell/account/account.h"
#include "shell/core/start.h"
#include "shell/session/shell.h"
#include "shell/settings/store.h"
#include "win/sim/sim.h"
#include "win/windows.h"

using namespace shell::core;
using shell::settings::Settings;
namespace account = shell::account;

namespace {

// A start whose neighbours write what happens to one list, in order, and answer as the test says.
struct FakeShell {
    // Guards steps, and also stored and open_windows where the operations touch them. It is not
    // recursive, so code already holding it has to push to steps directly, because calling note()
    // would lock it a second time.
    std::mutex lock;
    std::vector<std::string> steps;
    Settings stored;
    bool first_run = false;
    // The defaults let the gate pass: session good, no code pending, terms accepted. A test
    // therefore sets just the answers it wants to go wrong.
    base::Result<bool> session = true;
    base::Result<bool> pin = false;
    bool terms = true;
    base::Status bar_result;
    base::Result<bool> touch = false;
    base::Result<bool> game_mode = false;
    std::optional<account::Profile> profile;
    std::vector<std::string> open_windows;
    std::vector<std::string> unbuilt_views;  // by window label
    // Compared with the name given to spawn_thread. Empty means that no spawn fails, so this field
    // cannot select the unnamed threads.
    std::string failing_thread;              // this thread's spawn fails
    // Each fake has its own started flag, so a start made through one fake does not make a start
    // through another look already done.
    std::atomic<bool> started{false};
    // Called after "open bar" is noted and with the lock free, so a test can block here while
    // another thread goes on writing steps.
    std::function<void()> inside_bar;  // runs inside open_bar_window

    void note(std::string s) {
        std::lock_guard g(lock);
        steps.push_back(std::move(s));
    }
    // Returns a copy made under the lock, so a test can search it and keep iterators into it while
    // later steps are still being added.
    std::vector<std::string> taken() {
        std::lock_guard g(lock);
        return steps;
    }

    // The operations capture this fake by pointer. The fake has to outlive the table and any timer
    // made through it, and the table sees changes a test makes to the fields after calling ops().
    StartOps ops() {
        StartOps o;
        o.load_settings = [this] {
            std::lock_guard g(lock);
            return stored;
        };
        // Works on a copy and keeps it only when the change function returns true, so "write
        // settings" stands for a real change and not for a mere look at the settings. The change
        // runs with the lock held and must not call an operation that takes the lock, such as
        // load_settings or one that notes a step.
        o.update_settings = [this](const std::function<bool(Settings&)>& change) -> base::Status {
            std::lock_guard g(lock);
            Settings copy = stored;
            if (change(copy)) {
                stored = copy;
                steps.push_back("write settings");
            }
            return {};
        };
        o.first_run = [this] { return first_run; };
        o.account_session_ok = [this] {
            note("session?");
            return session;
        };
        o.pin_unlock_pending = [this] {
            note("pin?");
            return pin;
        };
        o.terms_accepted = [this] {
            note("terms?");
            return terms;
        };
        // Takes the lock because the tour test swaps the list of open windows under the same lock.
        o.window_shown = [this](std::string_view label) {
            std::lock_guard g(lock);
            return std::find(open_windows.begin(), open_windows.end(), label) != open_windows.end();
        };
        o.view_built = [this](std::string_view label) {
            return std::find(unbuilt_views.begin(), unbuilt_views.end(), label) ==
                   unbuilt_views.end();
        };
        o.close_login_window = [this] { note("close login"); };
        o.open_bar_window = [this] {
            note("open bar");
            if (inside_bar)
                inside_bar();
            return bar_result;
        };
        // Makes an opener that notes its own name and succeeds. The inner function copies the name
        // and the pointer, so it stays usable after ops() has returned.
        auto opener = [this](std::string name) {
            return [this, name]() -> base::Status {
                note("open " + name);
                return {};
            };
        };
        o.open_dock_window = opener("dock");
        o.open_presets_window = opener("presets");
        o.open_looks_window = opener("looks");
        o.open_tour_window = opener("tour");
        // Notes forced and unforced calls as two different texts, so a test that looks for one of
        // them is not satisfied by the other.
        o.open_whats_new_window = [this](bool force) -> base::Status {
            note(force ? "open whatsnew forced" : "open whatsnew");
            return {};
        };
        o.hide_windows_taskbar = [this] { note("hide taskbar"); };
        o.give_taskbar_back = [this] { note("give taskbar back"); };
        o.touch_screen_present = [this] { return touch; };
        o.game_mode_active = [this] { return game_mode; };
        // A missing profile is a successful answer holding nothing, which is different from a
        // failed load.
        o.load_profile = [this]() -> base::Result<std::optional<account::Profile>> {
            return profile;
        };
        o.save_profile = [this](const account::Profile& p) -> base::Status {
            profile = p;
            note("save profile");
            return {};
        };
        // Answers that no live wallpaper is open, so a start with a stored live path has a reason
        // to open one.
        o.livewall_open = []() -> base::Result<bool> { return false; };
        o.open_livewall = opener("livewall");
        o.sync_widget_windows = [this]() -> base::Status {
            note("sync widgets");
            return {};
        };
        o.set_start_win_key = [this](bool on) { note(on ? "win key on" : "win key off"); };
        // Each thread body ends at once with a "not available yet" error. That lets the inline
        // spawn return, and it gives the start a failure to log for each body.
        auto body = [](std::string name) {
            return [name]() -> base::Status { return base::not_available_yet(name); };
        };
        o.stats_thread = body("Stats");
        o.run_window_manager = body("Wm");
        o.wallpaper_rotation_thread = body("Rotation");
        o.game_display_watcher = body("Games");
        o.media_session_watcher = body("Media");
        o.auto_look_thread = body("Auto look");
        o.update_watch_thread = body("Updates");
        o.vyrebrowser_update_thread = body("Browser updates");
        o.covered_widgets_watcher = body("Cover");
        o.foreground_watcher = body("Foreground");
        // Runs the body on the caller's thread before returning, which keeps the step order fixed.
        // The attempt is noted before the failure check, so a refused thread still appears in the
        // list although its body does not run. An unnamed thread is written as "-".
        o.spawn_thread = [this](const std::string& name, std::function<void()> fn) -> base::Status {
            note("thread " + (name.empty() ? std::string("-") : name));
            // The empty check matters: without it the default failing_thread would equal the empty
            // name, and the unnamed threads would fail in every test.
            if (!failing_thread.empty() && name == failing_thread)
                return base::err("Resource temporarily unavailable");
            fn();
            return {};
        };
        // Only notes the message and returns, so the caller carries on after a fatal error unless
        // it stops by itself.
        o.fatal = [this](const std::string& message) { note("fatal " + message); };
        // Notes the delay when the timer is set and not when it fires. An "after 900" in the list
        // therefore says that work was scheduled, and its steps follow only once the clock is
        // advanced that far.
        o.run_after = [this](int64_t ms, std::function<void()> fn) {
            note("after " + std::to_string(ms));
            base::run_after(ms, std::move(fn));
        };
        o.log = [this](std::string_view kind, std::string_view text) {
            note("log " + std::string(kind) + " " + std::string(text));
        };
        o.started = &started;
        return o;
    }
};

// Drops the log lines and keeps the order of the rest, so the exact lists below do not depend on
// what is logged along the way.
std::vector<std::string> without_logs(const std::vector<std::string>& steps) {
    std::vector<std::string> out;
    for (const auto& s : steps)
        if (!s.starts_with("log "))
            out.push_back(s);
    return out;
}

}  // namespace

TEST(Gate, AnswersItsThreeTextsInOrderAndClosesTheLoginOnlyAfterTheStart) {
    struct Case {
        base::Result<bool> session;
        base::Result<bool> pin;
        bool terms;
        std::optional<std::string> answer;
        std::vector<std::string> asked;
    };
    // The questions are asked in the order session, code, terms, and the first bad answer ends
    // them, so each row lists only what was asked up to that point. An error counts as a refusal:
    // a session that cannot be checked gives the same text as no session, and an unreadable code
    // state the same as a pending code.
    const std::vector<Case> cases = {
        {false, false, true, "Sign in to continue.", {"session?"}},
        {base::not_available_yet("The account"), false, true, "Sign in to continue.", {"session?"}},
        {true, true, true, "Enter your code to continue.", {"session?", "pin?"}},
        {true,
         base::not_available_yet("The login profile"),
         true,
         "Enter your code to continue.",
         {"session?", "pin?"}},
        {true,
         false,
         false,
         "Please accept the Terms & Conditions to continue.",
         {"session?", "pin?", "terms?"}},
        {true, false, true, std::nullopt, {"session?", "pin?", "terms?", "hide taskbar"}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        base::ManualClock clock;
        FakeShell fake;
        fake.session = cases[i].session;
        fake.pin = cases[i].pin;
        fake.terms = cases[i].terms;
        auto ops = fake.ops();
        // The plain yes or no has to agree with login_done: it is true exactly for the row that
        // has no refusal text.
        EXPECT_EQ(gate_passes(ops), !cases[i].answer) << "case " << i;
        // gate_passes asks the questions too, so its steps are dropped before login_done is
        // measured.
        fake.steps.clear();
        auto r = login_done(ops);
        auto steps = fake.taken();
        if (cases[i].answer) {
            ASSERT_FALSE(r.ok()) << "case " << i;
            EXPECT_EQ(r.error(), *cases[i].answer);
            // Compares the whole list and not just its beginning, so a refused login may neither
            // hide the taskbar nor close the login window.
            EXPECT_EQ(steps, cases[i].asked) << "case " << i;
            EXPECT_FALSE(fake.started.load());
        } else {
            ASSERT_TRUE(r.ok()) << r.error();
            // With the default settings the start's first step is "hide taskbar", so the first
            // four entries are the three questions and then that step.
            std::vector<std::string> head(steps.begin(), steps.begin() + 4);
            EXPECT_EQ(head, cases[i].asked);
            // The clock is not advanced, so the delayed steps cannot land after this one. Closing
            // the login last means the window stays up until the start has succeeded.
            EXPECT_EQ(steps.back(), "close login");
            // A second pass with the shell running only closes the login window.
            fake.steps.clear();
            EXPECT_TRUE(login_done(ops).ok());
            EXPECT_EQ(fake.taken(),
                      (std::vector<std::string>{"session?", "pin?", "terms?", "close login"}));
        }
    }
}

TEST(Gate, TermsCountOnlyTheCurrentVersionExactly) {
    win::sim::TestRoot root;
    shell::settings::start_fresh_settings_store();
    struct Case {
        std::string stored;
        bool accepted;
    };
    // The stored text has to equal the current version in full. The rows try an older version,
    // nothing at all, a space on either side, and a longer text that begins with the accepted one,
    // which a prefix comparison would let through.
    const Case cases[] = {
        {"2026-11-16.3", true},   {"2026-11-16.2", false},  {"", false},
        {"2026-11-16.3 ", false}, {" 2026-11-16.3", false}, {"2026-11-16.30", false},
    };
    for (const auto& c : cases) {
        auto s = shell::settings::load_settings();
        s.termsAccepted = c.stored;
        // Goes through the settings file, because terms_accepted takes no argument and reads what
        // is stored.
        ASSERT_TRUE(shell::settings::write_settings_file(s).ok());
        EXPECT_EQ(account::terms_accepted(), c.accepted) << '"' << c.stored << '"';
    }
}

TEST(Start, TwoConcurrentStartsRunOneBody) {
    base::ManualClock clock;
    FakeShell fake;
    std::promise<void> inside;
    std::promise<void> release;
    // A shared future lets the hook wait through a plain reference. The first start stays inside
    // the bar step until release is set.
    auto released = release.get_future().share();
    // Setting a promise twice throws, so a second start that got as far as opening the bar would
    // fail here as well as in the count below.
    fake.inside_bar = [&] {
        inside.set_value();
        released.wait();
    };
    auto ops = fake.ops();
    std::thread first([&] { EXPECT_TRUE(start_shell(ops).ok()); });
    // Waits until the first start is truly inside its body. Otherwise the second call could come
    // first and the test would not cover an overlap.
    inside.get_future().wait();
    // The second caller finds the shell starting and succeeds at once, doing nothing.
    EXPECT_TRUE(start_shell(ops).ok());
    // Comes after the second call has returned, so that call cannot have waited for the first
    // start to finish; if it did, the test would hang here.
    release.set_value();
    first.join();
    auto steps = fake.taken();
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "open bar"), 1);
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "thread vyre-stats"), 1);
}

TEST(Start, StartsItsThreadsAndWindowsInOrder) {
    base::ManualClock clock;
    FakeShell fake;
    // These settings pick the optional steps: enabled and hideTaskbar together give "hide
    // taskbar", and winKey false gives "win key off" where the default gives "win key on".
    fake.stored.bar.enabled = true;
    fake.stored.bar.hideTaskbar = true;
    fake.stored.start.winKey = false;
    // A default profile has not been shown the looks window, which is what brings "save profile"
    // and "open looks" into the list.
    fake.profile = account::Profile{};
    ASSERT_TRUE(start_shell(fake.ops()).ok());
    // The clock stands still, so each "after" is a timer being set and none of its work shows up.
    // The taskbar is hidden before the bar opens, and the profile is saved before the looks window
    // opens, so the offer is already recorded when the window appears. A new step in the start has
    // to be added here at its exact place.
    EXPECT_EQ(without_logs(fake.taken()),
              (std::vector<std::string>{
                  "hide taskbar",
                  "open bar",
                  "thread vyre-stats",
                  "thread vyre-shell",
                  "thread vyre-rotate",
                  "open dock",
                  "thread vyre-games",
                  "thread vyre-media",
                  "thread -",
                  "thread -",
                  "thread -",
                  "after 900",  // the live wallpaper and the widget windows
                  "thread vyre-widget-cover",
                  "thread vyre-game-mode",
                  "win key off",
                  "after 900",  // the first-run windows
                  "save profile",
                  "open looks",
                  "after 3000",  // the tour
              }));
    EXPECT_TRUE(fake.profile->looksShown);
    // Each unbuilt thread body says so in one line and ends.
    auto steps = fake.taken();
    // There is one line for each spawned body: stats, shell, rotate, games, media, the three
    // unnamed ones, widget cover and game mode, which makes ten.
    EXPECT_EQ(std::count_if(steps.begin(), steps.end(),
                            [](const std::string& s) { return s.starts_with("log startup "); }),
              10);
    EXPECT_NE(std::find(steps.begin(), steps.end(),
                        "log startup vyre-stats: Stats is not available yet."),
              steps.end());
}

TEST(Start, AThreadThatCannotBeMadeIsFatalOrPassedOverByItsRow) {
    struct Case {
        std::string thread;
        std::optional<std::string> fatal;
    };
    // A row with a text expects the start to end with that message; a row without one expects the
    // start to go on without the thread. The empty name stands for the unnamed threads, which
    // share one message.
    const Case cases[] = {
        {"vyre-stats", "stats thread: Resource temporarily unavailable"},
        {"vyre-shell", "shell thread: Resource temporarily unavailable"},
        {"vyre-rotate", "rotation thread: Resource temporarily unavailable"},
        {"vyre-games", "game watch thread: Resource temporarily unavailable"},
        {"", "failed to spawn thread: Resource temporarily unavailable"},
        {"vyre-media", std::nullopt},
        {"vyre-widget-cover", std::nullopt},
        {"vyre-game-mode", std::nullopt},
    };
    for (const auto& c : cases) {
        base::ManualClock clock;
        FakeShell fake;
        // For the unnamed row the fake gets a name that no thread uses, so it refuses nothing
        // itself and the wrapper below does the failing.
        fake.failing_thread = c.thread.empty() ? std::string("\x01") : c.thread;
        auto ops = fake.ops();
        if (c.thread.empty()) {
            // The unnamed rows: fail the first of them.
            auto spawn = ops.spawn_thread;
            // Fails unnamed spawns before they reach the fake, so no "thread -" step is noted for
            // them. Named threads pass through and behave as usual.
            ops.spawn_thread = [spawn](const std::string& name, std::function<void()> fn) {
                if (name.empty())
                    return base::Status(base::err("Resource temporarily unavailable"));
                return spawn(name, std::move(fn));
            };
        }
        auto r = start_shell(ops);
        auto steps = fake.taken();
        auto fatal = std::find_if(steps.begin(), steps.end(),
                                  [](const std::string& s) { return s.starts_with("fatal "); });
        if (c.fatal) {
            ASSERT_NE(fatal, steps.end()) << c.thread;
            EXPECT_EQ(*fatal, "fatal " + *c.fatal);
            // The Windows key step comes after all the threads. The fake's fatal returns, so its
            // absence shows that the start itself stopped at the failed thread.
            EXPECT_EQ(std::find(steps.begin(), steps.end(), "win key on"), steps.end());
        } else {
            EXPECT_TRUE(r.ok()) << c.thread;
            // The message after the check is evaluated only when the check fails, so the iterator
            // is not dereferenced when it is the end.
            EXPECT_EQ(fatal, steps.end()) << *fatal;
            // Reaching this step shows that the start passed over the failed thread and went on to
            // the end of its thread list.
            EXPECT_NE(std::find(steps.begin(), steps.end(), "win key on"), steps.end());
        }
    }
}

TEST(Start, TouchScreensStartWithTheDockOnce) {
    struct Case {
        base::Result<bool> touch;
        std::string dock_position;
        bool touch_setup;
        bool dock_enabled;
        std::string bottom_edge;
        bool written;
    };
    // A touch screen turns the dock on, and the dock takes over the bottom edge only when it sits
    // there. An empty position counts as the bottom, while a dock at the left leaves the edge to
    // the taskbar. A touch test that fails is treated as no touch screen: nothing is written, so a
    // later launch can still do the set-up.
    const std::vector<Case> cases = {
        {true, "bottom", true, true, "dock", true},
        {true, "", true, true, "dock", true},
        {true, "left", true, true, "taskbar", true},
        {false, "bottom", false, false, "taskbar", false},
        {base::not_available_yet("The touch screen test"), "bottom", false, false, "taskbar",
         false},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        base::ManualClock clock;
        FakeShell fake;
        fake.touch = cases[i].touch;
        fake.stored.dock.enabled = false;
        fake.stored.dock.position = cases[i].dock_position;
        fake.stored.bar.bottomEdge = "taskbar";
        ASSERT_TRUE(start_shell(fake.ops()).ok());
        EXPECT_EQ(fake.stored.home.touchSetup, cases[i].touch_setup) << i;
        EXPECT_EQ(fake.stored.dock.enabled, cases[i].dock_enabled) << i;
        EXPECT_EQ(fake.stored.bar.bottomEdge, cases[i].bottom_edge) << i;
        auto steps = fake.taken();
        // The write has to be the very first step, so that what follows works with the touch
        // settings.
        EXPECT_EQ(steps.front() == "write settings", cases[i].written) << i;

        // The next launch finds the set-up done and writes nothing.
        if (cases[i].written) {
            // Starts again with the settings the first launch left behind and the touch screen
            // still present. The bottom edge is changed in between, as a user might do, and has to
            // survive: the stored touchSetup flag stops the set-up from running twice.
            FakeShell next;
            next.touch = true;
            next.stored = fake.stored;
            next.stored.bar.bottomEdge = "none";
            ASSERT_TRUE(start_shell(next.ops()).ok());
            EXPECT_EQ(next.stored.bar.bottomEdge, "none");
            EXPECT_NE(next.taken().front(), "write settings");
        }
    }
}

TEST(Start, TheTaskbarIsHiddenOnlyWhenTheBarAsksForIt) {
    // Either flag alone is not enough, and only the first row hides the taskbar. The check looks
    // at the first step because hiding comes before the bar is opened.
    const std::pair<bool, bool> cases[] = {{true, true}, {true, false}, {false, true}};
    for (auto [enabled, hide] : cases) {
        base::ManualClock clock;
        FakeShell fake;
        fake.stored.bar.enabled = enabled;
        fake.stored.bar.hideTaskbar = hide;
        ASSERT_TRUE(start_shell(fake.ops()).ok());
        EXPECT_EQ(fake.taken().front() == "hide taskbar", enabled && hide) << enabled << hide;
    }
}

TEST(Start, PresetsOpenOnTheFirstRunAndNothingTheNextLaunch) {
    base::ManualClock clock;
    FakeShell fake;
    fake.first_run = true;
    ASSERT_TRUE(start_shell(fake.ops()).ok());
    auto has = [](const std::vector<std::string>& steps, const std::string& s) {
        return std::find(steps.begin(), steps.end(), s) != steps.end();
    };
    // One millisecond short of the delay, so together with the next advance this pins the opening
    // to exactly 900 ms.
    clock.advance(899);
    EXPECT_FALSE(has(fake.taken(), "open presets"));
    clock.advance(1);
    EXPECT_TRUE(has(fake.taken(), "open presets"));
    EXPECT_FALSE(has(fake.taken(), "open whatsnew"));
    // The first run marks the current release as seen without showing its news, so a new user is
    // not told about changes to something they have never used.
    EXPECT_EQ(fake.stored.whatsNewSeen, "2026-11-23.1");

    // The next launch: not a first run, so only the unforced what's-new opener is asked, and it
    // finds the current release seen.
    FakeShell next;
    next.stored = fake.stored;
    ASSERT_TRUE(start_shell(next.ops()).ok());
    // The second fake's timer counts from its own start at 900 ms, so it fires at 1800 on the
    // shared clock.
    clock.advance(900);
    EXPECT_FALSE(has(next.taken(), "open presets"));
    EXPECT_TRUE(has(next.taken(), "open whatsnew"));
    EXPECT_FALSE(has(next.taken(), "open whatsnew forced"));
    EXPECT_EQ(next.stored.whatsNewSeen, "2026-11-23.1");
}

// Windows whose views the page does not hold are passed over without a word: the new desktop
// gets no empty pane, the offer stays for a build that has the view, and the tour comes.
TEST(Start, TheFirstRunPassesOverWindowsWhoseViewsAreNotBuilt) {
    base::ManualClock clock;
    FakeShell fake;
    fake.first_run = true;
    fake.unbuilt_views = {"presets", "looks"};
    account::Profile p;
    p.showLogin = false;
    fake.profile = p;
    ASSERT_TRUE(start_shell(fake.ops()).ok());
    // The tour first looks at 3000 ms, and its card follows 600 ms after a look that finds nothing
    // in the way.
    clock.advance(3000 + 600);
    const auto steps = fake.taken();
    // "save profile" has to be absent too, because saving would record the looks window as shown
    // and use up an offer the user never saw.
    for (const char* absent : {"open presets", "open looks", "save profile"})
        EXPECT_EQ(std::find(steps.begin(), steps.end(), absent), steps.end()) << absent;
    EXPECT_FALSE(fake.profile->looksShown);
    EXPECT_EQ(fake.stored.whatsNewSeen, "2026-11-23.1");
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "open tour"), 1);
}

TEST(Start, TheLooksWindowIsOfferedOnceToALocalProfile) {
    struct Case {
        std::optional<account::Profile> profile;
        bool opened;
    };
    auto profile = [](bool looks_shown) {
        account::Profile p;
        p.showLogin = false;
        p.looksShown = looks_shown;
        return p;
    };
    // Only a profile that exists and has not been shown the window gets the offer. With no profile
    // there is nowhere to record it, and with the flag set it has been made before.
    const Case cases[] = {
        {std::nullopt, false},
        {profile(true), false},
        {profile(false), true},
    };
    for (const auto& c : cases) {
        base::ManualClock clock;
        FakeShell fake;
        fake.profile = c.profile;
        ASSERT_TRUE(start_shell(fake.ops()).ok());
        auto steps = fake.taken();
        // Counts the openings and does not just search for one, so offering the window twice would
        // also fail.
        EXPECT_EQ(std::count(steps.begin(), steps.end(), "open looks"), c.opened ? 1 : 0);
        if (c.opened) {
            EXPECT_TRUE(fake.profile->looksShown);
        }
    }
}

TEST(Start, TheTourWaitsForTheFirstRunWindowsAndGameMode) {
    base::ManualClock clock;
    FakeShell fake;
    // Either of these windows holds the tour back. They are taken away one at a time below to show
    // that each is enough by itself.
    fake.open_windows = {"presets", "login"};
    ASSERT_TRUE(start_shell(fake.ops()).ok());
    auto tours = [&] {
        auto steps = fake.taken();
        return std::count(steps.begin(), steps.end(), "open tour");
    };
    // Replaces the list under the fake's lock, which window_shown also takes.
    auto set_windows = [&](std::vector<std::string> w) {
        std::lock_guard g(fake.lock);
        fake.open_windows = std::move(w);
    };
    // The first look is at 3000 ms and the next ones follow every 1500 ms: 4500 still finds the
    // login, 6000 finds game mode, and 7500 finds the way free. The card then opens at 8100.
    clock.advance(3000);
    EXPECT_EQ(tours(), 0);
    set_windows({"login"});
    clock.advance(1500);
    EXPECT_EQ(tours(), 0);
    set_windows({});
    fake.game_mode = true;
    clock.advance(1500);
    EXPECT_EQ(tours(), 0);
    fake.game_mode = false;
    clock.advance(1500);  // free now; the card follows 0.6 s later
    EXPECT_EQ(tours(), 0);
    clock.advance(599);
    EXPECT_EQ(tours(), 0);
    clock.advance(1);
    EXPECT_EQ(tours(), 1);
    // A full minute more brings no second card, so the looking ends once the tour has opened.
    clock.advance(60'000);
    EXPECT_EQ(tours(), 1);
}

TEST(Start, TheTourIsNotStartedOrEndsOnceTheTutorialIsDone) {
    base::ManualClock clock;
    FakeShell done;
    done.stored.tutorialDone = true;
    ASSERT_TRUE(start_shell(done.ops()).ok());
    auto steps = done.taken();
    // With the tutorial already done, not even the first timer is set.
    EXPECT_EQ(std::find(steps.begin(), steps.end(), "after 3000"), steps.end());

    FakeShell waiting;
    waiting.open_windows = {"looks"};
    ASSERT_TRUE(start_shell(waiting.ops()).ok());
    clock.advance(3000);
    {
        // The tutorial is finished elsewhere while the tour is waiting, and the blocking window
        // goes away in the same locked step. Only the stored flag can keep the card from opening
        // now.
        std::lock_guard g(waiting.lock);
        waiting.stored.tutorialDone = true;
        waiting.open_windows.clear();
    }
    clock.advance(10'000);
    steps = waiting.taken();
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "open tour"), 0);
    // No timer may be left over: the waiting has to end when it finds the tutorial done and not
    // keep checking for the rest of the session.
    EXPECT_EQ(clock.pending(), 0u);
}

TEST(Start, TheLiveWallpaperAndWidgetsComeBackAfterADelay) {
    base::ManualClock clock;
    FakeShell fake;
    fake.stored.wallpaper.livePath = "C:\\Videos\\rain.mp4";
    auto ops = fake.ops();
    ASSERT_TRUE(start_shell(ops).ok());
    clock.advance(900);
    auto steps = fake.taken();
    auto live = std::find(steps.begin(), steps.end(), "open livewall");
    ASSERT_NE(live, steps.end());
    // The widget windows follow directly after the live wallpaper, within the same delayed step.
    EXPECT_EQ(*(live + 1), "sync widgets");
}

// A bar that cannot be opened leaves the user with the Windows taskbar and the login window,
// and a later try really starts.
TEST(Start, AFailedBarGivesTheTaskbarBackAndLetsALaterStartRun) {
    win::sim::TestRoot root;
    base::ManualClock clock;
    shell::settings::start_fresh_settings_store();
    auto stored = shell::settings::load_settings();
    stored.bar.enabled = true;
    stored.bar.hideTaskbar = true;
    // The real hide function reads the stored settings, so the values are written to the file and
    // not just to the fake.
    stored.bar.bottomEdge = "none";
    ASSERT_TRUE(shell::settings::write_settings_file(stored).ok());
    // Taken before anything is hidden, so the test can check that the failed start puts back the
    // state it found.
    const uint32_t before = win::sim::app_bar_state();

    FakeShell fake;
    fake.bar_result = base::err("The bar window could not be made.");
    // Mixes the fake with real code: settings and both taskbar operations act on the store and the
    // simulated desktop, while their calls are still noted for the order check. The questions, the
    // bar and the threads stay faked.
    auto ops = fake.ops();
    ops.load_settings = shell::settings::load_settings;
    ops.hide_windows_taskbar = [&] {
        fake.note("hide taskbar");
        hide_windows_taskbar();
        EXPECT_TRUE(win::sim::taskbar_hidden());
    };
    ops.give_taskbar_back = [&] {
        fake.note("give taskbar back");
        give_taskbar_back();
    };
    auto r = login_done(ops);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "The bar window could not be made.");
    // The list ends with the taskbar given back. There is no "close login", so the user keeps a
    // window to try again from, and no thread was started that would have to be stopped.
    EXPECT_EQ(without_logs(fake.taken()),
              (std::vector<std::string>{"session?", "pin?", "terms?", "hide taskbar", "open bar",
                                        "give taskbar back"}));
    // The flag has to be cleared again after the failure. If it stayed set, the next attempt would
    // take the shell for running and succeed without doing anything.
    EXPECT_FALSE(fake.started.load());
    EXPECT_FALSE(win::sim::taskbar_hidden());
    EXPECT_EQ(win::sim::app_bar_state(), before);
    auto rec = current_session();
    ASSERT_TRUE(rec.has_value());
    // The session record has to be cleared along with the taskbar, or later code that trusts it
    // would still take the taskbar for hidden by the shell.
    EXPECT_FALSE(rec->taskbar_hidden);
    EXPECT_FALSE(rec->prev_taskbar_state.has_value());

    fake.steps.clear();
    fake.bar_result = {};
    ASSERT_TRUE(login_done(ops).ok());
    auto steps = fake.taken();
    EXPECT_TRUE(fake.started.load());
    EXPECT_NE(std::find(steps.begin(), steps.end(), "thread vyre-stats"), steps.end());
    EXPECT_EQ(steps.back(), "close login");
    EXPECT_TRUE(win::sim::taskbar_hidden());
    // The second start succeeded and left the simulated taskbar hidden, so it is restored before
    // the test ends.
    restore_shell();
}
