#pragma once
// The Wallpaper Engine projects installed from the Workshop or made in Wallpaper Engine, listed
// for the pages and applied: a video project plays in the shell's own live wallpaper, any other
// kind is handed to Wallpaper Engine.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"

namespace shell::wallpaper {

struct EngineProject {
    std::string id, title, kind, folder, thumb;
    std::vector<std::string> tags;
};
base::Json engine_project_json(const EngineProject& p);

std::optional<EngineProject> read_we_project(const std::string& id, const std::string& folder);
std::vector<EngineProject> list_we_projects();

// `we_list`, `we_apply`.
base::Status register_we_project_owners();

}  // namespace shell::wallpaper
