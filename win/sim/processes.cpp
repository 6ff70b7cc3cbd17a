#include "win/processes.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>

#include "base/file.h"
#include "base/threads.h"
#include "base/utf.h"
#include "win/error.h"
#include "win/shell.h"
#include "win/sim/launch.h"
#include "win/sim/sim.h"
#include "win/sim/state.h"

// Real Linux processes appear as they are, their image paths in Windows form; the processes of
// Windows itself are emulated from the machine description at pids Linux never hands out.
namespace win {
namespace {

using base::Json;
using namespace sim::detail;

constexpr uint32_t k_error_directory = 267;  // ERROR_DIRECTORY: the working folder is not one

bool is_emulated(uint32_t pid) {
    return pid >= k_first_emulated_pid;
}

template <class T>
std::optional<T> fail(uint32_t code) {
    set_last_error(code);
    return std::nullopt;
}

// The emulated processes of one read of the machine state, by pid.
struct ProcessIndex {
    std::shared_ptr<const Json> state;
    std::unordered_map<uint32_t, const Json*> by_pid;
};

// One emulated process's entry, read in place in the state it came from.
class ProcessView {
  public:
    ProcessView() = default;
    ProcessView(std::shared_ptr<const ProcessIndex> keep, const Json* entry)
        : keep_(std::move(keep)), entry_(entry) {}
    explicit operator bool() const { return entry_ != nullptr; }
    const Json* operator->() const { return entry_; }

