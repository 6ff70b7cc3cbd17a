/*
 * Reads the text of Steam's library list, Wallpaper Engine's configuration and a project.json, and
 * checks the names found in them. Each reader takes text already in memory and answers with plain
 * values, so no file is opened here. Text that does not have the expected shape gives an empty
 * list or no value. Names taken from a project go through is_relative_inside before their slashes
 * are turned, while the selected wallpaper's path is only turned, not checked.
 */
#include <algorithm>
#include <cctype>

#include "shell/wallpaper/wallengine.h"

// The readers of Wallpaper Engine's and Steam's files: outside input, read with no trust in it.
namespace shell::wallpaper {
namespace {

using base::Json;

// True for an empty piece too. The parameter is an unsigned char because isspace is undefined for
// negative values, which bytes above 127 would be in a signed char.
bool blank(std::string_view piece) {
    return std::all_of(piece.begin(), piece.end(),
                       [](unsigned char c) { return std::isspace(c) != 0; });
}

// An object's own key wins over the same key deeper down, and only objects are entered, so a key
// inside an array is not found. The result points into v and is valid only as long as that
// document lives.
const base::Json* find_key_depth_first(const base::Json& v, std::string_view key) {
    if (!v.is_object()) {
        return nullptr;
    }
    if (auto it = v.find(key); it != v.end()) {
        return &*it;
    }
    for (const auto& [k, child] : v.items()) {
        if (auto* found = find_key_depth_first(child, key)) {
            return found;
        }
    }
    return nullptr;
}

// Missing, not a text and leaving the folder all end as no value, so the caller can't tell them
// apart. The check accepts both kinds of slash and so can run before the replacement.
std::optional<std::string> inside_name(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string() ||
        !is_relative_inside(it->get_ref<const std::string&>())) {
        return std::nullopt;
    }
    return replace_all(it->get<std::string>(), "/", "\\");
}

ProjectFile project_from(const Json& o) {
    ProjectFile p;
    // A type that is missing or no text stays empty here; parse_project_file turns that into no
    // project.
    if (auto type = o.find("type"); type != o.end() && type->is_string()) {
        p.type = type->get<std::string>();
    }
    auto title = o.find("title");
    p.title = title != o.end() && title->is_string() ? title->get<std::string>() : "Untitled";
    if (auto tags = o.find("tags"); tags != o.end() && tags->is_array()) {
        for (const auto& t : *tags) {
            if (t.is_string() && t.get_ref<const std::string&>() != "Unspecified") {
                p.tags.push_back(t.get<std::string>());
            }
        }
    }
    p.preview = inside_name(o, "preview");
    p.file = inside_name(o, "file");
    return p;
}

}  // namespace

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    // The search resumes after the inserted text, so a replacement is not itself replaced: with
    // two backslashes made one, four become two, not one. The text searched for must not be empty,
    // or it would be found at every position.
    for (size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

std::vector<std::string> parse_library_folders(std::string_view vdf) {
    std::vector<std::string> out;
    size_t start = 0;
    // The bound includes the size itself, so the empty rest after a final newline is still a line;
    // it yields no pieces.
    while (start <= vdf.size()) {
        size_t end = vdf.find('\n', start);
        std::string_view line =
            vdf.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        std::vector<std::string_view> pieces;
        size_t from = 0;
        // Cuts the line at each quote and drops blank pieces. A line with "path", a tab and
        // "D:\\Steam" splits into blank, path, tab, D:\\Steam and an empty rest, leaving two. A
        // line holding only "0" leaves one and is passed over, as is a path with an empty value.
        while (true) {
            const size_t quote = line.find('"', from);
            std::string_view piece = line.substr(
                from, quote == std::string_view::npos ? std::string_view::npos : quote - from);
            if (!piece.empty() && !blank(piece)) {
                pieces.push_back(piece);
            }
            if (quote == std::string_view::npos) {
                break;
            }
            from = quote + 1;
        }
        if (pieces.size() == 2 && pieces[0] == "path") {
            out.push_back(replace_all(std::string(pieces[1]), "\\\\", "\\"));
        }
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return out;
}

bool is_wallpaper_engine_image(std::string_view image_path) {
    std::string lower(image_path);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The tails begin with a backslash so that the whole file name must match:
    // C:\x\mywallpaper64.exe does not, nor does a bare wallpaper64.exe.
    auto ends = [&](std::string_view tail) {
        return lower.size() >= tail.size() &&
               std::string_view(lower).substr(lower.size() - tail.size()) == tail;
    };
    return ends("\\wallpaper64.exe") || ends("\\wallpaper32.exe");
}

std::optional<std::string> selected_wallpaper_file(std::string_view config_text) {
    // Another program's file: as deep as it likes, until the search below runs out of stack.
    auto config = base::parse_file_json(config_text);
    if (!config) {
        return std::nullopt;
    }
    // The pointer leads into config, which has to stay alive until the function returns.
    const base::Json* wall = find_key_depth_first(*config, "wallpaperconfig");
    if (!wall || !wall->is_object()) {
        return std::nullopt;
    }
    auto selected = wall->find("selectedwallpapers");
    if (selected == wall->end() || !selected->is_object()) {
        return std::nullopt;
    }
    // An entry that is no object or has no text under "file" is passed over, not taken as a
    // failure; the first usable one ends the search.
    for (const auto& [k, entry] : selected->items()) {
        if (entry.is_object()) {
            if (auto file = entry.find("file"); file != entry.end() && file->is_string()) {
                return replace_all(file->get<std::string>(), "/", "\\");
            }
        }
    }
    return std::nullopt;
}

std::string windows_parent(std::string_view path) {
    const size_t at = path.rfind('\\');
    return at == std::string_view::npos ? std::string() : std::string(path.substr(0, at));
}

bool is_relative_inside(std::string_view name) {
    if (name.empty() || name.front() == '\\' || name.front() == '/') {
        return false;
    }
    // A drive ("C:x"), or a stream of a file named before the colon.
    if (name.find(':') != std::string_view::npos) {
        return false;
    }
    // Looks at every part between slashes of either kind, since a climb can stand in the middle,
    // as in a/../../b. A single dot or an empty part, as in a//b, passes.
    size_t start = 0;
    while (start <= name.size()) {
        const size_t end = name.find_first_of("\\/", start);
        const std::string_view part = name.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // Windows drops a name's trailing dots and blanks, so ". ." and "..." climb as ".." does.
        if (part.find_first_not_of(". ") == std::string_view::npos &&
            std::count(part.begin(), part.end(), '.') >= 2) {
            return false;
        }
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return true;
}

std::optional<ProjectFile> parse_project_file(std::string_view text) {
    auto value = base::parse_file_json(text);
    if (!value || !value->is_object()) {
        return std::nullopt;
    }
    ProjectFile p = project_from(*value);
    if (p.type.empty()) {
        return std::nullopt;
    }
    return p;
}

}  // namespace shell::wallpaper
