// A backup file's text as the import reads it: reading and decoding must never crash, and what it
// takes has our format, settings that write and read back the same, and a wallpaper name that
// stays inside the wallpapers folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "shell/backup/backup.h"

using namespace shell::backup;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto read = read_backup_text(text);
    if (!read) {
        return 0;
    }
    if (!read->doc.is_object() || read->doc.at("format") != "vyreshell-backup") {
        std::abort();
    }
    auto again = shell::settings::decode_settings_backup_value(
        shell::settings::settings_to_value(read->settings));
    if (!again || !(shell::settings::settings_to_value(*again) ==
                    shell::settings::settings_to_value(read->settings))) {
        std::abort();
    }
    if (auto packed = unpack_wallpaper(read->doc)) {
        const std::string& name = packed->name;
        if (!name.starts_with("imported-") || name.find('/') != std::string::npos ||
            name.find('\\') != std::string::npos) {
            std::abort();
        }
    }
    return 0;
}