  private:
    std::shared_ptr<const ProcessIndex> keep_;
    const Json* entry_ = nullptr;
};

ProcessView emulated_process(uint32_t pid) {
    static std::mutex lock;
    static auto& last = *new std::shared_ptr<const ProcessIndex>;  // outlives exit-time callers
    auto state = state_snapshot(k_machine_file);
    std::shared_ptr<const ProcessIndex> index;
    {
        std::lock_guard g(lock);
        if (last && last->state == state) {
            index = last;
        }
    }
    if (!index) {
        auto built = std::make_shared<ProcessIndex>();
        built->state = state;
        for (const auto& p : array_of(*state, "processes")) {
            built->by_pid.emplace(p.value("pid", uint32_t{0}), &p);
        }
        std::lock_guard g(lock);
        last = built;
        index = std::move(built);
    }
    auto it = index->by_pid.find(pid);
    return it == index->by_pid.end() ? ProcessView() : ProcessView(index, it->second);
}

// The file name at the end of a Windows path.
std::string windows_file_name(const std::string& windows_path) {
    auto slash = windows_path.find_last_of('\\');
    return slash == std::string::npos ? windows_path : windows_path.substr(slash + 1);
}

// The Windows form of a real image: our own programs carry ".exe" there.
std::string windows_image(const std::filesystem::path& real) {
    if (is_web_view_helper(real.filename().string())) {
        return sim::windows_path(real.parent_path()) + "\\" + k_web_view_image;
    }
    auto text = sim::windows_path(real);
    if (is_own_program(real.filename().string())) {
        text += ".exe";
    }
    return text;
}

// What a real process's start fixed for as long as it runs: whether it is this machine's (one of
// its programs, or started through it: see is_process_of_machine) and its image name. Kept by pid
// and /proc inode, so a list taken again opens only the processes that started since, not every one
// each time. An exec keeps both, so a snapshot, which reads each process's status anyway, also
// checks the command name and reads the rest again when it changed.
struct StartFacts {
    uint64_t inode = 0;
    bool foreign = false;                 // not this machine's
    std::string comm;                     // at the last snapshot
    std::optional<std::string> exe_name;  // none until a snapshot asks
};
struct StartCache {
    std::mutex lock;
    std::filesystem::path root;
    std::map<uint32_t, StartFacts> by_pid;
    uint64_t launches = 0;  // launch_records_stamp() when by_pid was made
};
StartCache& start_cache() {
    static auto* c = new StartCache;
    return *c;
}

// A real process of this machine now: its pid, the facts above and, in a snapshot, its status.
struct RealProcess {
    uint32_t pid = 0;
    StartFacts facts;
    std::optional<ProcStat> stat;
};

std::vector<RealProcess> machine_real_processes(bool snapshot) {
    const auto listed = real_pid_entries();
    auto& c = start_cache();
    std::lock_guard g(c.lock);
    if (auto r = sim::root(); r != c.root) {
        c.by_pid.clear();
        c.root = r;
    }
    // A launch recorded since makes its process the machine's, whatever was found before.
    if (const auto stamp = launch_records_stamp(); stamp != c.launches) {
        std::erase_if(c.by_pid, [](const auto& entry) { return entry.second.foreign; });
        c.launches = stamp;
    }
    std::optional<MachineProcesses> machine;
    std::map<uint32_t, StartFacts> next;
    std::vector<RealProcess> out;
    for (const auto& [pid, inode] : listed) {
        RealProcess p{pid, {}, std::nullopt};
        if (snapshot) {
            p.stat = read_proc_stat(pid);
            if (!p.stat) {
                continue;  // ended meanwhile
            }
        }
        auto it = c.by_pid.find(pid);
        const bool known = it != c.by_pid.end() && it->second.inode == inode &&
                           (!snapshot || it->second.comm == p.stat->comm);
        if (known) {
            p.facts = std::move(it->second);
        } else {
            p.facts.inode = inode;
            if (!machine) {
                machine.emplace();
            }
            p.facts.foreign = !machine->has(pid, p.stat ? &*p.stat : nullptr);
        }
        if (snapshot && (!known || !p.facts.exe_name) && !p.facts.foreign) {
            p.facts.comm = p.stat->comm;
            if (auto exe = real_exe(pid)) {
                p.facts.exe_name = windows_file_name(windows_image(*exe));
            } else {
                p.facts.exe_name =
                    is_own_program(p.stat->comm) ? p.stat->comm + ".exe" : p.stat->comm;
            }
        }
        next.emplace(pid, p.facts);
        if (!p.facts.foreign) {
            out.push_back(std::move(p));
        }
    }
    c.by_pid = std::move(next);
    return out;
}

bool pidfd_ended(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

// Exit codes of the programs this process started, learned by the thread that reaps each one.
std::mutex g_exit_lock;
std::condition_variable g_exit_known;
std::map<uint32_t, uint32_t> g_exit_codes;
// The programs whose reaper has not stored their code yet.
std::set<uint32_t> g_reaping;
// The codes TerminateProcess gave, by pid.
std::map<uint32_t, uint32_t> g_terminated;

void reap_later(pid_t pid) {
    {
        std::lock_guard g(g_exit_lock);
        g_reaping.insert(static_cast<uint32_t>(pid));
    }
    base::start_thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        {
            std::lock_guard g(g_exit_lock);
            auto killed = g_terminated.find(static_cast<uint32_t>(pid));
            g_exit_codes[static_cast<uint32_t>(pid)] =
                killed != g_terminated.end() ? killed->second : exit_code_of(status);
            g_reaping.erase(static_cast<uint32_t>(pid));
        }
        g_exit_known.notify_all();
    }).detach();
}

bool has_query_access(const Process& p) {
    return (p.access() & (k_process_query_limited_information | k_process_query_information)) != 0;
}

// The native file behind an exe text of either form; our own programs drop the ".exe" Windows
// shows for them.
std::optional<std::filesystem::path> resolve_exe(const std::string& exe) {
    auto found = exe_text_path(exe);
    if (!found) {
        return std::nullopt;
    }
    std::filesystem::path native = *found;
    auto name = native.filename().string();
    if (name.size() > 4 && names_equal_ci(name.substr(name.size() - 4), ".exe") &&
        is_own_program(name.substr(0, name.size() - 4))) {
        native.replace_filename(name.substr(0, name.size() - 4));
    }
    std::error_code ec;
    if (!std::filesystem::is_regular_file(native, ec)) {
        return std::nullopt;
    }
    // Windows starts any image it can read; a downloaded program has no execute bit here.
    if (::access(native.c_str(), X_OK) != 0) {
        struct stat st {};
        if (::access(native.c_str(), R_OK) != 0 || ::stat(native.c_str(), &st) != 0 ||
            ::chmod(native.c_str(), st.st_mode | ((st.st_mode & 0444) >> 2)) != 0) {
            return std::nullopt;
        }
    }
    return native;
}

}  // namespace

