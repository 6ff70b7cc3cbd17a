#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "base/file.h"
#include "setup/probes.h"
#include "setup/tests/support.h"
#include "setup/worker.h"
#include "win/files.h"
#include "win/processes.h"
#include "win/registry.h"
#include "win/shell.h"
#include "win/sim/programs.h"
#include "win/sim/sim.h"

namespace fs = std::filesystem;
using namespace setup;
using namespace std::chrono_literals;

namespace {

// The worker's clock in a test: it moves only when the worker pauses, by exactly the pause asked
// for. A pause lets real processes run for a moment and, where a test says so, waits for what
// one of them must have done by then (with a generous ceiling).
struct ManualClock {
    // Begins at zero, and the tests compare only differences.
    std::chrono::steady_clock::time_point now{};
    // Empty unless a test sets it, and then it stays set for later installs too. The tests
    // therefore set it after their first install.
    std::function<void()> before_moving;
    // Both functions hold a pointer to this object, so it must stay where it is for as long as a
    // worker uses the clock.
    WorkerClock clock() {
        return {[this] { return now; },
                [this](std::chrono::milliseconds d) {
                    std::this_thread::sleep_for(1ms);
                    if (before_moving) {
                        // Called before the time moves, so the worker can't see the pause as over
                        // until the hook has returned.
                        before_moving();
                    }
                    now += d;
                }};
    }
};

bool log_has(const std::string& line) {
    auto log = test::fake_shell_log();
    return std::find(log.begin(), log.end(), line) != log.end();
}

// Waits for a real process's effect; the ceiling only stops a broken test.
bool eventually(const std::function<bool()>& done) {
    // At most 1000 pauses of 10 ms, about 10 s. The condition is asked once more after the loop,
    // so it must bear being called repeatedly.
    for (int i = 0; i < 1000 && !done(); ++i) {
        std::this_thread::sleep_for(10ms);
    }
    return done();
}

class Worker : public ::testing::Test {
  protected:
    win::sim::TestRoot root;
    std::vector<Step> steps;
    std::string package = test::standin_package();
    ManualClock time;

    // The package comes in as a view, so its bytes must live until the install has ended. A
    // temporary made inside the call to install_worker_with does, since it lasts to the end of the
    // full expression.
    WorkerRun run_with(std::string_view pkg, SetupArgs args = {}) {
        WorkerRun r;
        r.args = args;
        r.package = pkg;
        r.clock = time.clock();
        // The installer is a real program, polled with a real pause of a moment: it gets a
        // ceiling no busy machine reaches.
        r.times.installer_limit = std::chrono::hours(10);
        // Fills both lists together: the same index means the same step in each, and first()
        // relies on it.
        r.emit = [this](const Step& s) {
            steps.push_back(s);
            step_times.push_back(time.now);
        };
        return r;
    }
    std::vector<std::chrono::steady_clock::time_point> step_times;
    // For use between two installs; otherwise first() would find the earlier install's step and
    // its time.
    void forget_steps() {
        steps.clear();
        step_times.clear();
    }
    // When the worker first sent that step.
    std::chrono::steady_clock::time_point first(const std::string& step) const {
        // The copy step is sent many times with rising percentages, and its first time marks the
        // end of all closing and waiting. A step that was not sent gives the zero time.
        for (size_t i = 0; i < steps.size(); ++i) {
            if (steps[i].step == step) {
                return step_times[i];
            }
        }
        return {};
    }
    base::Status install(SetupArgs args = {}) {
        return install_worker_with(run_with(package, args));
    }
    // The worker runs inside this process, so the name carries the test's own pid: with pid 4242
    // it is vyreshell-0.3.20-4242.exe. The version in it is the same for script packages.
    std::string temp_name() const {
        return "vyreshell-0.3.20-" + std::to_string(win::current_pid()) + ".exe";
    }
};

}  // namespace

