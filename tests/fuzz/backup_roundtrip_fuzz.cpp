// Build, write and read of a backup: a record and looks made from the input, and a wallpaper of
// its bytes, go into the document; its bytes are those of one compact dump, and reading them gives
// the same document and the same wallpaper back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/json.h"
#include "shell/backup/backup.h"

using namespace shell::backup;
using namespace shell::settings;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // A text longer than an import takes is refused by design; the round trip holds below it.
    if (size / 2 > k_max_backup_text_bytes) {
        return 0;
    }
    // The first half, when it is a record's value, is the settings; the rest the wallpaper's
    // bytes under a name that the import takes.
    const std::string_view head = input.substr(0, size / 2);
    Settings s = default_settings();
    if (auto v = base::parse_json(head)) {
        if (auto decoded = decode_settings_backup_value(*v)) {
            s = std::move(*decoded);
        }
    }
    Look look;
    look.id = "user-1";
    look.name = std::string(head);
    Look builtin;
    builtin.builtin = true;
    const base::Json doc = make_backup_value(
        s, {look, builtin}, PackedWallpaper{"shot.png", std::string(input.substr(size / 2))});
    const std::string bytes = backup_file_bytes(doc);
    if (bytes != base::dump_compact(doc)) {
        std::abort();
    }
    auto read = read_backup_text(bytes);
    if (!read || !(read->doc == base::parse_json(bytes).value()) ||
        read->doc["looks"].size() != 1) {
        std::abort();
    }
    auto packed = unpack_wallpaper(read->doc);
    if (!packed || packed->name != "imported-shot.png" || packed->bytes != input.substr(size / 2)) {
        std::abort();
    }
    return 0;
}
