// The fatal-fault path against the real watchdog: a fault that strikes with every lock of the
// record held still ends the process, and the watchdog of the program puts the desktop back.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

#include "base/file.h"
#include "base/threads.h"
#include "shell/core/lifecycle.h"
#include "shell/platform/platform.h"
#include "shell/session/shell.h"
#include "win/processes.h"
#include "win/sim/sim.h"
#include "win/windows.h"

using namespace shell::core;

namespace {

// Armed in a child, the atomic writer's flush faults on the thread that calls it: that thread
// holds the session lock and the writer's lock then.
std::atomic<bool> g_fault_in_flush{false};

}  // namespace

extern "C" int fsync(int fd) {
    if (g_fault_in_flush.load()) {
        ::raise(SIGSEGV);
    }
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

extern "C" int fdatasync(int fd) {
    if (g_fault_in_flush.load()) {
        ::raise(SIGSEGV);
    }
    return static_cast<int>(::syscall(SYS_fdatasync, fd));
}

namespace {

using namespace std::chrono_literals;

// Generous ceilings: these wait for other processes, never measure them.
constexpr auto k_ceiling = 60s;

template <class F>
bool eventually(F done) {
    const auto end = std::chrono::steady_clock::now() + k_ceiling;
    while (std::chrono::steady_clock::now() < end) {
        if (done())
            return true;
        std::this_thread::sleep_for(20ms);
    }
    return done();
}

// The child's end: its wait status, or none when it was still running at the ceiling.
std::optional<int> ended(pid_t child) {
    int status = 0;
    bool gone = eventually([&] { return ::waitpid(child, &status, WNOHANG) == child; });
    if (!gone) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        return std::nullopt;
    }
    return status;
}

void hide_taskbar() {
    for (auto h : win::taskbar_windows())
        win::show_window(h, win::k_sw_hide);
}

std::string log_text() {
    auto text = base::read_file(shell::platform::log_file_path());
    return text ? *text : std::string();
}

// Never reached: the stack ends first.
volatile int g_deepest = -1;

int recurse(int depth) {
    if (depth == g_deepest)
        return 0;
    volatile char room[512];
    room[0] = static_cast<char>(depth);
    return recurse(depth + 1) + room[0];
}

}  // namespace

TEST(FatalFault, HoldingTheRecordsLocksEndsTheProcessAndTheWatchdogRestores) {
    win::sim::TestRoot root;
    hide_taskbar();
    ASSERT_TRUE(std::filesystem::exists(VYRESHELL_EXE)) << VYRESHELL_EXE;

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        install_crash_hook();
        update_session([](Session& s) {
            s.pid = win::current_pid();
            s.clean_exit = false;
            s.taskbar_hidden = true;
        });
        if (!start_watchdog(win::current_pid(), std::string(VYRESHELL_EXE)))
            ::_exit(3);
        std::thread([] {
            g_fault_in_flush = true;
            update_session([](Session& s) { s.display_temp = true; });
        }).join();
        ::_exit(4);
    }
    auto status = ended(child);
    ASSERT_TRUE(status.has_value()) << "the faulting process did not end";
    ASSERT_TRUE(WIFSIGNALED(*status)) << "exit code " << WEXITSTATUS(*status);
    EXPECT_EQ(WTERMSIG(*status), SIGSEGV);

    EXPECT_TRUE(eventually([] { return !win::sim::taskbar_hidden(); }))
        << "the watchdog did not show the taskbar";
    EXPECT_TRUE(eventually([] {
        auto rec = load_session();
        return rec && rec->clean_exit;
    }));
    auto rec = load_session();
    ASSERT_TRUE(rec.has_value());
    EXPECT_EQ(rec->pid, static_cast<uint32_t>(child));
    EXPECT_FALSE(rec->display_temp);  // the write that faulted never landed
    EXPECT_NE(
        log_text().find("[crash] panicked at <signal>:0:0: \xE2\x8F\x8E Segmentation fault\n"),
        std::string::npos)
        << log_text();
}

// True when a watchdog process for pid holds a handle it waits on (a pidfd on this platform).
static bool watchdog_holds(pid_t pid) {
    const std::string wanted = std::string("--watchdog") + '\0' + std::to_string(pid) + '\0';
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        auto cmdline = base::read_file(entry.path() / "cmdline");
        if (!cmdline || cmdline->find(wanted) == std::string::npos)
            continue;
        std::error_code fd_ec;
        for (const auto& fd : std::filesystem::directory_iterator(entry.path() / "fd", fd_ec)) {
            std::error_code link_ec;
            if (std::filesystem::read_symlink(fd.path(), link_ec).string().find("pidfd") !=
                std::string::npos)
                return true;
        }
    }
    return false;
}

