#include "win/programs.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "base/file.h"
#include "base/json.h"
#include "base/threads.h"
#include "win/error.h"
#include "win/processes.h"
#include "win/shell.h"
#include "win/sim/apps.h"
#include "win/sim/launch.h"
#include "win/sim/programs.h"
#include "win/sim/sim.h"
#include "win/sim/state.h"

// Windows' command-line programs are answered here, in this process, from the stand-in's state;
// every other program is started for real with its output captured.
namespace win {
namespace {

using base::Json;
using namespace sim::detail;

constexpr const char* k_file_versions_file = "file-versions.json";
constexpr uint32_t k_first_emulated_pid = 5000000;
constexpr uint32_t k_error_bad_exe_format = 193;

std::string file_name_of(const std::string& path) {
    auto slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string upper_ascii(std::string s) {
    for (auto& c : s) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return s;
}

std::string machine_user() {
    auto state = read_state(k_machine_file);
    return state.value("domain", "VYRE-PC") + "\\" + state.value("user", "vyre");
}

// ---- The process table ----------------------------------------------------------------------

// The stand-in root a real process was started for; none when its start-up environment does not
// say (it then uses the default root) or cannot be read.
std::optional<std::string> sim_root_of(uint32_t pid, bool& readable) {
    auto env = base::read_file("/proc/" + std::to_string(pid) + "/environ");
    readable = env.ok();
    if (!env) {
        return std::nullopt;
    }
    const std::string key = "VYRE_SIM_ROOT=";
    size_t at = 0;
    while (at < env->size()) {
        auto end = env->find('\0', at);
        if (end == std::string::npos) {
            end = env->size();
        }
        if (env->compare(at, key.size(), key) == 0) {
            return env->substr(at + key.size(), end - at - key.size());
        }
        at = end + 1;
    }
    return std::nullopt;
}

bool same_root(const std::string& a, const std::filesystem::path& b) {
    std::error_code ec;
    auto x = std::filesystem::weakly_canonical(a, ec);
    auto y = std::filesystem::weakly_canonical(b, ec);
    return x == y;
}

// ---- Filters shared by tasklist and taskkill --------------------------------------------------

struct Filter {
    std::string field;  // upper case
    std::string op;     // upper case
    std::string value;
};

std::optional<Filter> parse_filter(const std::string& text) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size() && words.size() < 2) {
        while (i < text.size() && text[i] == ' ') {
            ++i;
        }
        auto end = text.find(' ', i);
        if (end == std::string::npos) {
            return std::nullopt;
        }
        words.push_back(text.substr(i, end - i));
        i = end;
    }
    while (i < text.size() && text[i] == ' ') {
        ++i;
    }
    if (words.size() != 2 || i >= text.size()) {
        return std::nullopt;
    }
    Filter f{upper_ascii(words[0]), upper_ascii(words[1]), text.substr(i)};
    while (!f.value.empty() && f.value.back() == ' ') {
        f.value.pop_back();
    }
    static const char* k_text_fields[] = {"IMAGENAME", "USERNAME", "SESSIONNAME", "STATUS"};
    static const char* k_number_fields[] = {"PID", "SESSION", "MEMUSAGE"};
    bool text_field = std::any_of(std::begin(k_text_fields), std::end(k_text_fields),
                                  [&](const char* n) { return f.field == n; });
    bool number_field = std::any_of(std::begin(k_number_fields), std::end(k_number_fields),
                                    [&](const char* n) { return f.field == n; });
    if (text_field && (f.op == "EQ" || f.op == "NE")) {
        return f;
    }
    if (number_field) {
        static const char* k_ops[] = {"EQ", "NE", "GT", "LT", "GE", "LE"};
        uint64_t n = 0;
        auto [p, ec] = std::from_chars(f.value.data(), f.value.data() + f.value.size(), n);
        bool ok = ec == std::errc() && p == f.value.data() + f.value.size();
        if (ok && std::any_of(std::begin(k_ops), std::end(k_ops),
                              [&](const char* o) { return f.op == o; })) {
            return f;
        }
    }
    return std::nullopt;
}

// Image names match case-insensitively, a trailing "*" matching any rest.
bool image_matches(const std::string& pattern, const std::string& image) {
    if (!pattern.empty() && pattern.back() == '*') {
        auto prefix = pattern.substr(0, pattern.size() - 1);
        return image.size() >= prefix.size() &&
               names_equal_ci(image.substr(0, prefix.size()), prefix);
    }
    return names_equal_ci(pattern, image);
}

bool user_matches(const std::string& value, const std::string& user) {
    if (value.find('\\') != std::string::npos) {
        return names_equal_ci(value, user);
    }
    auto slash = user.find('\\');
    return names_equal_ci(value, slash == std::string::npos ? user : user.substr(slash + 1));
}

std::string session_name(uint32_t session) {
    if (session == 0) {
        return "Services";
    }
    return session == console_session() ? "Console" : "RDP-Tcp#" + std::to_string(session);
}

bool passes(const Filter& f, const sim::ProcessRow& row) {
    bool eq = true;
    if (f.field == "IMAGENAME") {
        eq = image_matches(f.value, row.image);
    } else if (f.field == "USERNAME") {
        eq = user_matches(f.value, row.user);
    } else if (f.field == "SESSIONNAME") {
        eq = names_equal_ci(f.value, session_name(row.session));
    } else if (f.field == "STATUS") {
        eq = names_equal_ci(f.value, "RUNNING");
    } else {
        uint64_t want = std::stoull(f.value);
        uint64_t have = f.field == "PID"       ? row.pid
                        : f.field == "SESSION" ? row.session
                                               : row.mem_kb;
        if (f.op == "GT")
            return have > want;
        if (f.op == "LT")
            return have < want;
        if (f.op == "GE")
            return have >= want;
        if (f.op == "LE")
            return have <= want;
        eq = have == want;
    }
    return f.op == "NE" ? !eq : eq;
}

std::string grouped(uint64_t n) {
    auto s = std::to_string(n);
    for (int i = static_cast<int>(s.size()) - 3; i > 0; i -= 3) {
        s.insert(static_cast<size_t>(i), ",");
    }
    return s;
}

std::string csv_field(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        out += c;
        if (c == '"') {
            out += '"';
        }
    }
    return out + "\"";
}

