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

// What the listing reads of a project.json text: none when it is no object or has no kind.
struct ProjectFile {
    std::string kind, title;
    std::vector<std::string> tags;
    // Names relative to the project folder; none when missing, not a text, or a name that would
    // leave the folder (absolute, a drive, UNC, a ".." part).
    std::optional<std::string> preview, file;
};
std::optional<ProjectFile> parse_project_file(std::string_view text);
// Whether a name from project.json stays inside the project's folder.
bool is_relative_inside(std::string_view name);

std::optional<EngineProject> read_we_project(const std::string& id, const std::string& folder);
std::vector<EngineProject> list_we_projects();

// `we_list`, `we_apply`.
base::Status register_we_project_owners();

}  // namespace shell::wallpaper
