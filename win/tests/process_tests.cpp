// Processes: the stand-in's own and emulated ones, our programs started for real, what a started
// program inherits and which processes the machine may end.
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
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "base/file.h"
#include "base/json.h"
#include "win/error.h"
#include "win/processes.h"
#include "win/programs.h"
#include "win/registry.h"
#include "win/shell.h"
#include "win/sim/sim.h"
#include "win/tests/held_descriptors.h"

namespace {

using base::Json;
namespace fs = std::filesystem;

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
    EXPECT_FALSE(win::query_full_image_name(*self, units));
    EXPECT_EQ(win::last_error(), win::k_error_insufficient_buffer);
    EXPECT_TRUE(win::query_full_image_name(*self, units + 1));
    EXPECT_EQ(win::get_exit_code(*self), win::k_still_active);

    auto no_query = win::open_process(win::current_pid(), win::k_synchronize);
    ASSERT_TRUE(no_query);
    EXPECT_FALSE(win::query_full_image_name(*no_query, 1024));
    EXPECT_EQ(win::last_error(), win::k_error_access_denied);
    EXPECT_FALSE(win::open_process(0, win::k_process_query_limited_information));
    EXPECT_EQ(win::last_error(), win::k_error_invalid_parameter);

    EXPECT_EQ(win::current_package_full_name_length(), win::k_appmodel_error_no_package);
    win::sim::set_package("Vyre.Shell_1.0.0.0_x64__abc");
    EXPECT_EQ(win::current_package_full_name_length(), win::k_error_insufficient_buffer);
}

TEST(Processes, EmulatedWindowsProcessesStartAndEnd) {
    win::sim::TestRoot root;
    auto snapshot = win::process_snapshot();
    ASSERT_TRUE(snapshot);
    auto explorer = std::find_if(snapshot->begin(), snapshot->end(),
                                 [](const auto& e) { return e.exe_name == "explorer.exe"; });
    ASSERT_NE(explorer, snapshot->end());
    EXPECT_GT(explorer->pid, 4194304u);
    auto mine = std::find_if(snapshot->begin(), snapshot->end(),
                             [](const auto& e) { return e.pid == win::current_pid(); });
    ASSERT_NE(mine, snapshot->end());
    EXPECT_EQ(mine->parent_pid, static_cast<uint32_t>(::getppid()));

    auto p = win::open_process(explorer->pid, win::k_process_query_limited_information);
    ASSERT_TRUE(p);
    EXPECT_EQ(win::query_full_image_name(*p, 512), "C:\\Windows\\explorer.exe");
    EXPECT_EQ(win::get_exit_code(*p), win::k_still_active);
    win::sim::end_process(explorer->pid, 1);
    EXPECT_EQ(win::get_exit_code(*p), 1u);
    EXPECT_FALSE(win::open_process(explorer->pid, win::k_process_query_limited_information));

    auto started = win::sim::start_process("C:\\Windows\\System32\\notepad.exe", 5000200);
    auto ids = win::enum_processes(4096);
    ASSERT_TRUE(ids);
    EXPECT_NE(std::find(ids->begin(), ids->end(), started), ids->end());
    EXPECT_EQ(win::enum_processes(3)->size(), 3u);

    auto winlogon = std::find_if(snapshot->begin(), snapshot->end(),
                                 [](const auto& e) { return e.exe_name == "winlogon.exe"; });
    ASSERT_NE(winlogon, snapshot->end());
    EXPECT_FALSE(win::open_process(winlogon->pid, win::k_process_query_limited_information));
    EXPECT_EQ(win::last_error(), win::k_error_access_denied);
}

