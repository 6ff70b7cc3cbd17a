/*
 * Runs a program to its end and collects its output, or starts one and hands back an object that
 * can be asked for its exit code, waited for and killed. Both ways first build a launch record,
 * take a failure set for the start, and let the program's name and folder decide between an answer
 * computed in this process and a real child. The record is appended once on each path, refusals
 * included. A child can be reaped only once, so its exit code is then kept in the object.
 */
#include "win/programs.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <utility>

#include "base/json.h"
#include "base/threads.h"
#include "win/error.h"
#include "win/processes.h"
#include "win/shell.h"
#include "win/sim/launch.h"
#include "win/sim/optimiser_sim.h"
#include "win/sim/programs.h"
#include "win/sim/sim.h"
#include "win/sim/state.h"

// Windows' command-line programs are answered in this process, from the stand-in's state (the
// tools and PowerShell beside this file); every other program is started for real with its output
// captured.
namespace win {
namespace {

using base::Json;
using namespace sim::detail;

constexpr uint32_t k_error_bad_exe_format = 193;

// A new emulated program needs an entry here, a row in k_emulated (or a test of its own, as
// mpcmdrun has), an answer in run_emulated and a path in system_image.
enum class Emulated {
    none,
    tasklist,
    taskkill,
    powershell,
    whoami,
    shutdown,
    reg,
    powercfg,
    mpcmdrun
};

// Windows' programs are recognised by a bare name or by a path below C:\Windows\, without regard
// to case. "tasklist" and "C:\Windows\System32\REG.EXE" are emulated, while "D:\tools\reg.exe"
// gives none and is started for real.
Emulated emulated_program(const std::string& exe) {
    // Tested before the folder check, which would turn away a full path under C:\Program Files.
    if (sim::detail::is_defender_scanner(exe)) {
        return Emulated::mpcmdrun;
    }
    auto name = file_name_of(exe);
    if (name.size() > 4 && names_equal_ci(name.substr(name.size() - 4), ".exe")) {
        name.resize(name.size() - 4);
    }
    bool bare = exe.find_first_of("\\/") == std::string::npos;
    bool system = exe.size() > 3 && names_equal_ci(exe.substr(0, 11), "C:\\Windows\\");
    if (!bare && !system) {
        return Emulated::none;
    }
    static constexpr std::pair<const char*, Emulated> k_emulated[] = {
        {"tasklist", Emulated::tasklist},     {"taskkill", Emulated::taskkill},
        {"powershell", Emulated::powershell}, {"whoami", Emulated::whoami},
        {"shutdown", Emulated::shutdown},     {"reg", Emulated::reg},
        {"powercfg", Emulated::powercfg}};
    for (const auto& [program, kind] : k_emulated) {
        if (names_equal_ci(name, program)) {
            return kind;
        }
    }
    return Emulated::none;
}

sim::ProgramAnswer run_emulated(Emulated kind, const std::vector<std::string>& args) {
    switch (kind) {
        case Emulated::tasklist:
            return sim::run_tasklist(args);
        case Emulated::taskkill:
            return sim::run_taskkill(args);
        case Emulated::powershell:
            return sim::run_powershell(args);
        case Emulated::whoami:
            return sim::run_whoami(args);
        case Emulated::shutdown:
            return sim::run_shutdown(args);
        case Emulated::reg:
            return sim::run_reg(args);
        case Emulated::powercfg:
            return sim::detail::run_powercfg(args);
        case Emulated::mpcmdrun:
            return sim::detail::run_mpcmdrun(args);
        case Emulated::none:
            break;
    }
    return {1, "", ""};
}

const char* system_image(Emulated kind) {
    switch (kind) {
        case Emulated::tasklist:
            return "C:\\Windows\\System32\\tasklist.exe";
        case Emulated::taskkill:
            return "C:\\Windows\\System32\\taskkill.exe";
        case Emulated::powershell:
            return "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe";
        case Emulated::whoami:
            return "C:\\Windows\\System32\\whoami.exe";
        case Emulated::shutdown:
            return "C:\\Windows\\System32\\shutdown.exe";
        case Emulated::reg:
            return "C:\\Windows\\System32\\reg.exe";
        case Emulated::powercfg:
            return "C:\\Windows\\System32\\powercfg.exe";
        case Emulated::mpcmdrun:
            return "C:\\Program Files\\Windows Defender\\MpCmdRun.exe";
        case Emulated::none:
            break;
    }
    return "";
}

std::optional<std::filesystem::path> native_exe(const std::string& exe, uint32_t& error) {
    auto found = exe_text_path(exe);
    if (!found) {
        error = k_error_file_not_found;
        return std::nullopt;
    }
    std::filesystem::path native = sim::real_file(*found);
    std::error_code ec;
    if (!std::filesystem::exists(native, ec)) {
        // A missing file is told from a missing folder: with C:\Tools present, C:\Tools\a.exe is
        // file not found, and without it path not found.
        error = std::filesystem::exists(native.parent_path(), ec) ? k_error_file_not_found
                                                                  : k_error_path_not_found;
        return std::nullopt;
    }
    // Directories are turned away before the access test, since their execute bit means search
    // permission and would let them through.
    if (std::filesystem::is_directory(native, ec)) {
        error = k_error_access_denied;
        return std::nullopt;
    }
    if (::access(native.c_str(), X_OK) != 0) {
        error = k_error_bad_exe_format;
        return std::nullopt;
    }
    return native;
}

// Which failure set for a start applies: every start, or starts of this one program.
std::optional<uint32_t> start_failure(const std::string& exe) {
    if (auto code = take_failure("CreateProcessW")) {
        return static_cast<uint32_t>(*code);
    }
    // Asked for only when no failure for every start applied. The file name is in capitals, so
    // C:\Tools\app.exe is matched by "CreateProcessW:APP.EXE".
    if (auto code = take_failure("CreateProcessW:" + upper_ascii(file_name_of(exe)))) {
        return static_cast<uint32_t>(*code);
    }
    return std::nullopt;
}

Json launch_record(const std::string& exe, const std::vector<std::string>& args, uint32_t flags) {
    return Json{{"api", "CreateProcessW"}, {"exe", exe}, {"args", args}, {"flags", flags}};
}

base::Err refuse(Json& record, uint32_t code) {
    set_last_error(code);
    record["error"] = code;
    append_record(k_launches_file, record);
    return base::err(error_description(code));
}

// Starts a program of this machine that the stand-in does not emulate and notes the start in the
// launch records, or the refusal.
base::Result<Launched> launch_native(Json& record, const std::string& exe,
                                     const std::vector<std::string>& args, bool capture) {
    uint32_t code = 0;
    auto native = native_exe(exe, code);
    if (!native) {
        return refuse(record, code);
    }
    auto child = launch_program(*native, args, {}, capture);
    if (!child) {
        return refuse(record, child.error);
    }
    note_started(record, static_cast<uint32_t>(child.pid));
    append_record(k_launches_file, record);
    return child;
}

// Reads both pipes until each is at its end. They are polled together because a child that fills
// one pipe while only the other is being read would block, and neither side would go on.
void drain(int out_fd, int err_fd, std::string& out, std::string& err) {
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    int open = 2;
    char buf[8192];
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                continue;
            }
            ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                (i == 0 ? out : err).append(buf, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                // poll skips entries with a negative descriptor, so the finished pipe stays in the
                // array without waking the loop again.
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

}  // namespace

// ---- The interface ------------------------------------------------------------------------

uint32_t current_session_id() {
    return console_session();
}

std::optional<std::string> system_message(uint32_t code) {
    const char* text = nullptr;
    switch (code) {
        case 2:
            text = "The system cannot find the file specified.";
            break;
        case 3:
            text = "The system cannot find the path specified.";
            break;
        case 5:
            text = "Access is denied.";
            break;
        case 6:
            text = "The handle is invalid.";
            break;
        case 8:
            text = "Not enough memory resources are available to process this command.";
            break;
        case 32:
            text =
                "The process cannot access the file because it is being used by another process.";
            break;
        case 87:
            text = "The parameter is incorrect.";
            break;
        case 112:
            text = "There is not enough space on the disk.";
            break;
        case 193:
            text = "%1 is not a valid Win32 application.";
            break;
        case 267:
            text = "The directory name is invalid.";
            break;
        case 1223:
            text = "The operation was canceled by the user.";
            break;
        case 1460:
            text = "This operation returned because the timeout period expired.";
            break;
        default:
            break;
    }
    if (text == nullptr) {
        return std::nullopt;
    }
    return std::string(text);
}

// Code 5 gives "Access is denied. (os error 5)", and a code without a text, say 9999, gives
// "Unknown error (os error 9999)".
std::string error_description(uint32_t code) {
    return system_message(code).value_or("Unknown error") + " (os error " + std::to_string(code) +
           ")";
}

base::Result<ProgramOutput> run_program(const std::string& exe,
                                        const std::vector<std::string>& args,
                                        uint32_t creation_flags) {
    auto record = launch_record(exe, args, creation_flags);
    if (auto code = start_failure(exe)) {
        return refuse(record, *code);
    }
    if (auto kind = emulated_program(exe); kind != Emulated::none) {
        // Appended before the program runs, so this record precedes any that the run itself may
        // cause. No process table entry is made here, unlike in start_program.
        append_record(k_launches_file, record);
        auto a = run_emulated(kind, args);
        return ProgramOutput{a.exit_code, std::move(a.out), std::move(a.err)};
    }
    auto child = launch_native(record, exe, args, true);
    if (!child) {
        return base::err(child.error());
    }
    ProgramOutput result;
    // The output is read to its end before waiting: waiting first could last forever with a child
    // stuck on a full pipe.
    drain(child->out, child->err, result.out, result.err);
    int status = 0;
    while (::waitpid(child->pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exit_code = exit_code_of(status);
    return result;
}

// A descriptor of -1 and a pid of 0 mark an object that holds nothing, so the destructor of the
// moved-from one neither closes the descriptor nor reaps the child.
RunningProgram::RunningProgram(RunningProgram&& other) noexcept
    : pid_(other.pid_), fd_(other.fd_), exit_(other.exit_) {
    other.fd_ = -1;
    other.pid_ = 0;
}

RunningProgram& RunningProgram::operator=(RunningProgram&& other) noexcept {
    if (this != &other) {
        release();
        pid_ = other.pid_;
        fd_ = other.fd_;
        exit_ = other.exit_;
        other.fd_ = -1;
        other.pid_ = 0;
    }
    return *this;
}

RunningProgram::~RunningProgram() {
    release();
}

// The program goes on without us; whoever is left reaps it when it ends.
void RunningProgram::release() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    // A known exit code means there is nothing to reap: the child was reaped when the code was
    // fetched, or the program was emulated and its pid was never a child of this process.
    if (pid_ != 0 && !exit_) {
        pid_t pid = static_cast<pid_t>(pid_);
        // waitpid blocks until the child ends, so it runs in a thread of its own, which takes the
        // pid by value because this object may be gone by then.
        base::start_thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    }
    pid_ = 0;
}

// A running program gives k_still_active as a successful result, which is not kept, so the next
// call asks again. The final code is kept, as a reaped pid cannot be waited for twice.
base::Result<uint32_t> RunningProgram::exit_code() {
    if (auto code = take_failure("GetExitCodeProcess")) {
        set_last_error(static_cast<uint32_t>(*code));
        return base::err(error_description(static_cast<uint32_t>(*code)));
    }
    if (exit_) {
        return *exit_;
    }
    int status = 0;
    pid_t r;
    while ((r = ::waitpid(static_cast<pid_t>(pid_), &status, WNOHANG)) < 0 && errno == EINTR) {
    }
    if (r == 0) {
        return k_still_active;
    }
    if (r < 0) {
        return base::err(error_description(k_error_invalid_handle));
    }
    exit_ = exit_code_of(status);
    return *exit_;
}

// Returns true only after the wait for the killed child is over. A program whose exit code is
// already known gives false.
bool RunningProgram::terminate(uint32_t code) {
    if (take_failure("TerminateProcess")) {
        return false;
    }
    if (exit_) {
        return false;
    }
    if (::kill(static_cast<pid_t>(pid_), SIGKILL) != 0) {
        return false;
    }
    int status = 0;
    while (::waitpid(static_cast<pid_t>(pid_), &status, 0) < 0 && errno == EINTR) {
    }
    // The code passed in is kept rather than the signal in status, as a program ended by
    // TerminateProcess exits with the code given to that call.
    exit_ = code;
    return true;
}

// True means the program has ended and its exit code is kept; a timeout, a failed poll or a
// failure set for GetExitCodeProcess gives false.
bool RunningProgram::wait(std::chrono::milliseconds limit) {
    if (exit_) {
        return true;
    }
    // A pidfd becomes readable when its process ends, so poll can wait for the end with a time
    // limit, which waitpid does not offer.
    pollfd p{fd_, POLLIN, 0};
    int r;
    while ((r = ::poll(&p, 1, static_cast<int>(limit.count()))) < 0 && errno == EINTR) {
    }
    if (r <= 0) {
        return false;
    }
    return exit_code().ok();
}

base::Result<RunningProgram> start_program(const std::string& exe,
                                           const std::vector<std::string>& args,
                                           uint32_t creation_flags) {
    auto record = launch_record(exe, args, creation_flags);
    if (auto code = start_failure(exe)) {
        return refuse(record, *code);
    }
    // Windows' own programs run here at once and leave an ended process behind, as a started
    // program that finished before anyone looked.
    if (auto kind = emulated_program(exe); kind != Emulated::none) {
        auto a = run_emulated(kind, args);
        std::fwrite(a.out.data(), 1, a.out.size(), stdout);
        std::fwrite(a.err.data(), 1, a.err.size(), stderr);
        uint32_t pid = sim::start_process(system_image(kind), ::getpid());
        sim::end_process(pid, a.exit_code);
        record["pid"] = pid;
        append_record(k_launches_file, record);
        RunningProgram program(pid, -1);
        program.exit_ = a.exit_code;
        return program;
    }
    auto child = launch_native(record, exe, args, false);
    if (!child) {
        return base::err(child.error());
    }
    return RunningProgram(static_cast<uint32_t>(child->pid),
                          pidfd_open(static_cast<uint32_t>(child->pid)));
}

}  // namespace win