TEST_F(Worker, FreshInstallReportsEveryStepAndLeavesTheShellInstalled) {
    ASSERT_FALSE(package.empty());
    auto done = install();
    ASSERT_TRUE(done) << done.error();

    // Prepare, unpacking, installing, finish and done. The number of progress steps between the
    // third and the last two is left open, because the installer is a real program and takes as
    // long as it takes.
    ASSERT_GE(steps.size(), 5u);
    EXPECT_EQ(steps[0].step, "prepare");
    EXPECT_EQ(steps[0].pct, 4);
    EXPECT_EQ(steps[1].step, "copy");
    EXPECT_EQ(steps[1].pct, 14);
    EXPECT_EQ(steps[1].text, "Unpacking\u2026");
    EXPECT_EQ(steps[2].pct, 20);
    EXPECT_EQ(steps[2].text, "Installing Vyreshell 0.3.20\u2026");
    // Covers just those progress steps: with seven steps it checks indexes 3 and 4, with five
    // none. Adding 2 on the left avoids an unsigned subtraction.
    for (size_t i = 3; i + 2 < steps.size(); ++i) {
        EXPECT_EQ(steps[i].step, "copy");
        EXPECT_GE(steps[i].pct, 20);
        EXPECT_LT(steps[i].pct, 90);
    }
    EXPECT_EQ(steps[steps.size() - 2].step, "finish");
    EXPECT_EQ(steps[steps.size() - 2].pct, 94);
    EXPECT_EQ(steps.back().step, "done");
    EXPECT_EQ(steps.back().pct, 100);

    auto version = win::reg_get_value(win::RegRoot::current_user, setup::test::k_uninstall_key,
                                      "DisplayVersion", win::k_rrf_rt_reg_sz);
    ASSERT_TRUE(version);
    EXPECT_EQ(version->text, "0.3.20");
    EXPECT_EQ(shell_exe_path(), test::default_install_dir() / "vyreshell.exe");
    EXPECT_TRUE(win::file_exists(shell_exe_path()));
    EXPECT_FALSE(fs::exists(*win::temp_path() / temp_name()));
    EXPECT_EQ(test::launched_args(temp_name()), std::vector<std::string>{"/S"});
}

TEST_F(Worker, FailureTextsEachSayWhatToDo) {
    // Before runs in the case's fresh root, just ahead of the install. Temp_stays tells whether
    // the unpacked installer is still on disk afterwards: it is when its start failed or its end
    // was not seen, and it is not when it had ended or could not be written at all.
    struct Case {
        const char* what;
        std::string package;
        std::function<void()> before;
        std::string text;
        bool temp_stays;
    } cases[] = {
        {"exit code", test::script_package("exit 2"), [] {},
         "The installer stopped with code 2. Try again, or use the classic installer.", false},
        {"crash code", test::script_package("kill -9 $$"), [] {},
         "The installer stopped with code -1073741510. Try again, or use the classic installer.",
         false},
        {"time-out", test::script_package("exec sleep 30"), [] {},
         "The installer took too long and was stopped. Try again.", true},
        {"version not found", test::script_package("exit 0"), [] {},
         "Vyreshell didn't end up installed. Try again, or use the classic installer.", false},
        {"unpack", package, [] { fs::remove_all(*win::temp_path()); },
         "Couldn't unpack the installer: No such file or directory (os error 2). Try again, or use "
         "the classic installer.",
         false},
        {"start", package,
         [this] {
             // The failure is tied to the upper-case name of the unpacked installer, as in
             // CreateProcessW:VYRESHELL-0.3.20-4242.EXE, so it is aimed at that one start.
             win::sim::fail_call(
                 "CreateProcessW:" +
                     [&] {
                         std::string n = temp_name();
                         // The cast to unsigned char is needed because toupper is undefined for
                         // negative values other than EOF.
                         for (auto& c : n)
                             c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                         return n;
                     }(),
                 5);
         },
         "Couldn't start the installer: Access is denied. (os error 5). Try again, or use the "
         "classic "
         "installer.",
         true},
        {"state query", test::script_package("sleep 2"),
         [] { win::sim::fail_call("GetExitCodeProcess", 6); },
         "The handle is invalid. (os error 6). Try again, or use the classic installer.", true},
    };
    for (auto& c : cases) {
        // The temp name is the same in every case, and some cases leave the file behind, so each
        // gets a root of its own.
        win::sim::TestRoot fresh;
        forget_steps();
        c.before();
        auto run = run_with(c.package);
        if (c.text.starts_with("The installer took too long")) {
            // The time-out counts the installer's polls on the test's clock, not the machine's
            // speed: six polls 200 ms apart pass one second.
            run.times.installer_limit = 1000ms;
        }
        auto done = install_worker_with(run);
        ASSERT_FALSE(done) << c.what;
        EXPECT_EQ(done.error(), c.text) << c.what;
        EXPECT_EQ(fs::exists(*win::temp_path() / temp_name()), c.temp_stays) << c.what;
        EXPECT_NE(steps.back().step, "done") << c.what;
    }
}