std::string pad(std::string s, size_t width, bool right) {
    if (s.size() >= width) {
        return s.substr(0, width);
    }
    std::string fill(width - s.size(), ' ');
    return right ? fill + s : s + fill;
}

sim::ProgramAnswer invalid_option(const std::string& program, const std::string& arg) {
    return {1, "",
            "ERROR: Invalid argument/option - '" + arg + "'.\r\nType \"" + program +
                " /?\" for usage.\r\n"};
}

bool is_switch(const std::string& arg, const char* name) {
    return names_equal_ci(arg, std::string("/") + name) ||
           names_equal_ci(arg, std::string("-") + name);
}

// ---- PowerShell ---------------------------------------------------------------------------

// The length of a PowerShell single-quote character at s[i] (the ASCII one and U+2018 to
// U+201B), 0 when there is none.
size_t quote_at(const std::string& s, size_t i) {
    if (s[i] == '\'') {
        return 1;
    }
    if (i + 2 < s.size() && static_cast<unsigned char>(s[i]) == 0xE2 &&
        static_cast<unsigned char>(s[i + 1]) == 0x80) {
        auto c = static_cast<unsigned char>(s[i + 2]);
        if (c >= 0x98 && c <= 0x9B) {
            return 3;
        }
    }
    return 0;
}

std::string trim(const std::string& s) {
    auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) {
        return {};
    }
    auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

sim::ProgramAnswer parser_error(const std::string& command) {
    return {1, "",
            "At line:1 char:1\r\n+ " + command +
                "\r\nUnexpected token in expression or statement.\r\n"
                "    + CategoryInfo          : ParserError: (:) [], "
                "ParentContainsErrorRecordException\r\n"
                "    + FullyQualifiedErrorId : UnexpectedToken\r\n"};
}

