#include "win/sim/state.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "base/file.h"
#include "win/error.h"
#include "win/sim/sim.h"

namespace win {
namespace {

thread_local uint32_t t_last_error = 0;

}  // namespace

uint32_t last_error() {
    return t_last_error;
}

namespace sim::detail {
namespace {

std::filesystem::path state_path(const std::string& file) {
    return root() / "sim" / file;
}

// flock on a lock file beside the state: the state itself is replaced by rename, which would
// leave a lock on the old file behind. Every holder opens its own descriptor, so threads of one
// process exclude each other as processes do.
class FileLock {
  public:
    explicit FileLock(const std::string& file) {
        auto path = state_path(file + ".lock");
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ >= 0) {
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~FileLock() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

  private:
    int fd_ = -1;
};

base::Json parse_state(const std::string& file) {
    auto text = base::read_file(state_path(file));
    if (!text) {
        return base::Json::object();
    }
    auto json = base::parse_json(*text);
    if (!json || !json->is_object()) {
        return base::Json::object();
    }
    return std::move(*json);
}

}  // namespace

base::Json read_state(const std::string& file) {
    FileLock lock(file);
    return parse_state(file);
}

bool update_state(const std::string& file, const std::function<bool(base::Json&)>& change) {
    FileLock lock(file);
    auto state = parse_state(file);
    if (!change(state)) {
        return true;
    }
    return base::write_file_atomic(state_path(file), base::dump_pretty(state)).ok();
}

void append_record(const std::string& file, const base::Json& record) {
    FileLock lock(file);
    auto line = base::dump_compact(record) + "\n";
    int fd = ::open(state_path(file).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        return;
    }
    (void)!::write(fd, line.data(), line.size());
    ::close(fd);
}

std::vector<base::Json> read_records(const std::string& file) {
    FileLock lock(file);
    std::vector<base::Json> out;
    auto text = base::read_file(state_path(file));
    if (!text) {
        return out;
    }
    std::istringstream in(*text);
    std::string line;
    while (std::getline(in, line)) {
        if (auto json = base::parse_json(line)) {
            out.push_back(std::move(*json));
        }
    }
    return out;
}

std::optional<int64_t> take_failure(const std::string& call) {
    std::optional<int64_t> code;
    auto state = read_state(k_machine_file);
    auto f = state.find("failures");
    if (f == state.end() || !f->is_object() || !f->contains(call)) {
        return std::nullopt;
    }
    update_state(k_machine_file, [&](base::Json& s) {
        auto& failures = s["failures"];
        if (!failures.is_object() || !failures.contains(call)) {
            return false;
        }
        auto& entry = failures[call];
        code = entry.value("code", int64_t{0});
        int times = entry.value("times", -1);
        if (times < 0) {
            return false;
        }
        if (times <= 1) {
            failures.erase(call);
        } else {
            entry["times"] = times - 1;
        }
        return true;
    });
    return code;
}

void set_last_error(uint32_t code) {
    t_last_error = code;
}

Rect rect_from_json(const base::Json& json) {
    Rect r;
    if (!json.is_array() || json.size() != 4) {
        return r;
    }
    for (const auto& v : json) {
        if (!v.is_number_integer()) {
            return r;
        }
    }
    r.left = json[0].get<int32_t>();
    r.top = json[1].get<int32_t>();
    r.right = json[2].get<int32_t>();
    r.bottom = json[3].get<int32_t>();
    return r;
}

base::Json rect_to_json(const Rect& rect) {
    return base::Json::array({rect.left, rect.top, rect.right, rect.bottom});
}

bool is_own_program(const std::string& file_name) {
    return file_name == "vyreshell" || file_name == "vyrebrowser" || file_name == "vyresetup";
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
    st.parent_pid = static_cast<uint32_t>(std::strtoul(text->c_str() + close + 4, nullptr, 10));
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

}  // namespace sim::detail
}  // namespace win