TEST_F(Worker, CrashCodesAreSignedAndProgressStaysBelowNinety) {
    // The points fit 20 + 70 × (1 − e^(−t/9)): at 9 that is 20 + 70 × 0.632 = 64.25, at 30 it is
    // 20 + 70 × 0.964 = 87.5. The bar keeps moving but stays short of the 94 of the finish step.
    EXPECT_FLOAT_EQ(installer_progress(0), 20);
    EXPECT_NEAR(installer_progress(9), 64.25, 0.05);
    EXPECT_NEAR(installer_progress(30), 87.5, 0.05);
    // For a huge argument the rest is too small for a float and the result may round to 90 itself,
    // hence the limit just above it.
    EXPECT_LT(installer_progress(1e6), 90.0001);
    // 3221225477 is beyond the signed 32-bit range, so 4294967296 is taken off: −1073741819.
    EXPECT_EQ(std::to_string(static_cast<int32_t>(3221225477u)), "-1073741819");
}

TEST_F(Worker, VerificationPassesOnEitherVersionSourceButNeverWithoutTheProgram) {
    ASSERT_TRUE(install());
    // The registry says otherwise; the program's own version still counts.
    win::reg_set_value(win::RegRoot::current_user, setup::test::k_uninstall_key, "DisplayVersion",
                       win::RegValue::sz("0.3.19"));
    // The script installs nothing and only reports success, so the check afterwards judges what
    // the first install left there.
    auto again = install_worker_with(run_with(test::script_package("exit 0")));
    EXPECT_TRUE(again) << again.error();

    // Now the other way round: the registry names the right version but the program is gone, and
    // that must fail.
    win::delete_file(shell_exe_path());
    win::reg_set_value(win::RegRoot::current_user, setup::test::k_uninstall_key, "DisplayVersion",
                       win::RegValue::sz("0.3.20"));
    EXPECT_FALSE(install_worker_with(run_with(test::script_package("exit 0"))));
}

TEST_F(Worker, RunningShellIsAskedToQuitAndGivenTime) {
    ASSERT_TRUE(install());
    ASSERT_NE(test::start_installed_shell(), 0u);
    forget_steps();
    // The shell ends by itself once asked: the grace does not run out before it has.
    time.before_moving = [] {
        eventually([] { return !process_running("IMAGENAME eq vyreshell.exe"); });
    };
    // The first install has already moved the clock, so waits are measured from here and not from
    // zero.
    const auto began = time.now;
    auto done = install();
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(steps[1].text, "Closing Vyreshell\u2026");
    auto log = test::fake_shell_log();
    // The start line comes from the helper above. No --restore-shell follows, because a shell that
    // closed by itself needs none.
    EXPECT_EQ(log, (std::vector<std::string>{"start", "--quit"}));
    EXPECT_TRUE(test::launched_args("taskkill").empty());
    EXPECT_LT(first("copy") - began, 15s);
}

TEST_F(Worker, ShellIgnoringQuitIsEndedAfterTheGraceAndRestored) {
    ASSERT_TRUE(install());
    ASSERT_NE(test::start_installed_shell(true), 0u);
    // The quit request is a real process, while the grace runs on the manual clock. Holding each
    // pause until the request is in the log keeps the 15 s from running out before the shell has
    // even been asked; after that the hook returns at once.
    time.before_moving = [] { eventually([] { return log_has("--quit"); }); };
    forget_steps();
    const auto began = time.now;
    // The launch record also holds the first install's calls, so only the difference counts.
    const auto tasklist_before = test::launched_args("tasklist").size();
    auto done = install();
    ASSERT_TRUE(done) << done.error();
    // Polled every 300 ms until the 15 s grace had passed, then ended by force.
    EXPECT_GE(first("copy") - began, 15s);
    // 15 s in steps of 300 ms are 50 pauses, and with a check at both ends 51 checks.
    EXPECT_GE(test::launched_args("tasklist").size() - tasklist_before, 51u);
    EXPECT_EQ(test::fake_shell_log(),
              (std::vector<std::string>{"start", "--quit", "--restore-shell"}));
    EXPECT_EQ(test::launched_args("taskkill"),
              std::vector<std::string>{"/IM vyreshell.exe /F /FI SESSION eq 1"});
    EXPECT_TRUE(test::wait_until_no_shell());
}