// The one query the stand-in PowerShell knows: a file's product version.
sim::ProgramAnswer product_version_query(const std::string& command) {
    const std::string head = "(Get-Item -LiteralPath ";
    const std::string tail = ").VersionInfo.ProductVersion";
    auto text = trim(command);
    if (text.rfind(head, 0) != 0) {
        return {1, "",
                "The stand-in PowerShell answers only the product-version query of Get-Item.\r\n"};
    }
    size_t i = head.size();
    if (i >= text.size() || quote_at(text, i) == 0) {
        return parser_error(command);
    }
    i += quote_at(text, i);
    std::string literal;
    bool closed = false;
    while (i < text.size()) {
        size_t q = quote_at(text, i);
        if (q == 0) {
            literal += text[i++];
            continue;
        }
        size_t next = i + q < text.size() ? quote_at(text, i + q) : 0;
        if (next != 0) {
            literal += text.substr(i, q);
            i += q + next;
            continue;
        }
        i += q;
        closed = true;
        break;
    }
    if (!closed || trim(text.substr(i)) != tail) {
        return parser_error(command);
    }
    auto real = sim::real_file(literal);
    std::error_code ec;
    if (!std::filesystem::exists(real, ec)) {
        return {1, "",
                "Get-Item : Cannot find path '" + literal +
                    "' because it does not exist.\r\n"
                    "    + CategoryInfo          : ObjectNotFound: (" +
                    literal +
                    ":String) [Get-Item], ItemNotFoundException\r\n"
                    "    + FullyQualifiedErrorId : "
                    "PathNotFound,Microsoft.PowerShell.Commands.GetItemCommand\r\n"};
    }
    if (std::filesystem::is_directory(real, ec)) {
        return {0, "", ""};
    }
    auto version = sim::file_product_version(real);
    return {0, version ? *version + "\r\n" : "\r\n", ""};
}

// ---- Starting programs --------------------------------------------------------------------

enum class Emulated { none, tasklist, taskkill, powershell, whoami, shutdown };

Emulated emulated_program(const std::string& exe) {
    auto name = file_name_of(exe);
    if (name.size() > 4 && names_equal_ci(name.substr(name.size() - 4), ".exe")) {
        name.resize(name.size() - 4);
    }
    bool bare = exe.find_first_of("\\/") == std::string::npos;
    bool system = exe.size() > 3 && names_equal_ci(exe.substr(0, 11), "C:\\Windows\\");
    if (!bare && !system) {
        return Emulated::none;
    }
    if (names_equal_ci(name, "tasklist"))
        return Emulated::tasklist;
    if (names_equal_ci(name, "taskkill"))
        return Emulated::taskkill;
    if (names_equal_ci(name, "powershell"))
        return Emulated::powershell;
    if (names_equal_ci(name, "whoami"))
        return Emulated::whoami;
    if (names_equal_ci(name, "shutdown"))
        return Emulated::shutdown;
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
        case Emulated::none:
            break;
    }
    return "";
}

std::optional<std::filesystem::path> native_exe(const std::string& exe, uint32_t& error) {
    std::filesystem::path native;
    if (auto p = sim::native_path(exe)) {
        native = *p;
    } else if (!exe.empty() && exe[0] == '/') {
        native = exe;
    } else {
        error = k_error_file_not_found;
        return std::nullopt;
    }
    native = sim::real_file(native);
    std::error_code ec;
    if (!std::filesystem::exists(native, ec)) {
        error = std::filesystem::exists(native.parent_path(), ec) ? k_error_file_not_found
                                                                  : k_error_path_not_found;
        return std::nullopt;
    }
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

std::string error_description(uint32_t code) {
    const char* text = "Unknown error";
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
        case 1460:
            text = "This operation returned because the timeout period expired.";
            break;
        default:
            break;
    }
    return std::string(text) + " (os error " + std::to_string(code) + ")";
}

base::Result<ProgramOutput> run_program(const std::string& exe,
                                        const std::vector<std::string>& args,
                                        uint32_t creation_flags) {
    auto record = launch_record(exe, args, creation_flags);
    if (auto code = start_failure(exe)) {
        return refuse(record, *code);
    }
    if (auto kind = emulated_program(exe); kind != Emulated::none) {
        append_record(k_launches_file, record);
        auto a = run_emulated(kind, args);
        return ProgramOutput{a.exit_code, std::move(a.out), std::move(a.err)};
    }
    uint32_t code = 0;
    auto native = native_exe(exe, code);
    if (!native) {
        return refuse(record, code);
    }
    auto child = launch_program(*native, args, {}, true);
    if (!child) {
        return refuse(record, child.error);
    }
    note_started(record, static_cast<uint32_t>(child.pid));
    append_record(k_launches_file, record);
    ProgramOutput result;
    drain(child.out, child.err, result.out, result.err);
    int status = 0;
    while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exit_code = exit_code_of(status);
    return result;
}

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
    if (pid_ != 0 && !exit_) {
        pid_t pid = static_cast<pid_t>(pid_);
        base::start_thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    }
    pid_ = 0;
}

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
    exit_ = code;
    return true;
}