// The start that lets the login window paint first: the watchdog it begins off the main thread
// watches once watchdog_started says so (asked twice, begun twice), and a process that began none
// is told so at once.
TEST(Watchdog, StartedInTheBackgroundWatchesOnceItSaysSo) {
    win::sim::TestRoot root;
    EXPECT_FALSE(watchdog_started());
    hide_taskbar();
    ASSERT_TRUE(std::filesystem::exists(VYRESHELL_EXE)) << VYRESHELL_EXE;

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        update_session([](Session& s) {
            s.pid = win::current_pid();
            s.clean_exit = false;
            s.taskbar_hidden = true;
        });
        start_watchdog_in_background(win::current_pid(), std::string(VYRESHELL_EXE));
        start_watchdog_in_background(win::current_pid(), std::string(VYRESHELL_EXE));
        if (!watchdog_started() || !watchdog_started())
            ::_exit(3);
        ::_exit(watchdog_holds(::getpid()) ? 0 : 4);
    }
    auto status = ended(child);
    ASSERT_TRUE(status.has_value()) << "the process did not end";
    ASSERT_TRUE(WIFEXITED(*status));
    ASSERT_EQ(WEXITSTATUS(*status), 0) << "3: the watchdog did not say it watches; 4: it said so "
                                          "before it waited on the process";

    EXPECT_TRUE(eventually([] { return !win::sim::taskbar_hidden(); }))
        << "the watchdog did not show the taskbar";
    EXPECT_TRUE(eventually([] {
        auto rec = load_session();
        return rec && rec->clean_exit;
    }));
}

// On whichever thread of ours the stack runs out: each has a stack of its own for the handler.
TEST(FatalFault, AStackOverflowOnAnyThreadStillLeavesItsLineAndEndsTheProcess) {
    struct Case {
        const char* thread;
        std::function<void()> overflow;
    };
    const auto on_thread = [](std::function<void(base::Task)> start) {
        return [start] {
            start([] { recurse(0); });
            for (;;)
                ::pause();
        };
    };
    const std::vector<Case> cases = {
        {"main", [] { recurse(0); }},
        {"worker pool", on_thread([](base::Task t) { base::spawn(std::move(t)); })},
        {"blocking pool", on_thread([](base::Task t) { base::spawn_blocking(std::move(t)); })},
        {"timer service", on_thread([](base::Task t) { base::run_after(0, std::move(t)); })},
        {"named thread",
         on_thread([](base::Task t) { base::start_thread(std::move(t), "vyre-test").detach(); })},
    };
    for (const auto& c : cases) {
        win::sim::TestRoot root;
        EXPECT_EXIT(
            {
                install_crash_hook();
                c.overflow();
            },
            ::testing::KilledBySignal(SIGSEGV), "")
            << c.thread;
        auto text = log_text();
        EXPECT_NE(text.find("[crash] panicked at <signal>:0:0: \xE2\x8F\x8E Segmentation fault"),
                  std::string::npos)
            << c.thread << ": " << text;
        // The line carries the time of the fault, not the placeholder it was made with.
        EXPECT_EQ(text.find("1970-01-01"), std::string::npos) << text;
    }
}

TEST(FatalFault, AfterTheLogIsRotatedTheLineGoesToTheNewFile) {
    win::sim::TestRoot root;
    EXPECT_EXIT(
        {
            install_crash_hook();
            std::filesystem::create_directories(shell::platform::logs_dir());
            {
                std::ofstream big(shell::platform::log_file_path(), std::ios::app);
                big << std::string(600000, 'x');
            }
            shell::platform::write_log("test", "after the rotation");
            ::raise(SIGBUS);
        },
        ::testing::KilledBySignal(SIGBUS), "");
    auto text = log_text();
    EXPECT_NE(text.find("[test] after the rotation"), std::string::npos) << text.size();
    EXPECT_NE(text.find("[crash] panicked at <signal>:0:0: \xE2\x8F\x8E Bus error"),
              std::string::npos)
        << text.substr(0, 200);
}
