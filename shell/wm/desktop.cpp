// The desktop tidy: which shortcuts on the desktop would move into which group folder, and
// moving the ticked ones there with one entry in the change journal.
#include <algorithm>
#include <array>
#include <filesystem>

#include "base/file.h"
#include "base/json.h"
#include "base/utf.h"
#include "shell/apps/apps.h"
#include "shell/apps/groups.h"
#include "shell/services/journal.h"
#include "shell/wm/internal.h"
#include "win/error.h"
#include "win/files.h"
#include "win/programs.h"
#include "win/registry.h"
#include "win/shell.h"

namespace shell::wm {
namespace {

namespace fs = std::filesystem;
using base::Json;

constexpr const char* k_no_desktop = "Could not find your desktop folder.";

std::string path_text(const fs::path& p) {
    return base::utf16_to_utf8(base::utf8_to_utf16(p.string()));
}

// Reading the metadata, following links: anything there at all.
bool something_at(const fs::path& p) {
    // Status follows links, so a link whose target is gone counts as nothing there, and so does a
    // path whose status can't be read.
    std::error_code ec;
    return fs::exists(fs::status(p, ec)) && !ec;
}

bool icons_hidden() {
    auto v = win::reg_get_value(win::RegRoot::current_user,
                                "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced",
                                "HideIcons", win::k_rrf_rt_reg_dword);
    // A missing or unreadable value counts as icons shown.
    return v && v->number != 0;
}

}  // namespace

// Changes nothing on disk. Each shortcut ends up in moves or, when its destination name is taken,
// in skipped; tidy_desktop later picks from moves by the file name.
Json plan_desktop_tidy() {
    auto desktop = win::known_folder(win::KnownFolder::desktop);
    if (!desktop) {
        return Json{{"error", k_no_desktop}};
    }
    const auto groups = apps::load_groups_file();
    Json moves = Json::array();
    Json skipped = Json::array();
    for (const auto& e : apps::list_desktop_entries(*desktop)) {
        // Assignments are keyed by "file:" plus the full path. A stored assignment wins, and the
        // classifier is asked only when there is none.
        const std::string id = "file:" + e.path;
        auto assigned = groups.assign.find(id);
        const std::string group_id =
            assigned != groups.assign.end()
                ? assigned->second
                : std::string(apps::classify_app_group(e.name, id, e.target));
        // Stays "Other" when the group id matches none of the loaded groups.
        std::string label = "Other";
        for (const auto& g : groups.groups) {
            if (g.id == group_id) {
                label = g.name;
                break;
            }
        }
        const std::string folder = apps::group_folder_name(label);
        const std::string file = path_text(fs::path(e.path).filename());
        // The folder sits directly on the desktop: a.lnk in a group whose folder name is Games
        // would go to Games/a.lnk there.
        const fs::path to = *desktop / folder / fs::path(e.path).filename();
        if (!something_at(to)) {
            moves.push_back(Json{{"file", file},
                                 {"from", e.path},
                                 {"group", label},
                                 {"name", e.name},
                                 {"to", path_text(to)}});
        } else {
            skipped.push_back(
                Json{{"file", file}, {"reason", folder + " already has a file with this name"}});
        }
    }
    // Shortcuts on the public desktop are only counted, never planned for a move; the count stays
    // 0 when that folder can't be found.
    size_t public_count = 0;
    if (auto pub = win::known_folder(win::KnownFolder::public_desktop)) {
        public_count = apps::list_desktop_entries(*pub).size();
    }
    return Json{{"desktop", path_text(*desktop)},
                {"iconsHidden", icons_hidden()},
                {"moves", moves},
                {"publicCount", public_count},
                {"skipped", skipped}};
}

// The planning, the journal and the launcher rebuild are handed over as functions, so a caller can
// run tidy_desktop with others in their place.
TidyOps default_tidy_ops() {
    TidyOps ops;
    ops.plan = plan_desktop_tidy;
    ops.record_change = [](const Json& entry) { return services::record_change(entry); };
    ops.rebuild_launcher = [] { (void)apps::build_launcher_apps(true); };
    return ops;
}

base::Result<Json> tidy_desktop(const std::vector<std::string>& files, const TidyOps& ops) {
    // Planned afresh, because files holds only names: the paths come from this plan, and a name
    // without a planned move is passed over silently.
    const Json plan = ops.plan();
    if (plan.contains("error")) {
        return base::err(k_no_desktop);
    }
    auto desktop = win::known_folder(win::KnownFolder::desktop);
    if (!desktop) {
        return base::err(k_no_desktop);
    }
    Json errors = Json::array();
    std::vector<std::pair<std::string, std::string>> moved;
    std::vector<fs::path> created;
    for (const auto& m : plan["moves"]) {
        const std::string file = m.value("file", "");
        if (std::find(files.begin(), files.end(), file) == files.end()) {
            continue;
        }
        const fs::path to = m.value("to", "");
        const fs::path from = m.value("from", "");
        if (!to.has_parent_path()) {
            return base::err("bad path");
        }
        const fs::path folder = to.parent_path();
        const std::string last = folder.filename().string();
        // The destination folder must be a direct child of the desktop. Desktop/Games/a.lnk
        // passes; Desktop/a.lnk fails, since its folder is the desktop itself. The dot names are
        // refused because Desktop/.. also has the desktop as its parent but leads out of it.
        if (folder.parent_path().lexically_normal() != desktop->lexically_normal() ||
            last.empty() || last == "." || last == "..") {
            errors.push_back(file + ": unexpected destination");
            continue;
        }
        if (!something_at(folder)) {
            std::error_code ec;
            if (!fs::create_directory(folder, ec) || ec) {
                // create_directory answers false without an error when the folder already exists,
                // so that case gets a text of its own.
                errors.push_back(file + ": " + base::os_error_text(ec ? ec.value() : EEXIST));
                continue;
            }
            // Lists only folders made in this run, so the undo below never removes one that was
            // there before.
            created.push_back(folder);
        }
        // The move itself never replaces: a file that took the name since the plan stays.
        if (something_at(to)) {
            errors.push_back(file + ": a file with this name is already there");
            continue;
        }
        const uint32_t code = win::move_file(from, to);
        // The name can still be taken between the check above and the move; this code gets the
        // same text as that check.
        if (code == 183) {
            errors.push_back(file + ": a file with this name is already there");
        } else if (code != win::k_error_success) {
            errors.push_back(file + ": " + win::error_description(code));
        } else {
            // Keeps the plan's own strings, which the journal entry and the undo both use.
            moved.emplace_back(m.value("from", ""), m.value("to", ""));
        }
    }
    if (!moved.empty()) {
        Json moves = Json::array();
        for (const auto& [f, t] : moved) {
            moves.push_back(Json{{"from", f}, {"to", t}});
        }
        Json dirs = Json::array();
        for (const auto& d : created) {
            dirs.push_back(path_text(d));
        }
        auto recorded = ops.record_change(Json{{"kind", "desktopmove"},
                                               {"tweak", "app:desktop-tidy"},
                                               {"moves", moves},
                                               {"createdDirs", dirs}});
        if (!recorded.ok()) {
            // Every move the page promises is logged: without the entry, none of them stays.
            for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
                (void)win::move_file(it->second, it->first);
            }
            // Folders go after the files have moved back, newest first, and only when empty: a
            // file that could not return, or one put there meanwhile, keeps its folder.
            for (auto it = created.rbegin(); it != created.rend(); ++it) {
                std::error_code ec;
                if (fs::is_empty(*it, ec) && !ec) {
                    fs::remove(*it, ec);
                }
            }
            return base::err(recorded.error());
        }
    }
    // Failed files still give a successful result: errors names them, and moved counts only the
    // moves that went through.
    Json answer{{"errors", errors}, {"moved", moved.size()}};
    // Not reached when the journal failed and the moves were undone. The function may be unset.
    if (ops.rebuild_launcher) {
        ops.rebuild_launcher();
    }
    return answer;
}

}  // namespace shell::wm
