#pragma once
// Looks and themes as plain JSON files that leave the machine and come back.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"
#include "shell/settings/look.h"

namespace shell::looks {

// Look and theme files larger than this are refused before they are read.
inline constexpr uint64_t k_max_import_bytes = 262144;

// The path when its last component ends in ".json" (any case), else
// "theme files must end in .json".
base::Result<std::string> require_json_extension(std::string_view path);

// The look a JSON text holds, checked as an import takes it: byte-order marks dropped, the three
// colours of its theme checked, and network or device paths (\\server\, \\?\, \\.\) in its
// wallpaper path, card thumbnail, live video and preview dropped as missing. Touches no file.
base::Result<settings::Look> read_imported_look(std::string_view text);
// The largest picture an import takes or an export packs: the wallpaper's 40 MiB.
inline constexpr uint64_t k_max_picture_bytes = 41943040;
// Whether the bytes decode as a still picture.
bool is_picture(std::string_view bytes);
// Whether the file is a picture an import may take or an export may pack: a plain file (not a
// link, a folder or a device) of at most k_max_picture_bytes whose content decodes as a picture.
bool is_picture_file(const std::filesystem::path& path);

// Where an imported look may take its pictures from; anything else counts as missing, so that an
// imported file cannot have a local file of this PC copied into the shell's folders and from
// there into later exports.
struct PictureSources {
    // The folder of the imported look file (empty: none): pictures inside it that decode.
    std::filesystem::path folder;
    // A backup's packed image: the path it had where the backup was made, and where this PC
    // unpacked it (both empty: none).
    std::string packed_from;
    std::string packed_to;
};

// read_imported_look, then a picture that does not come from the sources becomes the theme's
// gradient, a card without such a thumbnail is dropped, the preview is made again, and the look
// is stored under a new id.
base::Result<settings::Look> import_look_json(std::string_view text,
                                              const PictureSources& sources = {});

base::Status look_export(std::string_view path, settings::Look look);
base::Result<settings::Look> look_import(std::string_view path);
base::Status export_theme(std::string_view path, std::string_view json);
base::Result<std::string> import_theme(std::string_view path);

// The text after every U+FEFF at its start.
std::string_view drop_byte_order_marks(std::string_view text);
// Whether a path names a network share or a device namespace: two separators at its start.
bool is_network_or_device_path(std::string_view path);

}  // namespace shell::looks
