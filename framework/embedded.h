#pragma once
// What every program's generated configuration shares: its page build compiled in as a table of
// Brotli-compressed files, its default window icon, and the framework's default permission set.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/context.h"

namespace fw {

// One file of a page build: its key ("/index.html" or "/assets/<name>") and the whole file as one
// Brotli stream.
struct AssetRow {
    std::string_view key;
    std::string_view stored;
};

// The script hashes of one page beyond those every page gets.
struct PageHashes {
    std::string_view page;
    const std::string_view* hashes;
    std::size_t count;
};

// Constant data written by the page build's generator.
struct AssetTable {
    // Sorted by key in byte order, so a binary search finds a key exactly.
    const AssetRow* rows;
    std::size_t count;
    // "'sha256-<base64>'" of every script's uncompressed bytes, in byte order; they hold for
    // every page.
    const std::string_view* script_hashes;
    std::size_t hash_count;
    // Sorted by page key in byte order.
    const PageHashes* pages;
    std::size_t page_count;
};

// The table behind the asset-source interface: exact-match lookup over the sorted keys, Brotli
// decompression on every get, nothing cached.
std::shared_ptr<const AssetSource> embedded_assets(const AssetTable& table);

// A program icon as the system hands it over: 32-bit pixels in blue, green, red, alpha order,
// with its mask image in the same layout; no colour image for a monochrome icon.
struct RawIcon {
    int width = 0;
    int height = 0;
    std::optional<std::vector<uint8_t>> colour_bgra;
    std::vector<uint8_t> mask_bgra;
};
// The default window icon from the raw images: alpha from the mask when the colour image has
// none, then red and blue swapped.
std::optional<Icon> icon_from_raw(const RawIcon& raw);
// Icon size metrics that are 0 or less count as 32.
int icon_metric_or_default(int metric);
// The program's icon resource 32512 at the system's large-icon size; none on any failure.
std::optional<Icon> load_default_window_icon();

// The framework's core default set: the default sets of every area but the file dialogs
// (application, events, images, menus, paths, resources, tray, web views and the windows'
// queries).
const std::vector<std::string>& core_default_permissions();
// A table for these window-label patterns: the core default set plus the extra functions.
PermissionTable permission_table(std::vector<std::string> window_patterns,
                                 const std::vector<std::string>& extra);

}  // namespace fw
