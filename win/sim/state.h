#pragma once
// Inside the stand-in: its state files below <root>/sim, each read and changed under an
// inter-process lock, the failure table, the thread's last error and Linux's real processes.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/json.h"
#include "win/types.h"

namespace win::sim::detail {

inline constexpr const char* k_machine_file = "machine.json";
inline constexpr const char* k_registry_file = "registry.json";
inline constexpr const char* k_windows_file = "windows.json";
inline constexpr const char* k_message_boxes_file = "message-boxes.jsonl";
inline constexpr const char* k_launches_file = "launches.jsonl";
inline constexpr const char* k_shell_notifications_file = "shell-notifications.jsonl";
inline constexpr const char* k_messages_file = "messages.jsonl";

// The first window handle of a machine; later ones follow 0x10 apart.
inline constexpr int64_t k_first_hwnd = 0x10010;
// Pids from here up are the stand-in\'s own processes; those below are real Linux ones.
inline constexpr uint32_t k_first_emulated_pid = 5000000;

// Removes a window from the window state; the foreground passes to the next visible window.
bool remove_window_from(base::Json& windows_state, int64_t hwnd);

// The whole state file (an empty object when it is missing or unreadable).
base::Json read_state(const std::string& file);
// The same, shared and not copied: parsed again only after a write by any process.
std::shared_ptr<const base::Json> state_snapshot(const std::string& file);
// Changes whenever the process's root is set; 0 while it follows the environment.
uint64_t root_epoch();
// Drops every parsed state; for a root made again in place.
void forget_state_cache();
// The file's change count, which every write by any process moves on (0 when it has none).
uint64_t change_count(const std::string& file);
// Blocks until the file's change count is no longer seen, the root changes or ms have passed:
// take the count before reading the state, and a write in between is never missed.
void wait_for_change(const std::string& file, uint64_t seen, int64_t ms);
// Tells every process that a state file was written other than through update_state.
void note_replaced(const std::string& file);
// Runs change on the state under the file's lock; writes it back when change answers true.
// Answers false when that write failed. Never call another state function of the same file from
// inside change.
bool update_state(const std::string& file, const std::function<bool(base::Json&)>& change);
void append_record(const std::string& file, const base::Json& record);
std::vector<base::Json> read_records(const std::string& file);

// The array under key, or an empty one; never a copy.
const base::Json& array_of(const base::Json& object, const char* key);
// A temporary object would be gone before its array is read.
const base::Json& array_of(base::Json&& object, const char* key) = delete;

// When the call is set to fail: its code (one use taken from a limited failure). Take it before
// changing any state file, never inside update_state.
std::optional<int64_t> take_failure(const std::string& call);
// The same, as a Win32 error code.
std::optional<uint32_t> failure(const char* call);
// The description a failing COM call leaves behind (GetErrorInfo), as set for it; empty when none.
std::string failure_description(const char* call);

// Returns once the call is not held (or after a minute): a held call looks slow to its caller.
void wait_while_held(const char* call);

// The native file an exe text names: a Windows path's, or a native absolute path as given; none
// for any other text.
std::optional<std::filesystem::path> exe_text_path(const std::string& exe);

void set_last_error(uint32_t code);

// [left, top, right, bottom] in the state files.
Rect rect_from_json(const base::Json& json);
base::Json rect_to_json(const Rect& rect);

// The registry file's tree from a description's "registry" object (key path -> values); error
// says what is wrong with it.
std::optional<base::Json> registry_from_description(const base::Json& keys, std::string& error);

// Our own programs: their Linux files carry no ".exe", Windows shows it.
bool is_own_program(const std::string& file_name);
// Our programs' web views run in the web engine's helper processes, which stand for the web
// view's own processes of Windows, with its image name.
inline constexpr const char* k_web_view_image = "msedgewebview2.exe";
bool is_web_view_helper(const std::string& file_name);

// A real process as /proc/<pid>/stat tells it; none once it has ended.
struct ProcStat {
    uint32_t parent_pid = 0;
    char state = '?';  // 'Z' and 'X': ended, not yet or already reaped
    std::string comm;
    // When it started, in clock ticks since boot: with the pid, it names one process for good.
    uint64_t start_ticks = 0;
};
std::optional<ProcStat> read_proc_stat(uint32_t pid);
// The real processes' pids, ascending.
std::vector<uint32_t> real_pids();
// The same, each with the inode number of its /proc folder: a pid that comes back for another
// process comes back with another number, so the pair names one process without opening it.
struct RealPid {
    uint32_t pid = 0;
    uint64_t inode = 0;
};
std::vector<RealPid> real_pid_entries();
// The file a real process runs, without the " (deleted)" Linux adds when it was replaced.
std::optional<std::filesystem::path> real_exe(uint32_t pid);
int pidfd_open(uint32_t pid);
// The resident memory of a real process in KiB (0 when it cannot be read).
uint64_t resident_kb(uint32_t pid);
// Puts the pid of a program started for real, and when it started, into its launch record.
void note_started(base::Json& record, uint32_t pid);
// Whether a real process belongs to this machine: this program, one the machine's programs
// started (a launch record names it), our own programs running for this root, and any process
// those started in turn. What runs
// beside the stand-in on the same computer (the test's runner, the display server, a terminal)
// is none of them.
bool is_process_of_machine(uint32_t pid);
// The same question for many processes at once: the launch records are read once, and what a
// walk up the parents learned serves the next process.
class MachineProcesses {
  public:
    MachineProcesses();
    // stat: the process's status when the caller has read it already.
    bool has(uint32_t pid, const ProcStat* stat = nullptr);

  private:
    std::set<std::pair<uint32_t, uint64_t>> launched_;
    std::map<uint32_t, bool> known_;
};
// Grows with every launch record: a process once found not to be the machine's may be one whose
// launch was recorded since.
uint64_t launch_records_stamp();
// The real processes that belong to this machine, as is_process_of_machine tells, ascending. Every
// process list of the stand-in is made from these and the emulated ones.
std::vector<uint32_t> machine_pids();
// True when the process runs for a stand-in root other than this one: the one its start-up
// environment names, or for one of our own programs started without one, the unset root.
bool of_another_root(uint32_t pid);
// The session the programs of this user run in (1 unless set).
uint32_t console_session();
// The user as the machine names it, "DOMAIN\user".
std::string machine_user();
// The exit code Windows reports for a waited-for status; a program ended by a signal reads as
// ended from outside (STATUS_CONTROL_C_EXIT).
uint32_t exit_code_of(int status);

// The file name at the end of a Windows or native path.
std::string file_name_of(const std::string& path);
// ASCII letters in upper case, every other byte as it is.
std::string upper_ascii(std::string s);

}  // namespace win::sim::detail
