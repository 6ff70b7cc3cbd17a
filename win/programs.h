#pragma once
// Starting programs whose output or end matters: Windows' own command-line programs (tasklist,
// taskkill, PowerShell) answering in their own output forms, and programs kept running under an
// open handle. Also the session of the running program and the system's error texts.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace win {

// ProcessIdToSessionId of the running program.
uint32_t current_session_id();

// FormatMessageW's text for a Win32 error code; none when the system has no message for it.
std::optional<std::string> system_message(uint32_t code);
// The same text ("Unknown error" when there is none) followed by " (os error N)".
std::string error_description(uint32_t code);

struct ProgramOutput {
    uint32_t exit_code = 0;
    std::string out;  // standard output, as the program wrote it
    std::string err;  // standard error
};

// CreateProcessW with both output streams captured, then waits for the program to end. exe is a
// program name found on the search path ("tasklist"), a Windows path or a native one. Fails only
// when the program cannot be started, with error_description of the Win32 error.
base::Result<ProgramOutput> run_program(const std::string& exe,
                                        const std::vector<std::string>& args,
                                        uint32_t creation_flags);

// A started program and its open process handle; the handle is closed when it goes out of scope,
// the program itself goes on.
class RunningProgram {
  public:
    RunningProgram(RunningProgram&& other) noexcept;
    RunningProgram& operator=(RunningProgram&& other) noexcept;
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;
    ~RunningProgram();

    uint32_t pid() const { return pid_; }
    // GetExitCodeProcess: k_still_active (259) while it runs; the error_description when the
    // query fails.
    base::Result<uint32_t> exit_code();
    // TerminateProcess with that exit code; false when it cannot be ended.
    bool terminate(uint32_t code);
    // WaitForSingleObject with a limit: true once the program has ended.
    bool wait(std::chrono::milliseconds limit);

  private:
    friend base::Result<RunningProgram> start_program(const std::string&,
                                                      const std::vector<std::string>&, uint32_t);
    RunningProgram(uint32_t pid, int fd) : pid_(pid), fd_(fd) {}
    void release();
    uint32_t pid_ = 0;
    int fd_ = -1;
    std::optional<uint32_t> exit_;
};

// CreateProcessW keeping the process handle; the program's output goes where the caller's goes.
base::Result<RunningProgram> start_program(const std::string& exe,
                                           const std::vector<std::string>& args,
                                           uint32_t creation_flags);

}  // namespace win
