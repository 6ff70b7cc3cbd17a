#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "base/result.h"

namespace shell::wm {

// Puts an action on the window manager's queue and wakes its thread.
base::Status post_wm_command(uint32_t code, uint64_t arg);
// The image file name of a process, read with limited query rights; empty when the process
// cannot be opened or queried.
base::Result<std::string> pid_exe_name(uint32_t pid);

// The window manager's thread body; returns only when it gives up.
base::Status run_window_manager();
// True while the Windows key opens the shell's start menu.
std::atomic<bool>& win_key_opens_start();

}  // namespace shell::wm
