#pragma once
#include <cstdint>

#include "base/result.h"

namespace shell::wm {

// Puts an action on the window manager's queue and wakes its thread.
base::Status post_wm_command(uint32_t code, uint64_t arg);

}  // namespace shell::wm