Process::Process(Process&& other) noexcept
    : pid_(other.pid_), access_(other.access_), fd_(other.fd_) {
    other.fd_ = -1;
}

Process& Process::operator=(Process&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        pid_ = other.pid_;
        access_ = other.access_;
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

Process::~Process() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

namespace {
// Asked for on every window query; getpid is a system call each time. A forked child learns
// its own pid again.
std::atomic<uint32_t> g_pid{0};
}  // namespace

uint32_t current_pid() {
    uint32_t pid = g_pid.load(std::memory_order_relaxed);
    if (pid == 0) {
        static const bool registered = [] {
            ::pthread_atfork(nullptr, nullptr, [] { g_pid.store(0); });
            return true;
        }();
        (void)registered;
        pid = static_cast<uint32_t>(::getpid());
        g_pid.store(pid, std::memory_order_relaxed);
    }
    return pid;
}

uint32_t current_package_full_name_length() {
    if (auto code = failure("GetCurrentPackageFullName")) {
        return *code;
    }
    auto state = read_state(k_machine_file);
    const auto& package = state.value("package", Json());
    return package.is_string() ? k_error_insufficient_buffer : k_appmodel_error_no_package;
}

std::optional<std::vector<ProcessEntry>> process_snapshot() {
    if (auto code = failure("CreateToolhelp32Snapshot")) {
        return fail<std::vector<ProcessEntry>>(*code);
    }
    std::vector<ProcessEntry> out;
    // The host's other processes and another stand-in machine's are left out.
    for (auto& p : machine_real_processes(true)) {
        out.push_back({p.pid, p.stat->parent_pid, std::move(*p.facts.exe_name)});
    }
    auto state = state_snapshot(k_machine_file);
    for (const auto& p : array_of(*state, "processes")) {
        if (p.value("running", false)) {
            out.push_back({p.value("pid", uint32_t{0}), p.value("parent_pid", uint32_t{0}),
                           windows_file_name(p.value("image", ""))});
        }
    }
    return out;
}

std::optional<Process> open_process(uint32_t pid, uint32_t access) {
    if (auto code = failure("OpenProcess")) {
        return fail<Process>(*code);
    }
    if (pid == 0) {
        return fail<Process>(k_error_invalid_parameter);
    }
    if (is_emulated(pid)) {
        auto p = emulated_process(pid);
        if (!p || !p->value("running", false)) {
            return fail<Process>(k_error_invalid_parameter);
        }
        if (p->value("access_denied", false)) {
            return fail<Process>(k_error_access_denied);
        }
        return Process(pid, access, -1);
    }
    int fd = pidfd_open(pid);
    if (fd < 0) {
        return fail<Process>(errno == EPERM ? k_error_access_denied : k_error_invalid_parameter);
    }
    return Process(pid, access, fd);
}

std::optional<std::string> query_full_image_name(const Process& process, uint32_t max_utf16_units) {
    if (auto code = failure("QueryFullProcessImageNameW")) {
        return fail<std::string>(*code);
    }
    if (!has_query_access(process)) {
        return fail<std::string>(k_error_access_denied);
    }
    std::string image;
    if (is_emulated(process.pid())) {
        auto p = emulated_process(process.pid());
        if (!p) {
            return fail<std::string>(k_error_invalid_handle);
        }
        image = p->value("image", "");
    } else {
        auto exe = real_exe(process.pid());
        if (!exe || pidfd_ended(process.native())) {
            return fail<std::string>(k_error_access_denied);
        }
        image = windows_image(*exe);
    }
    if (base::utf8_to_utf16(image).size() + 1 > max_utf16_units) {
        return fail<std::string>(k_error_insufficient_buffer);
    }
    return image;
}

std::optional<uint32_t> get_exit_code(const Process& process) {
    if (auto code = failure("GetExitCodeProcess")) {
        return fail<uint32_t>(*code);
    }
    if (!has_query_access(process)) {
        return fail<uint32_t>(k_error_access_denied);
    }
    if (is_emulated(process.pid())) {
        auto p = emulated_process(process.pid());
        if (!p) {
            return fail<uint32_t>(k_error_invalid_handle);
        }
        return p->value("running", false) ? k_still_active : p->value("exit_code", uint32_t{0});
    }
    if (!pidfd_ended(process.native())) {
        return k_still_active;
    }
    // Linux tells only a process's parent how it ended. The programs we started are reaped by
    // our own thread, which may still be on its way: wait for it, however busy the machine.
    std::unique_lock g(g_exit_lock);
    g_exit_known.wait(g, [&] { return !g_reaping.contains(process.pid()); });
    auto it = g_exit_codes.find(process.pid());
    if (it != g_exit_codes.end()) {
        return it->second;
    }
    return fail<uint32_t>(k_error_access_denied);
}

bool wait_for_exit(const Process& process) {
    if (auto code = failure("WaitForSingleObject")) {
        set_last_error(*code);
        return false;
    }
    if (!(process.access() & k_synchronize)) {
        set_last_error(k_error_access_denied);
        return false;
    }
    if (is_emulated(process.pid())) {
        while (true) {
            auto p = emulated_process(process.pid());
            if (!p || !p->value("running", false)) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    pollfd p{process.native(), POLLIN, 0};
    while (::poll(&p, 1, -1) < 0) {
        if (errno != EINTR) {
            set_last_error(k_error_invalid_handle);
            return false;
        }
    }
    return true;
}

std::optional<std::vector<uint32_t>> enum_processes(uint32_t max_ids) {
    if (auto code = failure("EnumProcesses")) {
        return fail<std::vector<uint32_t>>(*code);
    }
    // Only this machine's processes: the host's others and another root's are not on it.
    std::vector<uint32_t> pids;
    for (const auto& p : machine_real_processes(false)) {
        pids.push_back(p.pid);
    }
    auto state = state_snapshot(k_machine_file);
    for (const auto& p : array_of(*state, "processes")) {
        if (p.value("running", false)) {
            pids.push_back(p.value("pid", uint32_t{0}));
        }
    }
    if (pids.size() > max_ids) {
        pids.resize(max_ids);
    }
    return pids;
}

std::optional<std::string> current_exe_path() {
    if (auto code = failure("GetModuleFileNameW")) {
        return fail<std::string>(*code);
    }
    auto exe = current_exe_native_path();
    if (!exe) {
        return fail<std::string>(k_error_file_not_found);
    }
    return windows_image(*exe);
}

std::optional<std::string> current_exe_native_path() {
    std::error_code ec;
    auto target = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        return std::nullopt;
    }
    return target.string();
}

namespace {

// Starts the program; with pidfd it also opens a handle before the reaper can take the child.
base::Result<uint32_t> spawn(const std::string& exe, const std::vector<std::string>& args,
                             uint32_t creation_flags, const std::optional<std::string>& dir,
                             int* pidfd) {
    Json record{{"api", "CreateProcessW"}, {"exe", exe}, {"args", args}, {"flags", creation_flags}};
    auto refuse = [&](uint32_t code) -> base::Result<uint32_t> {
        set_last_error(code);
        record["error"] = code;
        append_record(k_launches_file, record);
        return base::err("CreateProcessW " + exe + " failed (error " + std::to_string(code) + ")");
    };
    if (auto code = failure("CreateProcessW")) {
        return refuse(*code);
    }
    if (creation_flags & k_create_breakaway_from_job) {
        if (auto code = failure("CreateProcessW.breakaway")) {
            return refuse(*code);
        }
    }
    auto native = resolve_exe(exe);
    if (!native) {
        return refuse(k_error_file_not_found);
    }
    std::string work_dir;
    if (dir) {
        auto d = sim::native_path(*dir);
        if (!d && !dir->empty() && (*dir)[0] == '/') {
            d = std::filesystem::path(*dir);
        }
        std::error_code ec;
        if (!d || !std::filesystem::is_directory(*d, ec)) {
            return refuse(k_error_directory);
        }
        work_dir = d->string();
        record["dir"] = *dir;
    }
    auto child = launch_program(*native, args, work_dir, false);
    if (!child) {
        return refuse(child.error);
    }
    const pid_t pid = child.pid;
    if (pidfd) {
        *pidfd = pidfd_open(static_cast<uint32_t>(pid));
    }
    reap_later(pid);
    note_started(record, static_cast<uint32_t>(pid));
    append_record(k_launches_file, record);
    return static_cast<uint32_t>(pid);
}

}  // namespace

base::Result<uint32_t> create_process(const std::string& exe, const std::vector<std::string>& args,
                                      uint32_t creation_flags,
                                      const std::optional<std::string>& dir) {
    return spawn(exe, args, creation_flags, dir, nullptr);
}

base::Result<Process> create_process_with_handle(const std::string& exe,
                                                 const std::vector<std::string>& args,
                                                 uint32_t creation_flags) {
    int fd = -1;
    auto pid = spawn(exe, args, creation_flags, std::nullopt, &fd);
    if (!pid) {
        return base::err(pid.error());
    }
    return Process(*pid, k_process_all_access, fd);
}

bool terminate_process(const Process& process, uint32_t exit_code) {
    if (auto code = failure("TerminateProcess")) {
        set_last_error(*code);
        return false;
    }
    if (is_emulated(process.pid())) {
        auto p = emulated_process(process.pid());
        if (!(process.access() & k_process_terminate) || !p || p->value("elevated", false)) {
            set_last_error(k_error_access_denied);
            return false;
        }
        if (p->value("running", false)) {
            sim::end_process(process.pid(), exit_code);
        }
        return true;
    }
    // Only what belongs to this machine: the computer the stand-in runs on has processes of its
    // own, which no program of the machine may end.
    if (!(process.access() & k_process_terminate) || process.native() < 0 ||
        !is_process_of_machine(process.pid())) {
        set_last_error(k_error_access_denied);
        return false;
    }
    {
        // Windows gives the ended process the caller's code, where Linux would report the signal.
        std::lock_guard g(g_exit_lock);
        g_terminated[process.pid()] = exit_code;
    }
    if (::syscall(SYS_pidfd_send_signal, process.native(), SIGKILL, nullptr, 0) != 0) {
        std::lock_guard g(g_exit_lock);
        g_terminated.erase(process.pid());
        set_last_error(k_error_access_denied);
        return false;
    }
    return true;
}

std::optional<uint32_t> process_session_id(uint32_t pid) {
    if (auto code = failure("ProcessIdToSessionId")) {
        return fail<uint32_t>(*code);
    }
    if (is_emulated(pid)) {
        auto p = emulated_process(pid);
        if (!p || !p->value("running", false)) {
            return fail<uint32_t>(k_error_invalid_parameter);
        }
        if (p->value("session_query_fails", false)) {
            return fail<uint32_t>(k_error_access_denied);
        }
        return p->value("session", console_session());
    }
    struct stat st {};
    if (::stat(("/proc/" + std::to_string(pid)).c_str(), &st) != 0) {
        return fail<uint32_t>(k_error_invalid_parameter);
    }
    // Other users' processes stand for the services of session 0, as the process table has them.
    return st.st_uid == ::getuid() ? console_session() : 0;
}

std::optional<uint64_t> process_working_set(const Process& process) {
    if (auto code = failure("GetProcessMemoryInfo")) {
        return fail<uint64_t>(*code);
    }
    if (!has_query_access(process)) {
        return fail<uint64_t>(k_error_access_denied);
    }
    if (is_emulated(process.pid())) {
        auto p = emulated_process(process.pid());
        if (!p || !p->value("running", false)) {
            return fail<uint64_t>(k_error_invalid_handle);
        }
        return p->value("mem_kb", uint64_t{8192}) * 1024;
    }
    if (pidfd_ended(process.native())) {
        return fail<uint64_t>(k_error_invalid_handle);
    }
    return resident_kb(process.pid()) * 1024;
}

}  // namespace win
