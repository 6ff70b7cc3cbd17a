#include "shell/wm/wm.h"

#include "base/unbuilt.h"

namespace shell::wm {

base::Status post_wm_command(uint32_t, uint64_t) {
    return base::not_available_yet("The window manager");
}

base::Status run_window_manager() {
    return base::not_available_yet("The window manager");
}

std::atomic<bool>& win_key_opens_start() {
    static std::atomic<bool> flag{false};
    return flag;
}

base::Result<std::string> pid_exe_name(uint32_t) {
    return base::not_available_yet("The window manager");
}

}  // namespace shell::wm
