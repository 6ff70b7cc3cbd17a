// Steam's libraryfolders.vdf and Wallpaper Engine's config.json on any bytes: both are written by
// programs outside the shell, and Steam's format is read line by line without a grammar. The
// readers must never crash; a library folder they answer is never empty and holds no quote and
// no line break, and a selected file holds no forward slash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "shell/wallpaper/wallengine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const auto& folder : shell::wallpaper::parse_library_folders(text)) {
        if (folder.empty() || folder.find('\n') != std::string::npos ||
            folder.find('"') != std::string::npos) {
            std::abort();
        }
    }
    if (auto file = shell::wallpaper::selected_wallpaper_file(text)) {
        if (file->find('/') != std::string::npos) {
            std::abort();
        }
        (void)shell::wallpaper::windows_parent(*file);
    }
    (void)shell::wallpaper::is_wallpaper_engine_image(text);
    return 0;
}