TEST(Processes, OurProgramsReallyStartAndShowTheirExeName) {
    win::sim::TestRoot root;
    auto bin = root.path() / "bin";
    fs::create_directories(bin);
    fs::copy_file("/bin/sleep", bin / "vyreshell");
    std::string windows_exe = win::sim::windows_path(bin / "vyreshell") + ".exe";
    EXPECT_EQ(windows_exe.rfind("C:\\bin\\vyreshell.exe", 0), 0u);

    win::sim::fail_call("CreateProcessW.breakaway", win::k_error_access_denied);
    auto refused = win::create_process(windows_exe, {"30"},
                                       win::k_create_breakaway_from_job | win::k_create_no_window);
    ASSERT_FALSE(refused);
    EXPECT_EQ(win::last_error(), win::k_error_access_denied);
    auto pid = win::create_process(windows_exe, {"30"}, win::k_create_no_window);
    ASSERT_TRUE(pid) << pid.error();

    auto p = win::open_process(*pid, win::k_process_query_limited_information | win::k_synchronize);
    ASSERT_TRUE(p);
    EXPECT_EQ(win::query_full_image_name(*p, 1024), windows_exe);
    auto snapshot = win::process_snapshot();
    auto entry = std::find_if(snapshot->begin(), snapshot->end(),
                              [&](const auto& e) { return e.pid == *pid; });
    ASSERT_NE(entry, snapshot->end());
    EXPECT_EQ(entry->exe_name, "vyreshell.exe");
    EXPECT_EQ(entry->parent_pid, win::current_pid());

    ::kill(static_cast<pid_t>(*pid), SIGTERM);
    EXPECT_TRUE(win::wait_for_exit(*p));
    EXPECT_NE(win::get_exit_code(*p), std::optional<uint32_t>(win::k_still_active));

    auto launches = win::sim::launches();
    ASSERT_EQ(launches.size(), 2u);
    EXPECT_EQ(launches[0]["error"], win::k_error_access_denied);
    EXPECT_EQ(launches[1]["args"], Json::array({"30"}));
    EXPECT_EQ(launches[1]["flags"], win::k_create_no_window);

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
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::unsetenv("VYRE_SIM_ROOT");
        ::execl(program.c_str(), "vyreshell", "30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Asked once the child runs its own image rather than this test's.
    for (int i = 0; i < 500; ++i) {
        std::error_code ec;
        if (fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec).filename() ==
            "vyreshell") {
            break;
        }
        ::usleep(10'000);
    }
    auto ids = win::enum_processes(1 << 16);
    ASSERT_TRUE(ids);
    EXPECT_EQ(std::count(ids->begin(), ids->end(), static_cast<uint32_t>(pid)), 0);
    auto listed = win::run_program("tasklist", {"/FI", "IMAGENAME eq vyreshell.exe", "/NH"}, 0);
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->out.find(std::to_string(pid)), std::string::npos) << listed->out;
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

// A process that replaces its image keeps its pid: the next snapshot names the new image, even
// though one was taken while it still ran this test's.
TEST(Processes, ASnapshotFollowsAProcessThatRunsAnotherImage) {
    win::sim::TestRoot root;
    // Started through the machine, so that it is the machine's; it runs another image once told.
    const auto go = root.path() / "go";
    auto started = win::create_process(
        "/bin/sh",
        {"-c", "while [ ! -e '" + go.string() + "' ]; do sleep 0.01; done; exec sleep 30"}, 0);
    ASSERT_TRUE(started) << started.error();
    const uint32_t pid = *started;
    auto name_of = [&]() -> std::string {
        auto snapshot = win::process_snapshot();
        if (!snapshot)
            return "";
        for (const auto& e : *snapshot) {
            if (e.pid == pid)
                return e.exe_name;
        }
        return "";
    };
    const std::string before = name_of();
    EXPECT_NE(before, "sleep");
    EXPECT_FALSE(before.empty());
    ASSERT_TRUE(base::write_file_atomic(go, "x"));
    std::string after;
    for (int i = 0; i < 500 && (after = name_of()) != "sleep"; ++i)
        ::usleep(10'000);
    EXPECT_EQ(after, "sleep");
    auto p = win::open_process(pid, win::k_process_terminate | win::k_synchronize);
    ASSERT_TRUE(p);
    EXPECT_TRUE(win::terminate_process(*p, 1));
}

// A line of /proc/<pid>/status ("SigBlk", "SigIgn"), its value alone.
std::string status_field(uint32_t pid, const std::string& key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key + ":", 0) == 0) {
            return line.substr(line.find_first_not_of(" \t", key.size() + 1));
        }
    }
    return "";
}

