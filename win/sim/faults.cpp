#include "win/faults.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <vector>

#include "base/threads.h"
#include "base/time.h"

// Fatal faults are the signals that end a process; the handler does only what is async-signal-
// safe: the clock, arithmetic on its own buffers, writev and raise.
namespace win {
namespace {

constexpr int k_faults[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
constexpr size_t k_stamp = 20;

// Made before any handler can run and never changed after, so the handler reads them freely.
std::string g_lines[sizeof(k_faults) / sizeof(k_faults[0])];
std::atomic<int> g_fd{-1};
std::atomic<bool> g_installed{false};

void on_fault(int sig) {
    const std::string* line = nullptr;
    for (size_t i = 0; i < sizeof(k_faults) / sizeof(k_faults[0]); ++i) {
        if (k_faults[i] == sig) {
            line = &g_lines[i];
        }
    }
    const int fd = g_fd.load();
    if (line && fd >= 0 && line->size() > k_stamp) {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        char stamp[k_stamp];
        base::format_utc(now.tv_sec, stamp);
        iovec parts[2] = {{stamp, k_stamp},
                          {const_cast<char*>(line->data()) + k_stamp, line->size() - k_stamp}};
        (void)::writev(fd, parts, 2);
    }
    // The handler was reset on entry (SA_RESETHAND): the same fault again ends the process, be it
    // the faulting instruction run once more or this signal, delivered once the handler returns.
    ::raise(sig);
}

}  // namespace

void install_fault_handler(const std::function<std::string(std::string_view)>& line_for) {
    if (g_installed.exchange(true)) {
        return;
    }
    for (size_t i = 0; i < sizeof(k_faults) / sizeof(k_faults[0]); ++i) {
        g_lines[i] = line_for(::strsignal(k_faults[i]));
    }
    // Room for the handler when the thread's own stack is what ran out; the threads we start
    // get theirs as they begin.
    base::begin_thread();

    struct sigaction sa {};
    sa.sa_handler = on_fault;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_ONSTACK | SA_RESETHAND;
    for (int sig : k_faults) {
        (void)::sigaction(sig, &sa, nullptr);
    }
}

bool set_fault_log(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    int current = g_fd.load();
    if (current < 0 && g_fd.compare_exchange_strong(current, fd)) {
        return true;
    }
    // The handler's descriptor number stays the same; dup2 swaps the file behind it in one step.
    const bool ok = ::dup2(fd, g_fd.load()) >= 0;
    ::close(fd);
    return ok;
}

}  // namespace win
