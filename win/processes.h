#pragma once
// Processes: ids, snapshots, handles, image names and starting programs, with Windows' values.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace win {

struct ShellExecuteExInfo;

inline constexpr uint32_t k_process_query_information = 0x400;
inline constexpr uint32_t k_process_query_limited_information = 0x1000;
inline constexpr uint32_t k_synchronize = 0x100000;
inline constexpr uint32_t k_process_terminate = 0x1;
inline constexpr uint32_t k_process_all_access = 0x1fffff;
inline constexpr uint32_t k_still_active = 259;
inline constexpr uint32_t k_create_breakaway_from_job = 0x1000000;
inline constexpr uint32_t k_create_no_window = 0x8000000;

uint32_t current_pid();

// GetCurrentPackageFullName with a zero-length buffer: k_appmodel_error_no_package without a
// package identity, k_error_insufficient_buffer with one.
uint32_t current_package_full_name_length();

// One entry of a process snapshot; exe_name is the image file name alone ("explorer.exe").
struct ProcessEntry {
    uint32_t pid = 0;
    uint32_t parent_pid = 0;
    std::string exe_name;
};

// CreateToolhelp32Snapshot and its walk; none when the snapshot fails.
std::optional<std::vector<ProcessEntry>> process_snapshot();

// An open process handle; closed when it goes out of scope.
class Process {
  public:
    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process();

    uint32_t pid() const { return pid_; }
    uint32_t access() const { return access_; }
    // The implementation's own handle (a pidfd on Linux, -1 when there is none).
    int native() const { return fd_; }

  private:
    friend std::optional<Process> open_process(uint32_t pid, uint32_t access);
    friend base::Result<std::optional<Process>> shell_execute_ex(const ShellExecuteExInfo& info);
    friend base::Result<Process> create_process_with_handle(const std::string& exe,
                                                            const std::vector<std::string>& args,
                                                            uint32_t creation_flags);
    Process(uint32_t pid, uint32_t access, int fd) : pid_(pid), access_(access), fd_(fd) {}
    uint32_t pid_ = 0;
    uint32_t access_ = 0;
    int fd_ = -1;
};

// OpenProcess; none (with last_error) when the process does not exist or may not be opened.
std::optional<Process> open_process(uint32_t pid, uint32_t access);

// QueryFullProcessImageNameW in Win32 form ("C:\Windows\explorer.exe"). None when the handle
// lacks query access or the path with its NUL does not fit into max_utf16_units.
std::optional<std::string> query_full_image_name(const Process& process, uint32_t max_utf16_units);

// GetExitCodeProcess: k_still_active while the process runs.
std::optional<uint32_t> get_exit_code(const Process& process);

// WaitForSingleObject with no time limit: true once the process has ended, false when the
// wait fails (no SYNCHRONIZE access, for instance).
bool wait_for_exit(const Process& process);

// EnumProcesses into room for max_ids ids; ids beyond that are not seen.
std::optional<std::vector<uint32_t>> enum_processes(uint32_t max_ids);

// GetModuleFileNameW of the running program, in Windows form.
std::optional<std::string> current_exe_path();
// The running program's real path, for starting it again on this platform.
std::optional<std::string> current_exe_native_path();

// CreateProcessW of exe (Windows form or a native path) with exactly these arguments, in the
// working folder dir when given; the process is not waited for and its handles are closed at
// once. The error text carries the Win32 error code, which last_error() also answers.
base::Result<uint32_t> create_process(const std::string& exe, const std::vector<std::string>& args,
                                      uint32_t creation_flags,
                                      const std::optional<std::string>& dir = std::nullopt);

// CreateProcessW as above, keeping the process handle (all access) instead of closing it.
base::Result<Process> create_process_with_handle(const std::string& exe,
                                                 const std::vector<std::string>& args,
                                                 uint32_t creation_flags);
// TerminateProcess: ends the process with that exit code; false when it can't (last_error says),
// as for a process running as administrator when we are not.
bool terminate_process(const Process& process, uint32_t exit_code);

// ProcessIdToSessionId: the logon session of a process; none (with last_error) when the query
// fails, which Windows does for some protected and system processes.
std::optional<uint32_t> process_session_id(uint32_t pid);

// GetProcessMemoryInfo's WorkingSetSize in bytes; none (with last_error) when the handle lacks
// query access or the call fails.
std::optional<uint64_t> process_working_set(const Process& process);

}  // namespace win