// The pid of the first launch record that has one, waiting (bounded) for a start on another
// thread to write it.
uint32_t launched_pid() {
    for (int i = 0; i < 3000; ++i) {
        for (const auto& l : win::sim::launches()) {
            if (l.contains("pid")) {
                return l["pid"].get<uint32_t>();
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

// As a Windows process inherits no handle unless asked, a program started through the stand-in
// holds none of its starter's descriptors (here a file and a listening socket opened without
// close-on-exec, as a library might), and it blocks and ignores no signal because the thread
// that started it did.
TEST(Processes, AStartedProgramHoldsOnlyTheStandardStreamsAndBlocksNoSignal) {
    const win::testing::HeldDescriptors held_fds;
    ASSERT_TRUE(held_fds.ready());
    auto* previous_pipe = ::signal(SIGPIPE, SIG_IGN);
    struct Case {
        const char* how;
        // Starts "sleep 30" and answers its pid; the starts that keep a handle keep it in held.
        std::function<uint32_t(std::optional<win::RunningProgram>& held, std::thread& waiter)>
            start;
    };
    const std::vector<Case> cases = {
        {"CreateProcessW",
         [](auto&, auto&) { return win::create_process("/bin/sleep", {"30"}, 0).value(); }},
        {"ShellExecuteW of our own program",
         [](auto&, auto&) {
             auto bin = win::sim::root() / "bin";
             fs::create_directories(bin);
             fs::copy_file("/bin/sleep", bin / "vyrebrowser");
             EXPECT_GT(win::shell_execute("open", win::sim::windows_path(bin / "vyrebrowser"), "30",
                                          std::nullopt, win::k_sw_shownormal),
                       32);
             return launched_pid();
         }},
        {"a started program",
         [](auto& held, auto&) {
             held.emplace(win::start_program("/bin/sleep", {"30"}, 0).value());
             return held->pid();
         }},
        {"a program whose output is read",
         [](auto&, auto& waiter) {
             waiter = std::thread([] { (void)win::run_program("/bin/sleep", {"30"}, 0); });
             return launched_pid();
         }},
    };
    for (const auto& c : cases) {
        win::sim::TestRoot root;
        std::optional<win::RunningProgram> held;
        std::thread waiter;
        uint32_t pid = 0;
        // Started from a thread that blocks every signal, as the pools' threads do.
        std::thread([&] {
            sigset_t all;
            sigfillset(&all);
            ::pthread_sigmask(SIG_BLOCK, &all, nullptr);
            pid = c.start(held, waiter);
        }).join();
        ASSERT_NE(pid, 0u) << c.how;
        // Read after the program runs its own image, whose loader may have a file of its own open.
        EXPECT_EQ(held_fds.held_by(pid), std::vector<std::string>{}) << c.how;
        EXPECT_EQ(status_field(pid, "SigBlk"), "0000000000000000") << c.how;
        EXPECT_EQ(status_field(pid, "SigIgn"), "0000000000000000") << c.how;
        if (held) {
            EXPECT_TRUE(held->terminate(1)) << c.how;
        } else {
            auto p = win::open_process(pid, win::k_process_terminate | win::k_synchronize);
            ASSERT_TRUE(p) << c.how;
            EXPECT_TRUE(win::terminate_process(*p, 1)) << c.how;
            EXPECT_TRUE(win::wait_for_exit(*p)) << c.how;
        }
        if (waiter.joinable()) {
            waiter.join();
        }
    }
    ::signal(SIGPIPE, previous_pipe);
}

// The stand-in ends what runs on its machine: what its programs started and what those started
// in turn. A process of the computer it runs on (here one this test forks itself) is refused as
// Windows refuses a process it may not open for ending; taskkill, which lists only the
// machine's processes, does not find it.
TEST(Processes, OnlyWhatTheMachineStartedIsEnded) {
    win::sim::TestRoot root;
    const pid_t host = ::fork();
    ASSERT_GE(host, 0);
    if (host == 0) {
        ::execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // The host process's parent is this test, started by no one of the machine.
    auto hp = win::open_process(static_cast<uint32_t>(host), win::k_process_terminate);
    ASSERT_TRUE(hp);
    EXPECT_FALSE(win::terminate_process(*hp, 1));
    EXPECT_EQ(win::last_error(), win::k_error_access_denied);
    auto refused = win::run_program("taskkill", {"/PID", std::to_string(host), "/F"}, 0);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->exit_code, 128u) << refused->out;
    EXPECT_EQ(refused->err, "ERROR: The process \"" + std::to_string(host) + "\" not found.\r\n");
    EXPECT_EQ(::kill(host, 0), 0) << "the host process was ended";

    // A started program's own child is the machine's too. The shell stays, as a sleep, so that its
    // child keeps its parent while it is ended.
    const auto child_pid_file = root.path() / "child.pid";
    auto started = win::create_process(
        "/bin/sh", {"-c", "sleep 30 & echo $! > '" + child_pid_file.string() + "'; exec sleep 30"},
        0);
    ASSERT_TRUE(started) << started.error();
    uint32_t grandchild = 0;
    for (int i = 0; i < 3000 && grandchild == 0; ++i) {
        auto text = base::read_file(child_pid_file);
        if (text && text->ends_with("\n")) {
            grandchild = static_cast<uint32_t>(std::stoul(*text));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ASSERT_NE(grandchild, 0u);
    for (uint32_t pid : {grandchild, *started}) {
        auto p = win::open_process(pid, win::k_process_terminate | win::k_synchronize);
        ASSERT_TRUE(p) << pid;
        EXPECT_TRUE(win::terminate_process(*p, 1)) << pid;
        EXPECT_TRUE(win::wait_for_exit(*p)) << pid;
    }

    ::kill(host, SIGKILL);
    int status = 0;
    ::waitpid(host, &status, 0);
}

// Every process list of the stand-in holds the machine's processes only: this program and what
// it started through the stand-in, never what else runs on the computer (here the test's runner
// and a process this test forks itself, as a terminal or a display server would be).
TEST(Processes, TheProcessListsHoldOnlyTheMachinesProcesses) {
    win::sim::TestRoot root;
    const pid_t host = ::fork();
    ASSERT_GE(host, 0);
    if (host == 0) {
        ::execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    auto started = win::create_process("/bin/sleep", {"30"}, 0);
    ASSERT_TRUE(started) << started.error();

    using Pids = std::vector<uint32_t>;
    const std::pair<const char*, std::function<Pids()>> lists[] = {
        {"EnumProcesses", [] { return win::enum_processes(1 << 16).value_or(Pids{}); }},
        {"snapshot",
         [] {
             Pids pids;
             for (const auto& e :
                  win::process_snapshot().value_or(std::vector<win::ProcessEntry>{})) {
                 pids.push_back(e.pid);
             }
             return pids;
         }},
        {"tasklist",
         [] {
             Pids pids;
             auto listed = win::run_program("tasklist", {"/NH", "/FO", "CSV"}, 0);
             for (size_t at = 0; listed && at < listed->out.size();) {
                 // "image","pid",...
                 const size_t pid_at = listed->out.find("\",\"", at);
                 if (pid_at == std::string::npos) {
                     break;
                 }
                 pids.push_back(static_cast<uint32_t>(std::stoul(listed->out.substr(pid_at + 3))));
                 at = listed->out.find('\n', pid_at);
             }
             return pids;
         }},
    };
    const uint32_t self = win::current_pid();
    const uint32_t runner = static_cast<uint32_t>(::getppid());
    for (const auto& [name, list] : lists) {
        const Pids pids = list();
        const auto has = [&](uint32_t pid) {
            return std::find(pids.begin(), pids.end(), pid) != pids.end();
        };
        EXPECT_TRUE(has(self)) << name;
        EXPECT_TRUE(has(*started)) << name;
        EXPECT_FALSE(has(static_cast<uint32_t>(host))) << name;
        EXPECT_FALSE(has(runner)) << name;
    }

    auto p = win::open_process(*started, win::k_process_terminate | win::k_synchronize);
    ASSERT_TRUE(p);
    EXPECT_TRUE(win::terminate_process(*p, 1));
    ::kill(host, SIGKILL);
    int status = 0;
    ::waitpid(host, &status, 0);
}

// What a process of the machine starts is the machine's too, but for a process that names another
// root in its environment: that one is the other machine's, whoever started it.
TEST(Processes, AChildThatNamesAnotherRootIsNotThisMachinesThoughItsParentIs) {
    win::sim::TestRoot root;
    const auto children = root.path() / "children";
    const std::string script =
        "sleep 30 & a=$!; VYRE_SIM_ROOT=" + (root.path() / "other").string() +
        " sleep 30 & b=$!; echo \"$a $b\" > '" + children.string() + ".tmp'; mv '" +
        children.string() + ".tmp' '" + children.string() + "'; wait";
    auto started = win::create_process("/bin/sh", {"-c", script}, 0);
    ASSERT_TRUE(started) << started.error();
    pid_t ours = 0;
    pid_t theirs = 0;
    // Asked once both children run their own image, with their own environment.
    const auto runs_sleep = [](pid_t pid) {
        std::error_code ec;
        return fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec).filename() == "sleep";
    };
    for (int i = 0; i < 500 && !(ours && runs_sleep(ours) && runs_sleep(theirs)); ++i) {
        if (!ours) {
            std::ifstream in(children);
            in >> ours >> theirs;
            if (!in) {
                ours = theirs = 0;
            }
        }
        ::usleep(10'000);
    }
    ASSERT_GT(ours, 0);
    ASSERT_GT(theirs, 0);
    auto ids = win::enum_processes(1 << 16);
    ASSERT_TRUE(ids);
    const auto has = [&](pid_t pid) {
        return std::count(ids->begin(), ids->end(), static_cast<uint32_t>(pid)) == 1;
    };
    EXPECT_TRUE(has(static_cast<pid_t>(*started)));
    EXPECT_TRUE(has(ours));
    EXPECT_FALSE(has(theirs));
    ::kill(ours, SIGKILL);
    ::kill(theirs, SIGKILL);
    auto p = win::open_process(*started, win::k_process_terminate | win::k_synchronize);
    ASSERT_TRUE(p);
    EXPECT_TRUE(win::terminate_process(*p, 1));
}

// Our programs' web views run in the web engine's helper processes; Windows shows a web view's
// processes under the web view's own image name, and so does the stand-in, everywhere.
TEST(Processes, TheWebEnginesHelpersCarryTheWebViewsImageName) {
    win::sim::TestRoot root;
    auto bin = root.path() / "engine";
    fs::create_directories(bin);
    fs::copy_file("/bin/sleep", bin / "QtWebEngineProcess");
    auto proc = win::create_process_with_handle((bin / "QtWebEngineProcess").string(), {"30"}, 0);
    ASSERT_TRUE(proc) << proc.error();
    auto snapshot = win::process_snapshot();
    ASSERT_TRUE(snapshot);
    auto entry = std::find_if(snapshot->begin(), snapshot->end(),
                              [&](const auto& e) { return e.pid == proc->pid(); });
    ASSERT_NE(entry, snapshot->end());
    EXPECT_EQ(entry->exe_name, "msedgewebview2.exe");
    EXPECT_EQ(win::query_full_image_name(*proc, 1024),
              win::sim::windows_path(bin) + "\\msedgewebview2.exe");
    auto listed = win::run_program(
        "tasklist", {"/FI", "PID eq " + std::to_string(proc->pid()), "/NH", "/FO", "CSV"}, 0);
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->out.rfind("\"msedgewebview2.exe\"", 0), 0u) << listed->out;
    EXPECT_TRUE(win::terminate_process(*proc, 1));
}

}  // namespace
