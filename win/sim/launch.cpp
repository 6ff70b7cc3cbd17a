#include "win/sim/launch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

#include "win/error.h"

namespace win::sim::detail {
namespace {

constexpr uint32_t k_error_bad_exe_format = 193;
constexpr uint32_t k_error_directory = 267;  // ERROR_DIRECTORY: the working folder is not one

// What the child sends back when it could not become the program.
struct ChildFailure {
    int at_chdir = 0;
    int error = 0;
};

uint32_t windows_error(const ChildFailure& f) {
    if (f.at_chdir) {
        return k_error_directory;
    }
    switch (f.error) {
        case EACCES:
            return k_error_access_denied;
        case ENOENT:
            return k_error_file_not_found;
        case ENOEXEC:
            return k_error_bad_exe_format;
        default:
            return k_error_directory;
    }
}

void close_fd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void fail_in_child(int status_fd, int at_chdir) {
    ChildFailure f{at_chdir, errno};
    (void)!::write(status_fd, &f, sizeof f);
    ::_exit(127);
}

// Marks every descriptor from 3 up close-on-exec, whoever opened it and however: the standard
// streams are all a started program gets.
void keep_only_standard_streams(int highest) {
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) {
        return;
    }
    for (int fd = 3; fd <= highest; ++fd) {
        (void)::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
}

// Where the thread that forks blocks signals (a pool's thread blocks them all) or the program
// ignores one, the started program would too.
void default_signals() {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig != SIGKILL && sig != SIGSTOP) {
            (void)::sigaction(sig, &dfl, nullptr);
        }
    }
    sigset_t none;
    sigemptyset(&none);
    (void)::sigprocmask(SIG_SETMASK, &none, nullptr);
}

bool has_controlling_terminal() {
    const int tty = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) {
        return false;
    }
    ::close(tty);
    return true;
}

}  // namespace

Launched launch_program(const std::filesystem::path& exe, const std::vector<std::string>& args,
                        const std::string& work_dir, bool capture, const LaunchExtras& extras) {
    Launched out;
    int status_pipe[2] = {-1, -1};
    int out_pipe[2] = {-1, -1};
    int err_pipe[2] = {-1, -1};
    auto close_all = [&] {
        for (int* p : {status_pipe, out_pipe, err_pipe}) {
            close_fd(p[0]);
            close_fd(p[1]);
        }
    };
    if (::pipe2(status_pipe, O_CLOEXEC) != 0 ||
        (capture && (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0))) {
        close_all();
        out.error = k_error_access_denied;
        return out;
    }
    // Everything the child needs is made before the fork: it may not allocate after it.
    std::vector<std::string> argv_text{exe.string()};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_text) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> env_text = extras.env;
    std::vector<char*> envp;
    if (!extras.env.empty()) {
        for (char** e = environ; *e; ++e) {
            env_text.emplace_back(*e);
        }
        for (auto& e : env_text) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
    }
    rlimit files{};
    const int highest = ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < (1u << 20)
                            ? static_cast<int>(files.rlim_cur)
                            : 1 << 20;

    const bool leave_terminal = has_controlling_terminal();

    const pid_t pid = ::fork();
    if (pid < 0) {
        close_all();
        out.error = k_error_access_denied;
        return out;
    }
    if (pid == 0) {
        // A group of its own, so a terminal's Ctrl+C never reaches it; a session of its own only
        // where there is a terminal to leave. Linux schedules every session as a group of its
        // own, and on a busy machine a new one can wait seconds before it first runs.
        if (leave_terminal) {
            ::setsid();
        } else {
            ::setpgid(0, 0);
        }
        default_signals();
        // dup2 onto itself would keep close-on-exec, should a pipe have got a standard number.
        if (capture && (::dup2(out_pipe[1], 1) < 0 || ::dup2(err_pipe[1], 2) < 0 ||
                        ::fcntl(1, F_SETFD, 0) < 0 || ::fcntl(2, F_SETFD, 0) < 0)) {
            fail_in_child(status_pipe[1], 0);
        }
        if (extras.stdio >= 0 && (::dup2(extras.stdio, 0) < 0 || ::dup2(extras.stdio, 1) < 0 ||
                                  ::fcntl(0, F_SETFD, 0) < 0 || ::fcntl(1, F_SETFD, 0) < 0)) {
            fail_in_child(status_pipe[1], 0);
        }
        if (!work_dir.empty() && ::chdir(work_dir.c_str()) != 0) {
            fail_in_child(status_pipe[1], 1);
        }
        keep_only_standard_streams(highest);
        if (envp.empty()) {
            ::execv(argv[0], argv.data());
        } else {
            ::execve(argv[0], argv.data(), envp.data());
        }
        fail_in_child(status_pipe[1], 0);
    }
    close_fd(status_pipe[1]);
    close_fd(out_pipe[1]);
    close_fd(err_pipe[1]);
    // A successful exec closes the status pipe's write end; a failed one says why through it.
    ChildFailure failure;
    ssize_t n;
    while ((n = ::read(status_pipe[0], &failure, sizeof failure)) < 0 && errno == EINTR) {
    }
    close_fd(status_pipe[0]);
    if (n > 0) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        close_all();
        out.error = windows_error(failure);
        return out;
    }
    out.pid = pid;
    out.out = out_pipe[0];
    out.err = err_pipe[0];
    return out;
}

}  // namespace win::sim::detail
