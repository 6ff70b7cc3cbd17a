#pragma once
// The owners of the commands whose whole work is a few lines, held by the command interface.
#include "shell/commands/commands.h"

namespace shell::commands::owners {

Reply log_page(const Call& call);
Reply get_settings(const Call& call);
Reply take_pending_tab(const Call& call);
Reply quit_app(const Call& call);
Reply whats_new_release(const Call& call);
Reply whats_new_seen(const Call& call);
Reply open_log_folder(const Call& call);
Reply save_settings(const Call& call);

}  // namespace shell::commands::owners
