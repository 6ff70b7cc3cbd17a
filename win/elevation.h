#pragma once
// Running a program with administrator rights through the user-account-control prompt and
// waiting for it.
#include <cstdint>
#include <string>

#include "win/types.h"

namespace win {

inline constexpr uint32_t k_error_cancelled = 1223;  // the user declined the prompt

struct ElevatedRun {
    bool started = false;
    uint32_t error = 0;      // the Win32 error of a failed start
    uint32_t exit_code = 0;  // the program's, once it ended
};

// ShellExecuteExW with the verb "runas", SEE_MASK_NOCLOSEPROCESS, no owner window and the show
// command; then waits for the process without a time limit and closes its handle.
ElevatedRun run_elevated(const std::string& file, const std::string& params, int show_cmd);

}  // namespace win
