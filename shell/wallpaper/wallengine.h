#pragma once
// Wallpaper Engine and the Steam libraries it is installed in, found through the registry and
// the libraries' files. Pure readers of the outside files stand apart for tests and fuzzing.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace shell::wallpaper {

// The library folders of one libraryfolders.vdf, in file order: every line whose quoted pieces
// are exactly "path" and a value, the value's doubled backslashes made single.
std::vector<std::string> parse_library_folders(std::string_view vdf);
// Steam's own folder first, then the libraries of its libraryfolders.vdf, no text twice; empty
// when Steam's folder is not registered.
std::vector<std::string> steam_library_folders();
// The first library's "steamapps\common\wallpaper_engine" holding one of its executables.
std::optional<std::string> wallpaper_engine_dir();
// Whether a process image path is one of Wallpaper Engine's executables.
bool is_wallpaper_engine_image(std::string_view image_path);
bool wallpaper_engine_running();
// The "file" of the first selected wallpaper in Wallpaper Engine's config.json text, slashes
// made backslashes; none when the text is no such file.
std::optional<std::string> selected_wallpaper_file(std::string_view config_text);
// The project.json beside the selected wallpaper's file, when it exists.
std::optional<std::string> we_selected_wallpaper();

// What the project listing reads of a project.json text (leading byte-order marks dropped): none
// when it is no JSON object or its "type" is missing, no text or empty.
struct ProjectFile {
    std::string type;   // as written; the listing shows it in lower case
    std::string title;  // "Untitled" when missing or no text
    // The text tags in order, without "Unspecified".
    std::vector<std::string> tags;
    // Names relative to the project folder, slashes made backslashes; none when missing, no text,
    // or a name that would leave the folder (empty, absolute, a drive, UNC, a ".." part).
    std::optional<std::string> preview, file;
};
std::optional<ProjectFile> parse_project_file(std::string_view text);
// Whether a name from project.json stays inside the project's folder.
bool is_relative_inside(std::string_view name);

// Folder of a Windows path (everything before its last backslash), "" when it has none.
std::string windows_parent(std::string_view path);
// The text with every from made to.
std::string replace_all(std::string text, std::string_view from, std::string_view to);

}  // namespace shell::wallpaper
