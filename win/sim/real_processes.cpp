// The host's real processes as the stand-in sees them: their /proc facts, their exit codes, and
// which of them belong to this machine (started through it, or our programs running for its root).
#include <dirent.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/file.h"
#include "win/sim/sim.h"
#include "win/sim/state.h"

namespace win::sim::detail {

bool is_own_program(const std::string& file_name) {
    return file_name == "vyreshell" || file_name == "vyrebrowser" || file_name == "vyresetup";
}

bool is_web_view_helper(const std::string& file_name) {
    return file_name == "QtWebEngineProcess";
}

std::optional<ProcStat> read_proc_stat(uint32_t pid) {
    auto text = base::read_file("/proc/" + std::to_string(pid) + "/stat");
    if (!text) {
        return std::nullopt;
    }
    // The command name may hold spaces and parentheses: it ends at the last ')'.
    auto open = text->find('(');
    auto close = text->rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 4 > text->size()) {
        return std::nullopt;
    }
    ProcStat st;
    st.comm = text->substr(open + 1, close - open - 1);
    st.state = (*text)[close + 2];
    // After the name: state, parent, then 17 more fields up to the start time.
    const char* at = text->c_str() + close + 2;
    for (int field = 0; field < 19 && *at; ++field) {
        at = std::strchr(at, ' ');
        if (!at) {
            return std::nullopt;
        }
        ++at;
        if (field == 0) {
            st.parent_pid = static_cast<uint32_t>(std::strtoul(at, nullptr, 10));
        }
    }
    st.start_ticks = std::strtoull(at, nullptr, 10);
    return st;
}

std::vector<uint32_t> real_pids() {
    std::vector<uint32_t> pids;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const auto name = entry.path().filename().string();
        if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos) {
            pids.push_back(static_cast<uint32_t>(std::stoul(name)));
        }
    }
    std::sort(pids.begin(), pids.end());
    return pids;
}

std::vector<RealPid> real_pid_entries() {
    std::vector<RealPid> out;
    DIR* dir = ::opendir("/proc");
    if (!dir) {
        return out;
    }
    while (const dirent* e = ::readdir(dir)) {
        char* end = nullptr;
        const unsigned long pid = std::strtoul(e->d_name, &end, 10);
        if (e->d_name[0] >= '0' && e->d_name[0] <= '9' && end && *end == '\0') {
            out.push_back({static_cast<uint32_t>(pid), static_cast<uint64_t>(e->d_ino)});
        }
    }
    ::closedir(dir);
    std::sort(out.begin(), out.end(),
              [](const RealPid& a, const RealPid& b) { return a.pid < b.pid; });
    return out;
}

std::optional<std::filesystem::path> real_exe(uint32_t pid) {
    std::error_code ec;
    auto target = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
    if (ec) {
        return std::nullopt;
    }
    auto text = target.string();
    const std::string deleted = " (deleted)";
    if (text.size() > deleted.size() && text.ends_with(deleted)) {
        text.resize(text.size() - deleted.size());
    }
    return std::filesystem::path(text);
}

int pidfd_open(uint32_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
}

uint32_t exit_code_of(int status) {
    if (WIFEXITED(status)) {
        return static_cast<uint32_t>(WEXITSTATUS(status));
    }
    return 0xC000013Au;  // STATUS_CONTROL_C_EXIT
}

uint64_t resident_kb(uint32_t pid) {
    auto text = base::read_file("/proc/" + std::to_string(pid) + "/statm");
    if (!text) {
        return 0;
    }
    unsigned long size = 0, resident = 0;
    if (std::sscanf(text->c_str(), "%lu %lu", &size, &resident) != 2) {
        return 0;
    }
    return resident * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE)) / 1024;
}

void note_started(base::Json& record, uint32_t pid) {
    record["pid"] = pid;
    if (auto st = read_proc_stat(pid)) {
        record["start"] = st->start_ticks;
    }
}