bool RunningProgram::wait(std::chrono::milliseconds limit) {
    if (exit_) {
        return true;
    }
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
    uint32_t code = 0;
    auto native = native_exe(exe, code);
    if (!native) {
        return refuse(record, code);
    }
    auto child = launch_program(*native, args, {}, false);
    if (!child) {
        return refuse(record, child.error);
    }
    note_started(record, static_cast<uint32_t>(child.pid));
    append_record(k_launches_file, record);
    return RunningProgram(static_cast<uint32_t>(child.pid),
                          pidfd_open(static_cast<uint32_t>(child.pid)));
}

namespace sim {

std::vector<ProcessRow> process_table() {
    std::vector<ProcessRow> rows;
    const auto me = machine_user();
    const auto session = console_session();
    const auto here = sim::root();
    const uid_t my_uid = ::getuid();
    for (uint32_t pid : real_pids()) {
        auto proc = read_proc_stat(pid);
        if (!proc || proc->state == 'Z' || proc->state == 'X') {
            continue;
        }
        struct stat st {};
        if (::stat(("/proc/" + std::to_string(pid)).c_str(), &st) != 0) {
            continue;
        }
        std::string image = proc->comm;
        if (auto exe = real_exe(pid)) {
            image = exe->filename().string();
        }
        if (detail::is_web_view_helper(image)) {
            image = detail::k_web_view_image;
        }
        // Every program file on Windows carries its ".exe"; ours and the host's alike.
        bool own = detail::is_own_program(image);
        if (!image.ends_with(".exe")) {
            image += ".exe";
        }
        // Programs started for another stand-in root run on another machine.
        bool readable = false;
        auto root_of = sim_root_of(pid, readable);
        if (root_of && !same_root(*root_of, here)) {
            continue;
        }
        if (!root_of && readable && own && !same_root(sim::unset_root().string(), here)) {
            continue;
        }
        // The user's own processes always show their environment, unless they are ending: one
        // that can no longer say which machine it belongs to is left out rather than guessed.
        if (!readable && st.st_uid == my_uid) {
            continue;
        }
        ProcessRow row;
        row.pid = pid;
        row.image = image;
        bool mine = st.st_uid == my_uid;
        row.user = mine ? me : "NT AUTHORITY\\SYSTEM";
        row.session = mine ? session : 0;
        row.mem_kb = resident_kb(pid);
        rows.push_back(std::move(row));
    }
    auto state = read_state(k_machine_file);
    for (const auto& p : state.value("processes", Json::array())) {
        if (!p.value("running", false)) {
            continue;
        }
        ProcessRow row;
        row.pid = p.value("pid", uint32_t{0});
        row.image = file_name_of(p.value("image", ""));
        row.user = p.value("user", me);
        row.session = p.value("session", session);
        row.mem_kb = p.value("mem_kb", uint64_t{8192});
        rows.push_back(std::move(row));
    }
    return rows;
}

void set_console_session(uint32_t session) {
    update_state(k_machine_file, [&](Json& s) {
        s["console_session"] = session;
        return true;
    });
}

namespace {
void set_process_fact(uint32_t pid, const char* key, const Json& value) {
    update_state(k_machine_file, [&](Json& s) {
        for (auto& p : s["processes"]) {
            if (p.value("pid", uint32_t{0}) == pid) {
                p[key] = value;
                return true;
            }
        }
        return false;
    });
}
}  // namespace

void set_process_memory(uint32_t pid, uint64_t bytes) {
    // The process table counts whole KiB, as tasklist does.
    set_process_fact(pid, "mem_kb", bytes / 1024);
}

void set_process_elevated(uint32_t pid, bool elevated) {
    set_process_fact(pid, "elevated", elevated);
}

void set_process_session_query_fails(uint32_t pid, bool fails) {
    set_process_fact(pid, "session_query_fails", fails);
}

void set_process_owner(uint32_t pid, const std::string& user, uint32_t session) {
    update_state(k_machine_file, [&](Json& s) {
        for (auto& p : s["processes"]) {
            if (p.value("pid", uint32_t{0}) == pid) {
                p["user"] = user;
                p["session"] = session;
                return true;
            }
        }
        return false;
    });
}

void set_file_product_version(const std::filesystem::path& path, const std::string& version) {
    auto real = real_file(path).lexically_normal();
    std::error_code ec;
    auto size = std::filesystem::file_size(real, ec);
    update_state(k_file_versions_file, [&](Json& s) {
        s[real.string()] = Json{{"version", version}, {"size", ec ? 0 : size}};
        return true;
    });
}

void clear_file_product_version(const std::filesystem::path& path) {
    auto real = real_file(path).lexically_normal();
    update_state(k_file_versions_file, [&](Json& s) { return s.erase(real.string()) > 0; });
}

std::optional<std::string> file_product_version(const std::filesystem::path& path) {
    auto real = real_file(path).lexically_normal();
    auto state = read_state(k_file_versions_file);
    auto it = state.find(real.string());
    if (it == state.end() || !it->is_object()) {
        return std::nullopt;
    }
    std::error_code ec;
    auto size = std::filesystem::file_size(real, ec);
    if (ec || size != it->value("size", uintmax_t{0})) {
        return std::nullopt;
    }
    return it->value("version", "");
}

ProgramAnswer run_tasklist(const std::vector<std::string>& args) {
    std::vector<Filter> filters;
    bool header = true;
    std::string format = "TABLE";
    for (size_t i = 0; i < args.size(); ++i) {
        const auto& a = args[i];
        if (is_switch(a, "FI") && i + 1 < args.size()) {
            auto f = parse_filter(args[++i]);
            if (!f) {
                return {1, "", "ERROR: The search filter cannot be recognized.\r\n"};
            }
            filters.push_back(*f);
        } else if (is_switch(a, "NH")) {
            header = false;
        } else if (is_switch(a, "FO") && i + 1 < args.size()) {
            format = upper_ascii(args[++i]);
            if (format != "TABLE" && format != "CSV" && format != "LIST") {
                return {1, "", "ERROR: Invalid value '" + args[i] + "' for the /FO option.\r\n"};
            }
        } else {
            return invalid_option("TASKLIST", a);
        }
    }
    if (!header && format == "LIST") {
        return {1, "", "ERROR: \"LIST\" format does not support /NH option.\r\n"};
    }
    std::vector<ProcessRow> rows;
    for (auto& row : process_table()) {
        if (std::all_of(filters.begin(), filters.end(),
                        [&](const Filter& f) { return passes(f, row); })) {
            rows.push_back(std::move(row));
        }
    }
    if (rows.empty()) {
        return {0, "INFO: No tasks are running which match the specified criteria.\r\n", ""};
    }
    std::string out;
    if (format == "CSV") {
        if (header) {
            out += "\"Image Name\",\"PID\",\"Session Name\",\"Session#\",\"Mem Usage\"\r\n";
        }
        for (const auto& r : rows) {
            out += csv_field(r.image) + "," + csv_field(std::to_string(r.pid)) + "," +
                   csv_field(session_name(r.session)) + "," + csv_field(std::to_string(r.session)) +
                   "," + csv_field(grouped(r.mem_kb) + " K") + "\r\n";
        }
    } else if (format == "LIST") {
        for (const auto& r : rows) {
            out += "\r\nImage Name:   " + r.image + "\r\nPID:          " + std::to_string(r.pid) +
                   "\r\nSession Name: " + session_name(r.session) +
                   "\r\nSession#:     " + std::to_string(r.session) +
                   "\r\nMem Usage:    " + grouped(r.mem_kb) + " K\r\n";
        }
    } else {
        if (header) {
            out +=
                "\r\nImage Name                     PID Session Name        Session#    Mem "
                "Usage\r\n"
                "========================= ======== ================ =========== ============\r\n";
        }
        for (const auto& r : rows) {
            out += pad(r.image, 25, false) + " " + pad(std::to_string(r.pid), 8, true) + " " +
                   pad(session_name(r.session), 16, false) + " " +
                   pad(std::to_string(r.session), 11, true) + " " +
                   pad(grouped(r.mem_kb) + " K", 12, true) + "\r\n";
        }
    }
    return {0, out, ""};
}

ProgramAnswer run_taskkill(const std::vector<std::string>& args) {
    std::vector<std::string> images;
    std::vector<uint32_t> pids;
    std::vector<Filter> filters;
    bool force = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const auto& a = args[i];
        if (is_switch(a, "IM") && i + 1 < args.size()) {
            images.push_back(args[++i]);
        } else if (is_switch(a, "PID") && i + 1 < args.size()) {
            uint32_t pid = 0;
            const auto& v = args[++i];
            auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), pid);
            if (ec != std::errc() || p != v.data() + v.size()) {
                return {1, "", "ERROR: Invalid syntax. Value expected for '/PID'.\r\n"};
            }
            pids.push_back(pid);
        } else if (is_switch(a, "FI") && i + 1 < args.size()) {
            auto f = parse_filter(args[++i]);
            if (!f) {
                return {1, "", "ERROR: The search filter cannot be recognized.\r\n"};
            }
            filters.push_back(*f);
        } else if (is_switch(a, "F")) {
            force = true;
        } else if (is_switch(a, "T")) {
        } else {
            return invalid_option("TASKKILL", a);
        }
    }
    if (images.empty() && pids.empty() && filters.empty()) {
        return {1, "",
                "ERROR: Invalid syntax. Neither /FI nor /PID nor /IM were specified.\r\n"
                "Type \"TASKKILL /?\" for usage.\r\n"};
    }
    auto table = process_table();
    ProgramAnswer answer;
    std::vector<ProcessRow> chosen;
    for (const auto& image : images) {
        bool any = false;
        for (const auto& r : table) {
            if (image_matches(image, r.image)) {
                any = true;
                chosen.push_back(r);
            }
        }
        if (!any && filters.empty()) {
            answer.err += "ERROR: The process \"" + image + "\" not found.\r\n";
            answer.exit_code = 128;
        }
    }
    for (uint32_t pid : pids) {
        auto it = std::find_if(table.begin(), table.end(),
                               [&](const ProcessRow& r) { return r.pid == pid; });
        if (it == table.end()) {
            if (filters.empty()) {
                answer.err += "ERROR: The process \"" + std::to_string(pid) + "\" not found.\r\n";
                answer.exit_code = 128;
            }
        } else {
            chosen.push_back(*it);
        }
    }
    if (images.empty() && pids.empty()) {
        chosen = table;
    }
    std::vector<ProcessRow> targets;
    for (const auto& r : chosen) {
        bool ok = std::all_of(filters.begin(), filters.end(),
                              [&](const Filter& f) { return passes(f, r); });
        bool seen = std::any_of(targets.begin(), targets.end(),
                                [&](const ProcessRow& t) { return t.pid == r.pid; });
        if (ok && !seen) {
            targets.push_back(r);
        }
    }
    if (targets.empty() && !filters.empty()) {
        return {0, "INFO: No tasks running with the specified criteria.\r\n", ""};
    }
    for (const auto& r : targets) {
        bool done = false;
        if (r.pid >= k_first_emulated_pid) {
            update_state(k_machine_file, [&](Json& s) {
                for (auto& p : s["processes"]) {
                    if (p.value("pid", uint32_t{0}) == r.pid && !p.value("access_denied", false)) {
                        p["running"] = false;
                        p["exit_code"] = 1;
                        done = true;
                        return true;
                    }
                }
                return false;
            });
        } else if (is_process_of_machine(r.pid)) {
            done = ::kill(static_cast<pid_t>(r.pid), force ? SIGKILL : SIGTERM) == 0;
        }
        if (!done) {
            answer.err += "ERROR: The process \"" + r.image + "\" with PID " +
                          std::to_string(r.pid) +
                          " could not be terminated.\r\nReason: Access is denied.\r\n";
            answer.exit_code = 1;
        } else if (force) {
            answer.out += "SUCCESS: The process \"" + r.image + "\" with PID " +
                          std::to_string(r.pid) + " has been terminated.\r\n";
        } else {
            answer.out += "SUCCESS: Sent termination signal to the process \"" + r.image +
                          "\" with PID " + std::to_string(r.pid) + ".\r\n";
        }
    }
    return answer;
}