TEST_F(Worker, ARestoreThatNeverEndsHoldsTheInstallOnlyForItsLimit) {
    ASSERT_TRUE(install());
    ASSERT_NE(test::start_installed_shell(true), 0u);
    std::ofstream(root.path() / "fake-shell.hang") << "1";
    time.before_moving = [] { eventually([] { return log_has("--quit"); }); };
    forget_steps();
    const auto began = time.now;
    auto done = install();
    ASSERT_TRUE(done) << done.error();
    // The restore is a real process and may log late, so wait for its line before comparing the
    // whole log.
    EXPECT_TRUE(eventually([] { return log_has("--restore-shell"); }));
    EXPECT_EQ(test::fake_shell_log(),
              (std::vector<std::string>{"start", "--quit", "--restore-shell"}));
    // The 15 s grace, then the restore's 30 s, and the install went on.
    EXPECT_GE(first("copy") - began, 45s);
    // 5 s above the sum of both limits: a further wait of that length before the copy step would
    // fail here.
    EXPECT_LT(first("copy") - began, 50s);
}

TEST_F(Worker, OldOrUnreadableVersionIsEndedAtOnceWithoutQuit) {
    for (const char* version : {"0.2", "0.1.9", ""}) {
        // A new root for each version, so the log compared below holds the lines of this round
        // only.
        win::sim::TestRoot fresh;
        package = test::standin_package(version);
        // install() takes the package member, so this one puts the old version in place. The
        // member is then set back, and the second install meets that old shell running.
        ASSERT_TRUE(install());
        package = test::standin_package();
        ASSERT_NE(test::start_installed_shell(), 0u);
        ASSERT_TRUE(install()) << version;
        // The start is followed directly by the restore: an exact comparison, so a --quit line in
        // between would fail it.
        EXPECT_EQ(test::fake_shell_log(), (std::vector<std::string>{"start", "--restore-shell"}))
            << version;
    }
}

TEST_F(Worker, AnotherUsersShellIsNeitherWaitedForNorKilled) {
    auto other =
        win::sim::start_process("C:\\Users\\other\\AppData\\Local\\Vyreshell\\vyreshell.exe");
    win::sim::set_process_owner(other, "VYRE-PC\\other", 2);
    ASSERT_TRUE(install());
    EXPECT_TRUE(test::launched_args("taskkill").empty());
    auto all = win::sim::process_table();
    // An install that succeeds is not enough; the other user's process must still be in the table
    // afterwards.
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [&](const auto& r) { return r.pid == other; }));
}

TEST_F(Worker, WaitForAnEndedProcessChecksOnceAndAStuckOneCostsTheLimit) {
    // Counts the tasklist calls for one pid. The space after the number matters: without it a
    // search for 41 would also count calls for 419.
    auto pid_checks = [](uint32_t pid) {
        int n = 0;
        for (const auto& a : test::launched_args("tasklist")) {
            n += a.starts_with("/FI PID eq " + std::to_string(pid) + " ");
        }
        return n;
    };
    SetupArgs args;
    args.wait_pid = 4194305;  // beyond any pid Linux hands out
    auto began = time.now;
    ASSERT_TRUE(install(args));
    EXPECT_EQ(steps[1].text, "Waiting for Vyreshell to close\u2026");
    EXPECT_EQ(pid_checks(4194305), 1);

    // This test process never ends while it waits, so the wait runs to its 30 s: a check at
    // 0 s and every 300 ms after, the last at 29.7 s.
    win::sim::TestRoot fresh;
    forget_steps();
    args.wait_pid = win::current_pid();
    began = time.now;
    // Running out of time is not an error here: the install goes on and must succeed.
    ASSERT_TRUE(install(args));
    EXPECT_EQ(pid_checks(win::current_pid()), 100);
    // Can be exact because the clock moves only by the pauses: 100 × 300 ms. Any other pause
    // before the copy step would show up here.
    EXPECT_EQ(first("copy") - began, 30s);
}
