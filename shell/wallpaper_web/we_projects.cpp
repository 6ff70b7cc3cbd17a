/*
 * Finds Wallpaper Engine projects on disk, describes them for the pages and applies one by its id.
 * A listing walks the Workshop folder of each Steam library and Wallpaper Engine's own project
 * folders, reads every project.json, attaches a cached thumbnail and sorts by title. Applying
 * scans the disk afresh, so an id counts only while its project can still be read. A video's path
 * goes into the settings before the live wallpaper is opened, while other kinds are handed to the
 * Wallpaper Engine program. The `we_apply` command then records the project and moves its tags to
 * the front of the liked ones.
 */
#include "shell/wallpaper_web/we_projects.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "base/file.h"
#include "base/image.h"
#include "base/utf.h"
#include "shell/commands/commands.h"
#include "shell/settings/save.h"
#include "shell/settings/store.h"
#include "shell/surface/windows.h"
#include "shell/wallpaper/engine.h"
#include "shell/wallpaper/engine_generation.h"
#include "shell/wallpaper/wallengine.h"
#include "shell/wallpaper/wallpaper.h"
#include "shell/wallpaper_web/thumbs.h"
#include "win/files.h"
#include "win/processes.h"

namespace shell::wallpaper {
namespace {

namespace fs = std::filesystem;
using base::Json;
using settings::Settings;

constexpr uint32_t k_thumb_box = 320;
constexpr int k_thumb_quality = 75;
// Only the first six tags of an applied project count, and the liked list is cut to 60, so one
// project with many tags can't push out all the others.
constexpr size_t k_liked_tags_taken = 6;
constexpr size_t k_liked_tags_kept = 60;
// A preview is a picture: no larger than a wallpaper file may be.
constexpr uint64_t k_max_preview_bytes = 40ull << 20;

// Gives the raw JSON for a field whose type is checked where it is used. Unreadable text, a parse
// failure and a top-level value that isn't an object all answer nothing.
std::optional<Json> read_project_json(const std::string& folder) {
    auto text = read_utf8_text(join_windows_path(folder, "project.json"));
    if (!text) {
        return std::nullopt;
    }
    auto value = base::parse_file_json(*text);
    if (!value || !value->is_object()) {
        return std::nullopt;
    }
    return value;
}

// The cached thumbnail, made from the preview when it is not there yet; "" on any failure.
std::string project_thumb(const std::string& id, const std::string& folder,
                          const std::optional<std::string>& preview) {
    if (!preview) {
        return "";
    }
    // The id keeps its prefix in the cache name: "ws-123" is stored as "we-ws-123.jpg".
    const fs::path cache = thumb_cache_folder() / ("we-" + id + ".jpg");
    // With an error code the check doesn't throw; a failed check reads as "not there" and the
    // thumbnail is made again.
    std::error_code ec;
    if (fs::exists(cache, ec)) {
        return cache.string();
    }
    auto bytes = win::read_file_bytes(join_windows_path(folder, *preview), k_max_preview_bytes);
    if (!bytes) {
        return "";
    }
    base::image::DecodeOptions options;
    options.max_pixels = base::image::k_max_decoded_pixels;
    options.fit_width = k_thumb_box;
    options.fit_height = k_thumb_box;
    auto decoded = base::image::decode(*bytes, options);
    if (!decoded) {
        return "";
    }
    // Worked out from the dimensions the decoder returned, not from the box it was asked for.
    const auto size =
        base::image::fit_size(decoded->width, decoded->height, k_thumb_box, k_thumb_box);
    auto jpeg = base::image::encode_jpeg(
        base::image::resize_area(*decoded, size.width, size.height), k_thumb_quality);
    // A failed write answers "" as well, so a page isn't given the path of a thumbnail that was
    // never stored.
    if (!jpeg || !base::write_file_atomic(cache, *jpeg)) {
        return "";
    }
    return cache.string();
}

// A folder that can't be listed adds nothing, so a library without Workshop content doesn't end
// the listing. The names are sorted because the later sort by title is stable: projects with equal
// titles then come out in the same order each time.
void list_into(std::vector<EngineProject>& out, const std::string& folder, const char* prefix) {
    auto names = win::list_folder(folder);
    if (!names) {
        return;
    }
    std::sort(names->begin(), names->end());
    for (const auto& name : *names) {
        // The id has to be valid UTF-8 to go out as JSON, so any other name is passed through
        // UTF-16 and back. The path below keeps the name as listed, since it has to open the
        // folder.
        const std::string shown =
            base::is_valid_utf8(name) ? name : base::utf16_to_utf8(base::utf8_to_utf16(name));
        if (auto p = read_we_project(prefix + shown, join_windows_path(folder, name))) {
            out.push_back(std::move(*p));
        }
    }
}

// Runs the whole scan for one id, including the making of thumbnails that are still missing, so a
// call can be slow. The first match wins.
std::optional<EngineProject> find_project(const std::string& id) {
    for (auto& p : list_we_projects()) {
        if (p.id == id) {
            return std::move(p);
        }
    }
    return std::nullopt;
}

commands::Reply we_list(const commands::Call&) {
    Json items = Json::array();
    for (const auto& p : list_we_projects()) {
        items.push_back(engine_project_json(p));
    }
    return Json{{"installed", wallpaper_engine_dir().has_value()}, {"items", std::move(items)}};
}

commands::Reply we_apply(const commands::Call& call) {
    const std::string id = call.args.text("id");
    auto& store = settings::settings_store();
    // Read before applying, which may set or clear livePath; it is compared below with the value
    // seen inside the update.
    const std::string live_before = store.snapshot()->wallpaper.livePath;
    if (auto applied = apply_look_engine_wallpaper(id); !applied) {
        return commands::Reply::error(applied.error());
    }
    std::vector<std::string> tags;
    // A project that has vanished since it was applied only leaves the tags empty; it is still
    // recorded as the last one.
    if (auto p = find_project(id)) {
        tags = std::move(p->tags);
    }
    std::string live_after;
    auto saved = store.update([&](Settings& s) {
        auto& liked = s.liveBrowser.likedTags;
        // Each tag is removed and put at the front, so none appears twice and the last one handled
        // ends up first: tags "A", "B" with liked "b", "c" give "b", "a", "c".
        for (size_t i = 0; i < tags.size() && i < k_liked_tags_taken; ++i) {
            const std::string tag = base::to_lower(tags[i]);
            std::erase(liked, tag);
            liked.insert(liked.begin(), tag);
        }
        if (liked.size() > k_liked_tags_kept) {
            liked.resize(k_liked_tags_kept);
        }
        s.weLast = id;
        live_after = s.wallpaper.livePath;
        return true;
    });
    if (!saved) {
        return commands::Reply::error(saved.error());
    }
    // Sent only when the live path really changed, so applying the same video again tells the
    // pages nothing.
    if (live_after != live_before) {
        (void)settings::emit_settings_changed(surface::settings_events(call.app), store);
    }
    return Json();
}

}  // namespace

Json engine_project_json(const EngineProject& p) {
    return Json{{"id", p.id},         {"title", p.title}, {"kind", p.kind},
                {"folder", p.folder}, {"thumb", p.thumb}, {"tags", p.tags}};
}

std::optional<EngineProject> read_we_project(const std::string& id, const std::string& folder) {
    auto text = read_utf8_text(join_windows_path(folder, "project.json"));
    if (!text) {
        return std::nullopt;
    }
    auto file = parse_project_file(*text);
    if (!file) {
        return std::nullopt;
    }
    EngineProject p;
    p.id = id;
    p.title = std::move(file->title);
    // Lower case, because applying compares the kind with "video" exactly.
    p.kind = base::to_lower(file->type);
    p.folder = folder;
    p.tags = std::move(file->tags);
    p.thumb = project_thumb(id, folder, file->preview);
    return p;
}

std::vector<EngineProject> list_we_projects() {
    std::vector<EngineProject> out;
    for (const auto& library : steam_library_folders()) {
        list_into(out, join_windows_path(library, "steamapps\\workshop\\content\\431960"), "ws-");
    }
    if (auto dir = wallpaper_engine_dir()) {
        list_into(out, join_windows_path(*dir, "projects\\myprojects"), "proj-");
        list_into(out, join_windows_path(*dir, "projects\\defaultprojects"), "proj-");
    }
    // Lower-cased titles are computed once, and indices are sorted instead of whole projects:
    // "beta", "Alpha" give the order 1, 0. Each index occurs once, so each project is moved out
    // just once below.
    std::vector<std::string> keys;
    keys.reserve(out.size());
    std::vector<size_t> order(out.size());
    for (size_t i = 0; i < out.size(); ++i) {
        keys.push_back(base::to_lower(out[i].title));
        order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return keys[a] < keys[b]; });
    std::vector<EngineProject> sorted;
    sorted.reserve(out.size());
    for (size_t i : order) {
        sorted.push_back(std::move(out[i]));
    }
    return sorted;
}

