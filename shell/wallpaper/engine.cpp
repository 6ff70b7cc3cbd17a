
/*
 * Finds Wallpaper Engine through the Steam libraries and stops the wallpaper it is showing. The
 * search runs from the Steam path in the registry over the library folders to the first one
 * holding an executable; the selected project and the program to start are both derived from that
 * folder. A stop records the selected project if no such change is open, sends the close command
 * and schedules two more, which give up once the shared generation counter moves on.
 */
#include "shell/wallpaper/engine.h"

#include <unordered_set>

#include "base/threads.h"
#include "base/utf.h"
#include "shell/platform/platform.h"
#include "shell/services/journal.h"
#include "shell/wallpaper/engine_generation.h"
#include "shell/wallpaper/wallengine.h"
#include "win/files.h"
#include "win/processes.h"
#include "win/registry.h"

namespace shell::wallpaper {
namespace {

constexpr uintptr_t k_current_user = static_cast<uintptr_t>(win::RegRoot::current_user);
constexpr uint32_t k_process_query_limited_information = 0x1000;
// The follow-ups of a stop: Wallpaper Engine may still be drawing its wallpaper when the first
// command comes.
constexpr int64_t k_first_follow_up_ms = 1200;
constexpr int64_t k_second_follow_up_ms = 1800;

void send_close(const std::string& exe) {
    (void)win::create_process(exe, {"-control", "closeWallpaper"}, 0);
}

// Repeats the close command after the delay. With again set it queues one last repeat, so a stop
// at 0 ms is followed by commands at about 1200 and 3000 ms.
void follow_up(std::string exe, uint64_t generation, int64_t delay_ms, bool again) {
    base::run_after(delay_ms, [exe = std::move(exe), generation, again]() mutable {
        // Checked when the timer fires, not when it is set: a later request has moved the counter
        // by then, and this old one must not close its wallpaper.
        if (close_generation.load() != generation || !wallpaper_engine_running()) {
            return;
        }
        send_close(exe);
        if (again) {
            follow_up(std::move(exe), generation, k_second_follow_up_ms, false);
        }
    });
}

}  // namespace

std::string join_windows_path(const std::string& folder, std::string_view rest) {
    // An empty folder gives the name unchanged, and a folder that already ends in a backslash gets
    // no second one.
    return folder.empty() || folder.back() == '\\' ? folder + std::string(rest)
                                                   : folder + "\\" + std::string(rest);
}

std::optional<std::string> read_utf8_text(const std::string& path) {
    auto bytes = win::read_file_bytes(path);
    if (!bytes || !base::is_valid_utf8(*bytes)) {
        return std::nullopt;
    }
    return bytes;
}

std::vector<std::string> steam_library_folders() {
    auto steam = platform::reg_get_string(k_current_user, "Software\\Valve\\Steam", "SteamPath");
    if (!steam) {
        return {};
    }
    // The Steam folder is itself a library and comes first, so it is still searched when the list
    // of further libraries can't be read.
    std::vector<std::string> out{replace_all(*steam, "/", "\\")};
    auto vdf = read_utf8_text(join_windows_path(out.front(), "steamapps\\libraryfolders.vdf"));
    if (!vdf) {
        return out;
    }
    // Another program's file, as long as it likes: each folder is looked up once, not against
    // every folder before it.
    std::unordered_set<std::string> seen{out.front()};
    for (auto& folder : parse_library_folders(*vdf)) {
        if (seen.insert(folder).second) {
            out.push_back(std::move(folder));
        }
    }
    return out;
}

std::optional<std::string> wallpaper_engine_dir() {
    for (const auto& library : steam_library_folders()) {
        const std::string dir = join_windows_path(library, "steamapps\\common\\wallpaper_engine");
        if (win::file_exists(join_windows_path(dir, "wallpaper64.exe")) ||
            win::file_exists(join_windows_path(dir, "wallpaper32.exe"))) {
            return dir;
        }
    }
    return std::nullopt;
}

base::Result<std::optional<std::string>> wallpaper_engine_exe() {
    auto dir = wallpaper_engine_dir();
    if (!dir) {
        return std::optional<std::string>{};
    }
    const std::string x64 = join_windows_path(*dir, "wallpaper64.exe");
    // wallpaper_engine_dir has found at least one of the two files, so without the 64-bit one the
    // 32-bit one is taken unchecked.
    return std::optional<std::string>{
        win::file_exists(x64) ? x64 : join_windows_path(*dir, "wallpaper32.exe")};
}

bool wallpaper_engine_running() {
    auto pids = win::enum_processes(4096);
    // A failed listing counts as not running, which makes close_wallpaper_engine do nothing and
    // report success.
    if (!pids) {
        return false;
    }
    for (uint32_t pid : *pids) {
        auto process = win::open_process(pid, k_process_query_limited_information);
        if (!process) {
            continue;
        }
        auto image = win::query_full_image_name(*process, 512);
        if (image && is_wallpaper_engine_image(*image)) {
            return true;
        }
    }
    return false;
}

std::optional<std::string> we_selected_wallpaper() {
    auto dir = wallpaper_engine_dir();
    if (!dir) {
        return std::nullopt;
    }
    auto config = read_utf8_text(join_windows_path(*dir, "config.json"));
    if (!config) {
        return std::nullopt;
    }
    auto file = selected_wallpaper_file(*config);
    if (!file) {
        return std::nullopt;
    }
    // The configuration names the wallpaper's own file; the project file is looked for in the same
    // folder.
    const std::string project = join_windows_path(windows_parent(*file), "project.json");
    if (!win::file_exists(project)) {
        return std::nullopt;
    }
    return project;
}

base::Status close_wallpaper_engine() {
    if (!wallpaper_engine_running()) {
        return {};
    }
    auto exe = wallpaper_engine_exe();
    if (!exe || !*exe) {
        return {};
    }
    // Only the first stop after an undo records: the project the shell took over from.
    if (!services::has_open_change("wallpaperengine")) {
        if (auto shown = we_selected_wallpaper()) {
            (void)services::record_change_unless_open(base::Json{{"kind", "wallpaperengine"},
                                                                 {"tweak", "app:wallpaper-engine"},
                                                                 {"previous", *shown}});
        }
    }
    // Taken before the command is sent, so that follow-ups still waiting from an earlier stop give
    // up from here on.
    const uint64_t generation = next_close_generation();
    send_close(**exe);
    follow_up(**exe, generation, k_first_follow_up_ms, true);
    return {};
}

}  // namespace shell::wallpaper