namespace {

// of_another_root with the process's image when the caller has read it already (null: it is read
// here, only when the environment names no root). This machine's root is made canonical only for
// a process that could be of another: most are plainly not, and a stand-in list looks at every
// process of the host.
bool names_another_root(uint32_t pid, const std::optional<std::filesystem::path>* exe) {
    auto env = base::read_file("/proc/" + std::to_string(pid) + "/environ");
    if (!env) {
        return false;
    }
    std::error_code ec;
    const std::string key = "VYRE_SIM_ROOT=";
    for (size_t at = 0; at < env->size();) {
        size_t end = env->find('\0', at);
        if (end == std::string::npos) {
            end = env->size();
        }
        if (env->compare(at, key.size(), key) == 0) {
            const auto theirs = std::filesystem::weakly_canonical(
                env->substr(at + key.size(), end - at - key.size()), ec);
            return theirs != std::filesystem::weakly_canonical(sim::root(), ec);
        }
        at = end + 1;
    }
    std::optional<std::filesystem::path> read;
    if (!exe) {
        read = real_exe(pid);
        exe = &read;
    }
    return *exe && is_own_program((*exe)->filename().string()) &&
           std::filesystem::weakly_canonical(sim::unset_root(), ec) !=
               std::filesystem::weakly_canonical(sim::root(), ec);
}

}  // namespace

bool of_another_root(uint32_t pid) {
    return names_another_root(pid, nullptr);
}

namespace {

std::set<std::pair<uint32_t, uint64_t>> launched_processes() {
    std::set<std::pair<uint32_t, uint64_t>> launched;
    for (const auto& r : read_records(k_launches_file)) {
        if (r.contains("start")) {
            launched.emplace(r.value("pid", uint32_t{0}), r.value("start", uint64_t{0}));
        }
    }
    return launched;
}

// Up the parents: a process's own start, or one of its forebears', decides; so does being one
// of our programs running for this root. A process that names another root belongs to
// that machine whatever started it. The walk ends at the first process, and the bound only stops
// a table that changes under it from looping. Answers found on the way are kept in known.
bool of_machine(uint32_t pid, const std::set<std::pair<uint32_t, uint64_t>>& launched,
                std::map<uint32_t, bool>& known, const ProcStat* first_stat = nullptr) {
    // This program is the machine's, though its start-up environment may name the root it had
    // before it chose this one. What it forks without the stand-in is not.
    const uint32_t self = static_cast<uint32_t>(::getpid());
    if (pid == self) {
        return true;
    }
    // Each process of the walk with its image, read once for both questions.
    std::vector<std::pair<uint32_t, std::optional<std::filesystem::path>>> walked;
    bool answer = false;
    for (int depth = 0; depth < 64 && pid > 1; ++depth) {
        if (auto it = known.find(pid); it != known.end()) {
            answer = it->second;
            break;
        }
        auto st =
            depth == 0 && first_stat ? std::optional<ProcStat>(*first_stat) : read_proc_stat(pid);
        const auto& [walked_pid, exe] = walked.emplace_back(pid, real_exe(pid));
        if (!st) {
            break;
        }
        if (launched.contains({walked_pid, st->start_ticks}) ||
            (exe && is_own_program(exe->filename().string()))) {
            answer = true;
            break;
        }
        pid = st->parent_pid;
    }
    // Only a walk that would make the process the machine's reads environments: a process on the
    // way, up to the one that decides, that names another root makes it that machine's instead.
    // The host's other processes, most of any list, are decided without.
    size_t decided = walked.size();
    if (answer) {
        for (size_t i = 0; i < walked.size(); ++i) {
            const auto& [walked_pid, exe] = walked[i];
            if (names_another_root(walked_pid, &exe)) {
                answer = false;
                decided = i + 1;
                break;
            }
        }
    }
    for (size_t i = 0; i < decided; ++i) {
        known[walked[i].first] = answer;
    }
    return answer;
}

}  // namespace

bool is_process_of_machine(uint32_t pid) {
    std::map<uint32_t, bool> known;
    return of_machine(pid, launched_processes(), known);
}

MachineProcesses::MachineProcesses() : launched_(launched_processes()) {}

bool MachineProcesses::has(uint32_t pid, const ProcStat* stat) {
    return of_machine(pid, launched_, known_, stat);
}

std::vector<uint32_t> machine_pids() {
    const auto launched = launched_processes();
    std::map<uint32_t, bool> known;
    std::vector<uint32_t> pids = real_pids();
    std::erase_if(pids, [&](uint32_t pid) { return !of_machine(pid, launched, known); });
    return pids;
}

}  // namespace win::sim::detail
