#pragma once
// The thumbnail cache of the wallpaper folders: small JPEGs of local pictures made on demand,
// named from the picture's path, size and time; the listing of a wallpaper folder; the cache's
// size and its clearing.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace shell::wallpaper {

inline constexpr size_t k_folder_listing_limit = 500;

std::filesystem::path thumb_cache_folder();
// Where the thumbnail of the picture at path lives; nothing when its metadata can't be read or it
// was last written before 1970.
std::optional<std::filesystem::path> thumb_cache_file(std::string_view path);
// The thumbnail's path, made first when missing.
base::Result<std::string> make_folder_thumb(std::string_view path);

struct FolderImage {
    std::string path, name, thumb;
};
struct FolderListing {
    std::vector<FolderImage> images;
    std::string current;
};
base::Result<FolderListing> list_wall_folder(std::string_view folder);

uint64_t thumb_cache_size();
base::Result<uint64_t> clear_thumb_cache();

// `wall_folder`, `wall_thumb`, `wb_cache_size`, `wb_clear_cache`.
base::Status register_thumb_owners();

}  // namespace shell::wallpaper