std::string user_sid() {
    return state_snapshot(k_machine_file)
        ->value("sid", "S-1-5-21-3623811015-3361044348-30300820-1013");
}

ProgramAnswer run_whoami(const std::vector<std::string>& args) {
    bool user = false;
    bool no_header = false;
    std::string format = "TABLE";
    for (size_t i = 0; i < args.size(); ++i) {
        const auto& a = args[i];
        if (is_switch(a, "USER")) {
            user = true;
        } else if (is_switch(a, "NH")) {
            no_header = true;
        } else if (is_switch(a, "FO") && i + 1 < args.size()) {
            format = upper_ascii(args[++i]);
            if (format != "TABLE" && format != "LIST" && format != "CSV") {
                return invalid_option("WHOAMI", args[i]);
            }
        } else {
            return invalid_option("WHOAMI", a);
        }
    }
    // whoami names the account in lower case, whatever case it was created in.
    std::string name = machine_user();
    for (auto& c : name) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (!user) {
        if (!args.empty()) {
            return {1, "", "ERROR: Invalid syntax.\r\nType \"WHOAMI /?\" for usage.\r\n"};
        }
        return {0, name + "\r\n", ""};
    }
    if (no_header && format == "LIST") {
        return {1, "",
                "ERROR: /NH switch can be used only with TABLE and CSV formats.\r\n"
                "Type \"WHOAMI /?\" for usage.\r\n"};
    }
    const std::string sid = user_sid();
    std::string out;
    if (format == "CSV") {
        if (!no_header) {
            out += "\"User Name\",\"SID\"\r\n";
        }
        return {0, out + csv_field(name) + "," + csv_field(sid) + "\r\n", ""};
    }
    const std::string title = "\r\nUSER INFORMATION\r\n----------------\r\n\r\n";
    if (format == "LIST") {
        return {0, title + "User Name: " + name + "\r\nSID:       " + sid + "\r\n", ""};
    }
    size_t name_width = std::max(name.size(), std::string("User Name").size());
    size_t sid_width = std::max(sid.size(), std::string("SID").size());
    if (!no_header) {
        out += title + pad("User Name", name_width, false) + " " + pad("SID", sid_width, false) +
               "\r\n" + std::string(name_width, '=') + " " + std::string(sid_width, '=') + "\r\n";
    }
    return {0, out + pad(name, name_width, false) + " " + sid + "\r\n", ""};
}