// Success means different things for the two kinds: for a video it is the answer of opening the
// live wallpaper, for any other only that the program was started.
base::Status apply_look_engine_wallpaper(const std::string& engine_id) {
    auto project = find_project(engine_id);
    if (!project) {
        return base::Err{"That Wallpaper Engine wallpaper is no longer installed."};
    }
    const auto parsed = read_project_json(project->folder);
    if (project->kind != "video") {
        // Checked before anything is closed, so a missing program leaves the running live
        // wallpaper as it was.
        auto exe = wallpaper_engine_exe();
        if (!exe || !*exe) {
            return base::Err{"Wallpaper Engine is not installed."};
        }
        // The shell's own live wallpaper makes way first, and its path is cleared so the settings
        // no longer name a video that isn't playing.
        if (!settings::settings_store().snapshot()->wallpaper.livePath.empty()) {
            (void)close_livewall();
            (void)settings::settings_store().update([](Settings& s) {
                s.wallpaper.livePath.clear();
                return true;
            });
        }
        (void)next_close_generation();
        auto started = win::create_process(**exe,
                                           {"-control", "openWallpaper", "-file",
                                            join_windows_path(project->folder, "project.json")},
                                           0);
        if (!started) {
            return base::Err{"could not start Wallpaper Engine: " + started.error()};
        }
        return {};
    }
    std::optional<std::string> file;
    if (parsed) {
        // The type is checked first, since get<std::string> throws on a number or null.
        if (auto it = parsed->find("file"); it != parsed->end() && it->is_string()) {
            file = it->get<std::string>();
        }
    }
    if (!file) {
        return base::Err{"video wallpaper without a file"};
    }
    // A name that leaves the project's folder counts as no file there at all.
    const std::string video =
        is_relative_inside(*file)
            ? join_windows_path(project->folder, replace_all(*file, "/", "\\"))
            : "";
    if (video.empty() || !win::file_exists(video)) {
        return base::Err{"The video file is missing."};
    }
    // Saved before opening, because open_livewall is given no path. When saving fails, nothing is
    // opened and that error is the answer.
    if (auto saved = settings::settings_store().update([&](Settings& s) {
            s.wallpaper.livePath = win::local_path(video);
            return true;
        });
        !saved) {
        return saved;
    }
    return open_livewall();
}

base::Status register_we_project_owners() {
    static constexpr commands::OwnerEntry k_owners[] = {
        {"we_list", we_list},
        {"we_apply", we_apply},
    };
    return commands::register_owners(k_owners);
}

}  // namespace shell::wallpaper
