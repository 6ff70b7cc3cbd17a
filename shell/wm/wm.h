#pragma once
#include <cstdint>
#include <string>

#include "base/result.h"

namespace shell::wm {

// Puts an action on the window manager's queue and wakes its thread.
base::Status post_wm_command(uint32_t code, uint64_t arg);
// The image file name of a process, read with limited query rights; empty when the process
// cannot be opened or queried.
base::Result<std::string> pid_exe_name(uint32_t pid);

}  // namespace shell::wm
