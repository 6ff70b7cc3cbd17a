#pragma once
// Which executable a Start-menu app starts, and which app a window belongs to.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/apps/apps.h"

namespace shell::apps {

// The executable behind a shell item (a shortcut file's path, "shell:AppsFolder\<id>"): the
// link's target, or the program an updater's "--processStart" names beside it; empty when the
// item is no link to a program.
std::string shell_item_exe_path(const std::string& parsing_name);
// The lower-case executable path an app id starts, remembered for the process; may be empty.
std::string app_exe_path(const std::string& app_id);
// The app of a window: by its user-model id, else by its executable's path, exact before a match
// by file name in the app's folder or below.
std::optional<App> match_app_for_window(const std::vector<App>& apps, std::string_view exe,
                                        std::string_view aumid);
// The same on the Start-menu list, read again from Windows at most every 30 s for windows that
// match nothing.
std::optional<App> app_for_window(std::string_view exe, std::string_view aumid);
std::map<std::string, std::string> apps_exes(const std::vector<std::string>& ids);

namespace test_hooks {
void forget_app_identity();
}  // namespace test_hooks

}  // namespace shell::apps
