#include "browser/data/data.h"

#include <array>

#include "base/unbuilt.h"
#include "win/shell.h"
#include "win/types.h"

namespace browser::data {
namespace {

constexpr std::array<std::string_view, 10> k_commands = {
    "blocker_info",   "blocker_update", "download_action", "downloads_clear", "downloads_list",
    "history_delete", "history_search", "suggest",         "vyre_theme",      "weather",
};

}  // namespace

base::Status rebuild_blocker(const std::string&) {
    return base::not_available_yet("The blocker");
}

base::Result<base::Json> blocker_counts() {
    return base::not_available_yet("The blocker");
}

base::Result<base::Json> vyre_theme() {
    return base::not_available_yet("The shell's look");
}

base::Result<std::string> download_folder() {
    return base::not_available_yet("The download list");
}

base::Status flush_history() {
    return base::not_available_yet("History");
}

base::Status clear_history() {
    return base::not_available_yet("History");
}

base::Status clear_finished_downloads() {
    return base::not_available_yet("The download list");
}

base::Status open_with_shell(const std::string& target) {
    if (win::shell_execute("open", target, std::nullopt, std::nullopt, win::k_sw_shownormal) <=
        32) {
        return base::err("Couldn't open " + target);
    }
    return {};
}

bool is_data_command(std::string_view name) {
    for (std::string_view c : k_commands) {
        if (c == name) {
            return true;
        }
    }
    return false;
}

base::Result<base::Json> run_data_command(std::string_view name, const base::Json&) {
    return base::not_available_yet(name);
}

}  // namespace browser::data