ProgramAnswer run_shutdown(const std::vector<std::string>& args) {
    static const char* k_actions[] = {"S", "R", "L", "H", "P"};
    static const ProgramAnswer k_usage = {
        87, "",
        "Usage: shutdown [/i | /l | /s | /sg | /r | /g | /a | /p | /h | /e | /o] [/hybrid] "
        "[/soft] [/fw] [/f]\r\n"
        "    [/m \\\\computer][/t xxx][/d [p|u:]xx:yy [/c \"comment\"]]\r\n"};
    std::string action;
    bool timeout = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const auto& a = args[i];
        auto named = std::find_if(std::begin(k_actions), std::end(k_actions),
                                  [&](const char* n) { return is_switch(a, n); });
        if (named != std::end(k_actions)) {
            if (!action.empty()) {
                return k_usage;
            }
            action = *named;
        } else if (is_switch(a, "T") && i + 1 < args.size()) {
            const auto& v = args[++i];
            uint64_t seconds = 0;
            auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), seconds);
            if (ec != std::errc() || p != v.data() + v.size() || seconds > 315360000) {
                return k_usage;
            }
            timeout = true;
        } else if (is_switch(a, "C") && i + 1 < args.size()) {
            ++i;
        } else if (!is_switch(a, "F")) {
            return k_usage;
        }
    }
    // Signing out, hibernating and powering off happen at once: they take no time-out.
    if (action.empty() || (timeout && (action == "L" || action == "H" || action == "P"))) {
        return k_usage;
    }
    append_record("shutdown.jsonl", Json{{"args", args}});
    return {0, "", ""};
}

std::vector<std::vector<std::string>> shutdown_requests() {
    std::vector<std::vector<std::string>> out;
    for (const auto& r : read_records("shutdown.jsonl")) {
        out.push_back(r.value("args", std::vector<std::string>{}));
    }
    return out;
}

ProgramAnswer run_powershell(const std::vector<std::string>& args) {
    if (auto answer = detail::start_apps_answer(args)) {
        return *answer;
    }
    for (size_t i = 0; i < args.size(); ++i) {
        if (names_equal_ci(args[i], "-Command") || names_equal_ci(args[i], "-c")) {
            std::string command;
            for (size_t j = i + 1; j < args.size(); ++j) {
                command += (j > i + 1 ? " " : "") + args[j];
            }
            return product_version_query(command);
        }
        if (!names_equal_ci(args[i], "-NoProfile") && !names_equal_ci(args[i], "-NonInteractive")) {
            return {
                1, "",
                "The stand-in PowerShell takes only -NoProfile, -NonInteractive and -Command.\r\n"};
        }
    }
    return {1, "", "The stand-in PowerShell runs no interactive session.\r\n"};
}

}  // namespace sim
}  // namespace win
