#pragma once
// One-file backups of the user's setup: the settings record, the user's own looks and the image of
// the current wallpaper, written as one compact JSON document and imported again on another PC.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "shell/settings/apply.h"
#include "shell/settings/look.h"
#include "shell/settings/settings.h"

namespace shell::backup {

inline constexpr std::string_view k_format = "vyreshell-backup";
inline constexpr uint64_t k_format_version = 1;
// The largest wallpaper image a backup packs (40 MiB).
inline constexpr uint64_t k_max_wallpaper_bytes = 41943040;
// What an import takes at most: the file, the looks in it and any one text of it (a name, a
// path, a value of the settings); the packed wallpaper is bounded as above.
inline constexpr uint64_t k_max_backup_bytes = 64ull * 1024 * 1024;
inline constexpr size_t k_max_backup_looks = 200;
inline constexpr size_t k_max_backup_text_bytes = 65536;
// The copy of the setup an import replaces, in the data folder's state folder.
inline constexpr std::string_view k_safety_copy_name = "before-import.vyrebackup.json";

// What an export wrote or an import took: {"looks": count, "wallpaper": flag}.
struct Summary {
    uint64_t looks = 0;
    bool wallpaper = false;
    base::Json to_json() const;
};

// ---- the file, without the disk ----

// The packed wallpaper image: its file name and its bytes.
struct PackedWallpaper {
    std::string name;
    std::string bytes;
};

// The document of a setup: the record with its protected service keys emptied, the looks that
// aren't built-in, and the image when given (its bytes are released once encoded).
base::Json make_backup_value(settings::Settings s, const std::vector<settings::Look>& looks,
                             std::optional<PackedWallpaper> wallpaper);

// A backup file's text, read as the import takes it: byte-order marks dropped, a JSON object
// whose format is ours, within the bounds above, and its settings decoded. Nothing here touches
// a file.
struct ReadBackup {
    base::Json doc;
    settings::Settings settings;
};
base::Result<ReadBackup> read_backup_text(std::string_view text);

// The packed wallpaper of a document, when it is an object with a text name and valid Base64
// data and its name makes an allowed file name: that file name and the decoded bytes.
std::optional<PackedWallpaper> unpack_wallpaper(const base::Json& doc);

// ---- on this PC ----

// The document of the setup as it is now: protected service keys emptied, the user's own looks,
// the current wallpaper image when it is a plain file of at most 40 MiB.
base::Result<base::Json> build_backup_value();

// The temporary name a backup is first written under: the file name's extension replaced by
// "part" ("a.b.json" -> "a.b.part"; "name" and ".name" have none and get ".part" added).
std::filesystem::path backup_temp_path(const std::filesystem::path& path);

// The exact bytes of the file: compact JSON, every object's members in byte order of the keys.
std::string backup_file_bytes(const base::Json& value);
// The same bytes as pieces to write one after the other: the long texts are views into the
// document, which must outlive the pieces; the rest is held here.
struct BackupPieces {
    std::deque<std::string> owned;
    std::vector<std::string_view> pieces;
};
BackupPieces backup_file_pieces(const base::Json& value);

// Writes the document through its temporary file and a rename over the target. A temporary file
// whose rename failed stays on disk.
base::Status write_backup_file(const base::Json& value, const std::filesystem::path& path);

// The export command's work: the extension check, then build and write.
base::Result<Summary> export_backup(std::string_view path);

// What an import reaches of the running shell.
struct ImportNeighbours {
    settings::Neighbours settings;
    std::function<base::Status(const std::string& path)> set_wallpaper;
};

// The import command's work: the file is read and checked, the current setup saved as the safety
// copy, then the settings, looks and wallpaper of the file taken, saved, applied and announced.
base::Result<Summary> import_backup(const ImportNeighbours& n, const std::filesystem::path& path);

// The name the packed wallpaper of an import is written under, inside the wallpapers folder, or
// nothing when its extension is not one of an image the desktop shows.
std::optional<std::string> imported_wallpaper_name(std::string_view packed_name);

// Registers the owners of backup_export and backup_import; an import applies what it restored
// through the settings' neighbours handed over.
base::Status register_owners(settings::NeighboursFor settings_neighbours);

}  // namespace shell::backup
