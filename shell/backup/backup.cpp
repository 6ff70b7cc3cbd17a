// Backups on this PC: the export from the stored settings, looks and wallpaper, and the import
// with its safety copy, its wallpaper file, its looks and the new settings.
#include "shell/backup/backup.h"

#include <set>
#include <system_error>

#include "base/file.h"
#include "base/utf.h"
#include "shell/looks/exchange.h"
#include "shell/looks/list.h"
#include "shell/platform/platform.h"
#include "shell/settings/save.h"
#include "shell/settings/store.h"
#include "win/files.h"
#include "win/paths.h"

namespace shell::backup {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view k_default_wallpaper_name = "wallpaper.jpg";

// The packed wallpaper: a plain file (not a link, not a folder) of at most the limit, read whole.
std::optional<PackedWallpaper> read_packable_wallpaper(const std::string& path) {
    if (path.empty()) {
        return std::nullopt;
    }
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(path, ec);
    if (ec || !fs::is_regular_file(st)) {
        return std::nullopt;
    }
    const auto size = fs::file_size(path, ec);
    if (ec || size > k_max_wallpaper_bytes) {
        return std::nullopt;
    }
    auto bytes = base::read_regular_file(path, k_max_wallpaper_bytes);
    // A file that grew past the limit since it was looked at is left out as well, and so is one
    // that is no picture: the backup carries the wallpaper, not whatever file the path names.
    if (!bytes || !looks::is_picture(*bytes)) {
        return std::nullopt;
    }
    std::string name = fs::path(path).filename().string();
    if (name.empty()) {
        name = k_default_wallpaper_name;
    }
    return PackedWallpaper{std::move(name), std::move(bytes.value())};
}

// A network path counts as missing unlooked at: looking would connect to the backup author's
// host with this user's credentials.
bool path_missing(const std::string& path) {
    return win::is_network_path(path) || !win::get_file_attributes(fs::u8path(path));
}

// Adds the document's looks that this PC does not hold yet; answers how many were taken.
uint64_t import_looks(const base::Json& doc, const looks::PictureSources& pictures) {
    std::set<std::string> own;
    for (const auto& look : looks::list_looks()) {
        if (!look.builtin) {
            own.insert(look.id);
        }
    }
    const auto list = doc.find("looks");
    if (list == doc.end() || !list->is_array()) {
        return 0;
    }
    uint64_t added = 0;
    for (const auto& element : *list) {
        std::string id;
        if (element.is_object()) {
            const auto it = element.find("id");
            if (it != element.end() && it->is_string()) {
                id = it->get<std::string>();
            }
        }
        if (own.contains(id)) {
            continue;
        }
        if (looks::import_look_json(base::dump_compact(element), pictures)) {
            ++added;
        }
    }
    return added;
}

}  // namespace

base::Result<base::Json> build_backup_value() {
    settings::Settings s = settings::load_settings();
    auto wallpaper = read_packable_wallpaper(s.theme.wallpaper.path);
    return make_backup_value(std::move(s), looks::list_looks(), std::move(wallpaper));
}

base::Status write_backup_file(const base::Json& value, const fs::path& path) {
    // A pipe or a device there is refused before anything is written; a folder fails the rename
    // below, which keeps the written backup beside it.
    if (std::error_code ec; !std::filesystem::is_directory(path, ec)) {
        if (auto target = base::writable_target(path); !target) {
            return target;
        }
    }
    const BackupPieces bytes = backup_file_pieces(value);
    return base::write_file_atomic_through(path, bytes.pieces, backup_temp_path(path),
                                           base::FailedRename::keep_temp);
}

base::Result<Summary> export_backup(std::string_view path) {
    if (auto checked = looks::require_json_extension(path); !checked) {
        return base::err(checked.error());
    }
    auto doc = build_backup_value();
    if (!doc) {
        return base::err(doc.error());
    }
    if (auto written = write_backup_file(*doc, fs::path(std::string(path))); !written) {
        return base::err(written.error());
    }
    return Summary{doc->at("looks").size(), !doc->at("wallpaper").is_null()};
}

base::Result<Summary> import_backup(const ImportNeighbours& n, const fs::path& path) {
    const settings::Settings old = settings::load_settings();

    base::Result<ReadBackup> read = base::err("");
    {
        std::error_code ec;
        if (const auto size = fs::file_size(path, ec); !ec && size > k_max_backup_bytes) {
            return base::err("The file is too large to be a Vyreshell backup.");
        }
        // The page names the file: a pipe or a device there is refused, not waited on.
        auto text = base::read_regular_file(path, k_max_backup_bytes);
        if (!text) {
            return base::err("could not read the file: " + text.error());
        }
        if (!base::is_valid_utf8(*text)) {
            return base::err("could not read the file: stream did not contain valid UTF-8");
        }
        read = read_backup_text(*text);
    }
    if (!read) {
        return base::err(read.error());
    }
    const base::Json& doc = read->doc;
    settings::Settings next = std::move(read->settings);

    // The safety copy comes before any change: without it the user could not go back.
    {
        auto current = build_backup_value();
        base::Status saved = current
                                 ? write_backup_file(*current, platform::data_subdir("state") /
                                                                   std::string(k_safety_copy_name))
                                 : base::Status(base::err(current.error()));
        if (!saved) {
            return base::err("Couldn't save your current setup first, so nothing was imported: " +
                             saved.error());
        }
    }

    const settings::Settings here = settings::load_settings();
    next.wallpaper.unsplashKeyProtected = here.wallpaper.unsplashKeyProtected;
    next.liveBrowser.pexelsKeyProtected = here.liveBrowser.pexelsKeyProtected;
    next.liveBrowser.pixabayKeyProtected = here.liveBrowser.pixabayKeyProtected;
    next.whatsNewSeen = here.whatsNewSeen;

    for (std::string* p : {&next.wallpaper.livePath, &next.wallpaper.folder}) {
        if (!p->empty() && path_missing(*p)) {
            p->clear();
        }
    }

    // The pictures come from the packed image alone: a path the file names on this PC is never
    // taken, so a backup cannot have a local file copied into the shell's folders.
    Summary summary;
    looks::PictureSources pictures;
    pictures.packed_from = next.theme.wallpaper.path;
    next.theme.wallpaper.path.clear();
    if (auto packed = unpack_wallpaper(doc); packed && looks::is_picture(packed->bytes)) {
        const fs::path target = platform::data_subdir("wallpapers") / packed->name;
        if (base::write_file_atomic(target, packed->bytes)) {
            next.theme.wallpaper.path = target.string();
            pictures.packed_to = target.string();
            summary.wallpaper = true;
        }
    }
    if (!summary.wallpaper) {
        pictures.packed_from.clear();
    }

    summary.looks = import_looks(doc, pictures);

    if (auto w = settings::write_settings_file(next); !w) {
        return base::err(w.error());
    }
    settings::Neighbours with_store = n.settings;
    if (!with_store.stored) {
        with_store.stored = [] { return settings::load_settings(); };
    }
    if (auto applied = settings::apply_settings(with_store, old, next); !applied) {
        // config.json holds the imported record now: every window hears of it, so that none
        // saves its older copy back over it.
        (void)settings::emit_settings_changed(n.settings, settings::settings_store());
        return base::err(applied.error());
    }
    if (!next.theme.wallpaper.path.empty() && next.wallpaper.livePath.empty() && n.set_wallpaper) {
        (void)n.set_wallpaper(next.theme.wallpaper.path);
    }
    (void)settings::emit_settings_changed(n.settings, settings::settings_store());
    return summary;
}

}  // namespace shell::backup
